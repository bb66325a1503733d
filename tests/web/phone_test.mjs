// The browser build played on a phone: headless Chromium as a 412 x 915 touch screen at a
// device pixel ratio of 2.625 taps through the privacy panel, the menu and the level selection,
// plays level 1 with two fingers (one on the pedals, one on the steering buttons, placed where
// the game's test hook says the autopilot would press), turns the phone to landscape and back,
// then reloads the page and finds level 2 unlocked and the consent remembered; last, a browser
// without WebGL 2 must get a message instead of the game.
// usage: node phone_test.mjs URL PROFILE [SHOTS_DIR]    (run by browser_test.sh phone)
import { Phone, browserTest, sleep } from './phone.mjs';

const [url, profile, shots] = process.argv.slice(2);
const RATIO = 2.625;
const LIMIT_S = Number(process.env.PHONE_TEST_LIMIT || 840);
const run = browserTest('phone test', LIMIT_S, shots);
const { step, shot, fail } = run;
let phone;

// The canvas's backing store must follow the screen: CSS size times the render scale the page
// picked, never above the device's ratio. "" while it fits, else what is wrong.
async function canvasMisfit(width, height) {
  const c = await phone.eval(`({w: canvas.width, h: canvas.height, cw: canvas.clientWidth, ch: canvas.clientHeight})`);
  if (c.cw !== width || c.ch !== height) return `the canvas shows ${c.cw}x${c.ch} CSS px on a ${width}x${height} screen`;
  const sx = c.w / width, sy = c.h / height;
  if (Math.abs(sx - sy) > 0.02 || sx < 1 || sx > RATIO + 0.01)
    return `the canvas draws ${c.w}x${c.h} pixels for ${width}x${height} CSS px at ratio ${RATIO}`;
  return '';
}

// Waits for the canvas to fit (the page follows a resize within a few frames); its pixel size.
async function expectCanvasFits(width, height) {
  let misfit = '';
  const fits = () => canvasMisfit(width, height).then(m => { misfit = m; return m === ''; });
  const wallEnd = Date.now() + 20000, gameEnd = (await phone.gameTime()) + 3;
  while (!(await fits())) {
    if (Date.now() > wallEnd || (await phone.gameTime()) > gameEnd) throw new Error(misfit);
    await sleep(100);
  }
  return phone.eval('`${canvas.width}x${canvas.height}`');
}

// The phone turned to landscape and back: the canvas follows each time.
async function turned(name) {
  await phone.emulate(915, 412, RATIO);
  step(`${name} in landscape: canvas ${await expectCanvasFits(915, 412)}`);
  await sleep(500);
  await shot(`${name}-landscape`);
  await phone.emulate(412, 915, RATIO);
  await expectCanvasFits(412, 915);
}

// Drives the vehicle along a route as a player with two fingers: finger 1 on the gas or brake
// pedal, finger 2 on a steering button, changed whenever the autopilot's wish changes.
// `seconds` is the game's own time: a machine busy with other tests slows the game's clock
// with its frame rate, and a limit on the wall clock would fail a drive that is only slow.
async function steer(vehicle, route, seconds, goal) {
  const ok = await phone.probe(`route ${vehicle} ${route}`);
  if (ok !== 'ok') throw new Error(`route ${route}: ${ok}`);
  const gameTime = () => phone.gameTime();
  const end = (await gameTime()) + seconds;
  while ((await gameTime()) < end) {
    const h = (await phone.probe(`hands ${vehicle}`)).split(' ');
    if (h[0] === 'no:' || h.length < 5) throw new Error(`hands ${vehicle}: ${h.join(' ')}`);
    const want = new Map();
    if (h[1] !== '-') want.set(1, phone.at(h[1], h[2]));
    if (h[3] !== '-') want.set(2, phone.at(h[3], h[4]));
    await phone.touch(want);
    if (h[0] === '0') {
      step(`${vehicle} ${goal}: ${((await gameTime()) - end + seconds).toFixed(0)} s of game time`);
      return;
    }
    await sleep(15);
  }
  await phone.touch(new Map());
  throw new Error(`${vehicle} did not ${goal} within ${seconds} s; it is at ${await phone.probe(`at ${vehicle}`)}`);
}

