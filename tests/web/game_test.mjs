// Every level of the browser build, from launch to the last: headless Chromium as a 412 x 915
// touch phone opens the page with `?--autoplay`, and the browser's own frame loop plays the
// game's autoplay (the plans of scenarios/autoplay, through the player's controls, with their
// limits in the game's own time) from the launch scene through consent, menu, level selection
// and every level to the game-complete panel, several game frames to each frame shown. Then
// the page is opened again as a plain visit: the stored progress must have every level open
// and the last one chosen, the privacy panel must stay away, and the last level must start
// when a finger taps it. (Level 1 by real touches is the phone test's.)
// usage: node game_test.mjs URL PROFILE [SHOTS_DIR]    (run by browser_test.sh)
import { readdirSync } from 'node:fs';
import { Phone, browserTest, sleep } from './phone.mjs';

const [url, profile, shots] = process.argv.slice(2);
const RATIO = 2.625;
// Game frames to each frame shown: the levels take about 420 s of game time, which at the
// frame rates of a software GPU would be most of that in real time too.
const SPEED = Number(process.env.GAME_TEST_SPEED || 60);
const LIMIT_S = Number(process.env.GAME_TEST_LIMIT || 540);
const LEVELS = readdirSync(new URL('../../scenarios/autoplay/', import.meta.url)).filter(f => /^level\d+\.plan$/.test(f)).length;
const offline = '--promo-server=http://127.0.0.1:9/';
const run = browserTest('game test', LIMIT_S, shots);
const { step, shot, fail } = run;
let phone;

// The autoplay's lines on the page's console as they come, until its closing summary. Only the
// test's own hard stop bounds the wait: each plan step has its limit in game time already.
async function autoplayLines() {
  let seen = 0;
  for (;;) {
    const lines = phone.console.filter(l => /^(level \d+:|front end:|autoplay:)/.test(l));
    for (; seen < lines.length; ++seen) step(`the page: ${lines[seen]}`);
    const summary = lines.find(l => l.startsWith('autoplay:'));
    if (summary) return { lines, summary };
    if (phone.console.some(l => l.startsWith('exception:'))) throw new Error('the page threw');
    await sleep(250);
  }
}

const scene = (name, ms) => phone.until('scene', s => s === name, ms, `scene ${name}`);

try {
  phone = run.phone = await Phone.connect(profile);
  await phone.emulate(412, 915, RATIO);
  await phone.open(`${url}?${offline}&--autoplay&--speed=${SPEED}`);
  await phone.until('scene', s => s !== '', 60000, 'the game starts');
  step(`the game runs; the autoplay plays ${LEVELS} levels, ${SPEED} game frames a frame shown`);
  const { lines, summary } = await autoplayLines();
  const completed = lines.filter(l => /^level \d+: completed/.test(l)).length;
  if (!summary.startsWith(`autoplay: ${LEVELS} of ${LEVELS} levels completed, game complete`) || completed !== LEVELS)
    throw new Error(`the autoplay did not get through: ${lines.filter(l => !/: completed/.test(l)).join('; ')}`);
  if ((await phone.probe('active Canvas/LevelComplete/GameCompleteImage')) !== 'yes')
    throw new Error('after the last level the game-complete picture does not show');
  await sleep(500);
  await shot('game-complete');
  step('every level completed, the game-complete panel shows');

  // A plain visit afterwards: the progress came back from the browser's storage.
  await phone.open(`${url}?${offline}`);
  await scene('MainScreen', 60000);
  await sleep(1000);
  if ((await phone.probe('active Consent')) !== 'no') throw new Error('on the next visit the privacy panel asks again');
  for (const [key, want] of [['levelUnlock', LEVELS], ['level', LEVELS]]) {
    const got = await phone.probe(`store ${key}`);
    if (got !== String(want)) throw new Error(`on the next visit the stored ${key} is ${got}, not ${want}`);
  }
  await phone.tap('Canvas/Main/Play');
  await scene('LevelSelection', 5000);
  await sleep(300);
  for (let n = 2; n <= LEVELS; ++n)
    if ((await phone.probe(`active LevelSelection/Levels/Level${n}/lock`)) !== 'no')
      throw new Error(`on the next visit level ${n} is still locked`);
  await shot('levels-open');
  await phone.tap(`LevelSelection/Levels/Level${LEVELS}`);
  await scene('GamePlay', 20000);
  await phone.until(`active Levels/Level${LEVELS}`, a => a === 'yes', 10000, `level ${LEVELS} starts`);
  step(`on the next visit all ${LEVELS} levels are open and level ${LEVELS} plays`);
  run.pass();
} catch (e) {
  fail(e);
}
