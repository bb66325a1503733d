// Frames per second of the browser build in headless Chromium: for each run (level, device pixel
// ratio) a 412 x 915 touch phone opens the page, goes through the menu to the level, closes its
// panels and drives the tractor with two fingers while an injected requestAnimationFrame counter
// counts the frames the page shows over 10 s.
// usage: node web_bench.mjs URL PROFILE [SECONDS]   (run by browser_bench.sh)
import { Phone, sleep } from '../tests/web/phone.mjs';

const [url, profile, secondsArg] = process.argv.slice(2);
const SECONDS = Number(secondsArg || 10);
// Level, where its tractor drives first, device pixel ratio.
const runs = (process.env.WEB_BENCH_RUNS || '1:2.625,1:1,5:2.625,5:1').split(',').map(r => r.split(':').map(Number));
// WEB_BENCH_SCALE=N draws at N times the CSS size (capped by the device's ratio) instead of
// the page's own render scale, to compare.
const page = process.env.WEB_BENCH_SCALE ? `#scale=${process.env.WEB_BENCH_SCALE}` : '';
const firstLeg = { 1: 'to 6 -12', 5: 'to 486 -12' };

const hardStop = setTimeout(() => { console.log('FAIL: the benchmark took over 15 min'); process.exit(1); }, 900000);
const phone = await Phone.connect(profile);
const scene = (name, ms) => phone.until('scene', s => s === name, ms, `scene ${name}`);
let failed = false;
for (const [level, ratio] of runs) {
  try {
    await phone.emulate(412, 915, ratio);
    await phone.open(url + '?--promo-server=http://127.0.0.1:9/' + page);
    await phone.until('scene', s => s !== '', 60000, 'the game starts');
    await scene('MainScreen', 15000);
    // The privacy panel comes on a first visit only, a moment after the menu.
    const ready = a => a && !a.startsWith('no');
    for (const end = Date.now() + 10000, settled = Date.now() + 2000; Date.now() < end; await sleep(100))
      if (ready(await phone.probe('aim Consent/Continue'))) {
        // On a later visit the panel may show for a frame before the stored consent hides it.
        try {
          await phone.tap('Consent/Continue', 2000);
        } catch (e) {
          if ((await phone.probe('active Consent')) === 'yes') throw e;
          continue;
        }
        await phone.until('active Consent', a => a === 'no', 5000, 'the privacy panel closes');
      } else if (Date.now() > settled && ready(await phone.probe('aim Canvas/Main/Play'))) break;
    if ((await phone.probe(`unlock ${level}`)) !== 'ok') throw new Error(`cannot open level ${level}`);
    await phone.tap('Canvas/Main/Play');
    await scene('LevelSelection', 5000);
    await phone.tap(`LevelSelection/Levels/Level${level}`);
    await scene('GamePlay', 20000);
    await phone.tap('Canvas/StoryPanel/Close');
    await phone.tap('Canvas/InfoPanel/Close');
    await sleep(1000);
    const canvas = await phone.eval('canvas.width + "x" + canvas.height');
    const counted = phone.eval(`new Promise(done => {
      let n = 0; const t0 = performance.now();
      const tick = () => { ++n; if (performance.now() - t0 < ${SECONDS * 1000}) requestAnimationFrame(tick); else done({ n, ms: performance.now() - t0 }); };
      requestAnimationFrame(tick); })`);
    // Meanwhile the fingers drive the first leg, as in play; the camera follows.
    if ((await phone.probe(`route Tractor ${firstLeg[level]}`)) !== 'ok') throw new Error('the tractor takes no route');
    const end = Date.now() + SECONDS * 1000;
    while (Date.now() < end) {
      const h = (await phone.probe('hands Tractor')).split(' ');
      const want = new Map();
      if (h[1] && h[1] !== '-') want.set(1, phone.at(h[1], h[2]));
      if (h[3] && h[3] !== '-') want.set(2, phone.at(h[3], h[4]));
      await phone.touch(want);
      await sleep(50);
    }
    await phone.touch(new Map());
    const { n, ms } = await counted;
    console.log(`level ${level}, 412x915 CSS px at ratio ${ratio} (canvas ${canvas}): ${(n * 1000 / ms).toFixed(1)} fps (${n} frames in ${(ms / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed = true;
    console.log(`level ${level} at ratio ${ratio}: FAIL: ${e.message}\n  ${phone.console.slice(-10).join('\n  ')}`);
  }
}
clearTimeout(hardStop);
phone.close();
process.exit(failed ? 1 : 0);