const scene = (name, ms) => phone.until('scene', s => s === name, ms, `scene ${name}`);

try {
  phone = run.phone = await Phone.connect(profile);
  await phone.emulate(412, 915, RATIO);
  // Every frame steps 1/30 s of game time: on a machine busy with other tests the frames come
  // slower, and the game with them, but the tractor answers the fingers as at 30 fps.
  await phone.open(url + '?--promo-server=http://127.0.0.1:9/&--dt=0.0333');
  // The first visit: the launch scene, then the menu under the privacy panel.
  await phone.until('scene', s => s !== '', 60000, 'the game starts');
  step(`the game runs (canvas ${await expectCanvasFits(412, 915)})`);
  await scene('MainScreen', 15000);
  await phone.until('aim Consent/Continue', a => a && !a.startsWith('no'), 10000, 'the privacy panel shows');
  await sleep(500);
  await shot('consent');
  await phone.tap('Consent/Continue');
  await phone.until('active Consent', a => a === 'no', 5000, 'the privacy panel closes');
  await sleep(500);
  await shot('menu');
  await turned('menu');
  await phone.tap('Canvas/Main/Play');
  await scene('LevelSelection', 5000);
  await phone.tap('LevelSelection/Levels/Level1');
  await scene('GamePlay', 20000);
  step('level 1 loaded');
  await phone.tap('Canvas/StoryPanel/Close');
  await phone.tap('Canvas/InfoPanel/Close');
  // Level 1 as the window's touch test plays it.
  await steer('Tractor', 'to 6 -12', 40, 'reach the plow');
  await phone.tap('Canvas/HUD/Attach');
  await phone.until('active Tractor/Plow', a => a === 'yes', 3000, 'the plow couples');
  await steer('Tractor', 'to -18 8', 50, 'reach the field');
  await phone.tap('Canvas/HUD/Work');
  await shot('level1');
  // Turned while driving, and back: the canvas follows, the game goes on.
  await turned('level1');
  await steer('Tractor', 'sweep -18 10 -15 29 3', 160, 'plow the first beds');
  step('first beds plowed');
  await steer('Tractor', 'to -12 -1', 30, 'reach the second beds');
  await steer('Tractor', 'sweep -12 10 -12 29 3', 120, 'plow the last bed');
  await phone.tap('Canvas/HUD/Work');
  await steer('Tractor', 'to 6 -12', 80, 'return to the bay');
  await phone.tap('Canvas/HUD/Attach');
  await phone.until('active Canvas/LevelComplete', a => a === 'yes', 15000, 'level 1 completes');
  step('level 1 complete');
  await sleep(800);
  await shot('level1-complete');
  // The progress was written to the browser's storage: a reload keeps it.
  await phone.reload();
  await scene('MainScreen', 60000);
  await sleep(1000);
  if ((await phone.probe('active Consent')) !== 'no') throw new Error('after the reload the privacy panel asks again');
  await phone.tap('Canvas/Main/Play');
  await scene('LevelSelection', 5000);
  await sleep(300);
  if ((await phone.probe('active LevelSelection/Levels/Level2/lock')) !== 'no')
    throw new Error('after the reload level 2 is still locked');
  await phone.tap('LevelSelection/Levels/Level2');
  await scene('GamePlay', 20000);
  step('after the reload level 2 is open and plays');
  // A browser without WebGL 2 is told so, and the game is not fetched.
  await phone.send('Page.addScriptToEvaluateOnNewDocument', { source: `{ const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function(kind, o) { return kind === 'webgl2' ? null : get.call(this, kind, o); }; }` });
  await phone.open(url);
  await sleep(2000);
  const told = await phone.eval(`document.getElementById('status').textContent + '|' +
    performance.getEntriesByType('resource').some(e => e.name.endsWith('.wasm'))`);
  if (!/needs WebGL 2/.test(told) || told.endsWith('|true')) throw new Error(`without WebGL 2 the page shows "${told}"`);
  await shot('no-webgl2');
  step('without WebGL 2 the page says so');
  run.pass();
} catch (e) {
  fail(e);
}
