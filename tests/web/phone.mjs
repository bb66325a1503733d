// A phone in headless Chromium, driven over the DevTools protocol with node's own WebSocket:
// the page's console, its fingers, screenshots and the game's test hook (`wr_probe`).
// Shared by the browser test and the browser benchmark.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';

export const sleep = ms => new Promise(r => setTimeout(r, ms));

// The DevTools port Chromium picked (it was started with --remote-debugging-port=0).
async function devtoolsPort(profile, deadline) {
  while (Date.now() < deadline) {
    try { return Number(readFileSync(`${profile}/DevToolsActivePort`, 'utf8').split('\n')[0]); } catch {}
    await sleep(100);
  }
  throw new Error('Chromium did not open its DevTools port');
}

export class Phone {
  // profile: Chromium's --user-data-dir; the page target it opened is taken over.
  static async connect(profile, timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    const port = await devtoolsPort(profile, deadline);
    let page;
    while (!page && Date.now() < deadline) {
      try { page = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).find(t => t.type === 'page'); } catch {}
      if (!page) await sleep(100);
    }
    if (!page) throw new Error('Chromium shows no page');
    const ws = new WebSocket(page.webSocketDebuggerUrl);
    await new Promise((ok, fail) => { ws.addEventListener('open', ok); ws.addEventListener('error', fail); });
    const phone = new Phone(ws);
    await phone.send('Runtime.enable');
    await phone.send('Page.enable');
    return phone;
  }

  constructor(ws) {
    this.ws = ws;
    this.id = 0;
    this.pending = new Map();
    this.console = [];          // every console line of the page, in order
    this.fingers = new Map();   // id -> {x, y} in CSS pixels, the touches held now
    this.view = { width: 412, height: 915 };
    ws.addEventListener('message', ev => {
      const m = JSON.parse(ev.data);
      if (m.id && this.pending.has(m.id)) { this.pending.get(m.id)(m); this.pending.delete(m.id); return; }
      if (m.method === 'Runtime.consoleAPICalled')
        this.console.push(m.params.args.map(a => a.value ?? a.description).join(' '));
      else if (m.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + (m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text));
    });
  }

  send(method, params = {}) {
    return new Promise((ok, fail) => {
      const i = ++this.id;
      this.pending.set(i, m => (m.error ? fail(new Error(`${method}: ${m.error.message}`)) : ok(m.result)));
      this.ws.send(JSON.stringify({ id: i, method, params }));
    });
  }

  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  }

  // A touch phone of width x height CSS pixels at the given device pixel ratio.
  async emulate(width, height, ratio) {
    this.view = { width, height };
    await this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: ratio, mobile: true,
      screenOrientation: width > height ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 } });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  async open(url) {
    // Through a blank page: the same address again, differing only after '#', would not reload.
    await this.send('Page.navigate', { url: 'about:blank' });
    await sleep(200);
    this.console.length = 0;
    this.fingers.clear();
    await this.send('Page.navigate', { url });
  }

  async reload() {
    this.console.length = 0;
    this.fingers.clear();
    await this.send('Page.reload', { ignoreCache: false });
  }

  // The game's answer to a test-hook request; "" while the game has not started.
  probe(request) {
    return this.eval(`typeof Module !== 'undefined' && Module.calledRun && Module._wr_probe
      ? Module.ccall('wr_probe', 'string', ['string'], [${JSON.stringify(request)}]) : ''`);
  }

  // Seconds the game has run by its own clock, or NaN before it starts.
  async gameTime() {
    const t = await this.probe('time');
    return t === '' || t.startsWith('no') ? NaN : Number(t);
  }

  // Waits until `test(answer)` holds for the probe's answer; fails with `what` after ms. While the
  // game runs, ms counts its own clock, which a machine busy with other tests slows down; only a
  // game that stops advancing altogether (or never starts) fails on the wall clock, at 6 x ms.
  async until(request, test, ms, what) {
    const wallEnd = Date.now() + 6 * ms;
    let start = NaN, last = '';
    while (Date.now() < wallEnd) {
      last = await this.probe(request);
      if (test(last)) return last;
      const now = await this.gameTime();
      if (Number.isNaN(start)) start = now;
      else if (now - start >= ms / 1000) break;
      await sleep(50);
    }
    throw new Error(`${what}: not within ${ms / 1000} s (\`${request}\` answered "${last}")`);
  }

  // Fingers down, moved or lifted to match `want` (id -> {x, y} in CSS pixels, or absent),
  // each change one touch event as a touch screen reports it.
  async touch(want) {
    for (const [id, at] of this.fingers) {
      const to = want.get(id);
      // A finger that must reach another button lifts and presses again, as a thumb does.
      if (to && to.x === at.x && to.y === at.y) continue;
      this.fingers.delete(id);
      await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [this.point(id, at)] });
    }
    for (const [id, at] of want)
      if (!this.fingers.has(id)) {
        this.fingers.set(id, at);
        await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [this.point(id, at)] });
      }
  }

  point(id, at) { return { id, x: at.x, y: at.y, radiusX: 4, radiusY: 4, force: 1 }; }

  // A probe answer "X Y" (fractions of the screen) as a point in CSS pixels.
  at(fx, fy) {
    return { x: Math.round(Number(fx) * this.view.width), y: Math.round(Number(fy) * this.view.height) };
  }

  // One finger taps the element at PATH once it is on top at its middle.
  async tap(path, ms = 10000) {
    const aim = await this.until(`aim ${path}`, a => a && !a.startsWith('no'), ms, `tap ${path}`);
    const at = this.at(...aim.split(' '));
    await this.touch(new Map([[9, at]]));
    await sleep(120);
    await this.touch(new Map());
    await sleep(120);
  }

  async screenshot(file) {
    const r = await this.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(file, Buffer.from(r.data, 'base64'));
  }

  close() { try { this.ws.close(); } catch {} }
}

// What each browser test does around its steps: lines timed from its start, screenshots into
// SHOTS_DIR when one is given, a hard stop on the wall clock, and a failure that shows the
// page's last console lines. `run.phone` is the phone once connected.
export function browserTest(name, limitS, shots) {
  const t0 = Date.now();
  const seconds = () => ((Date.now() - t0) / 1000).toFixed(1);
  if (shots) mkdirSync(shots, { recursive: true });
  const run = {
    phone: null,
    step: m => console.log(`[${seconds()} s] ${m}`),
    async shot(file) {
      if (shots) await run.phone.screenshot(`${shots}/${file}.png`);
    },
    fail(e) {
      console.log(`FAIL: ${e.message}`);
      if (run.phone) console.log('the page said, last:\n  ' + run.phone.console.slice(-25).join('\n  '));
      run.phone?.close();
      process.exit(1);
    },
    pass() {
      clearTimeout(hardStop);
      run.phone?.close();
      console.log(`${name} passed in ${Math.round((Date.now() - t0) / 1000)} s`);
      process.exit(0);
    },
  };
  const hardStop = setTimeout(() => run.fail(new Error(`the whole test took over ${limitS} s`)), limitS * 1000);
  return run;
}
