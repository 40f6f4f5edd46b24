// Zintara's page in a real browser: Debian's Chromium, headless, with the screen read back from
// the compositor's own frames and each matched to the desktop's decode of the 19 pictures.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  caption, difference, edge, engine, launchBrowser, openZintara, pageDir, pictureHeight, pictureWidth, referencePictures,
  screenshot, shownSlot, sleep, startServer, surfaceHeight, surfaceWidth, titleSlot,
} from './harness.mjs';

const startupPause = 3.0;  // s
const startPace = 0.1;     // s a tick

// Firefox's driver reads the screen back only as screenshots, one each 50 to 90 ms on this kind of
// machine: too few to see every frame of the start pace, which these tests count one by one.
const everyFrame = engine === 'firefox'
  ? { skip: 'counts every frame; Firefox gives screenshots only, too slow for one frame each 100 ms' } : {};

// -9..8: the shortest way round the cycle from one frame to the next.
const step = (from, to) => ((to - from) % 18 + 18 + 9) % 18 - 9;
const steps = (seen) => seen.slice(1).map((f, i) => step(seen[i].slot, f.slot));
const text = (seen) => seen.map((f) => f.slot).join(' ');

let server;
let browser;
before(async () => {
  referencePictures();  // decoded before any clock starts
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the page and waits until the cycle plays, with at least `frame` frames shown.
async function playing(options = {}) {
  const z = await openZintara(browser, server.url, options);
  const ok = await z.waitFor(() => z.slotsSince().filter((f) => f.slot !== titleSlot).length >= 2, 8000);
  assert.ok(ok, `the cycle never started: saw ${text(z.slotsSince())}`);
  return z;
}

// What a command did: the frames from just before it to `ms` after it.
async function after_(z, action, ms) {
  const from = Math.max(0, z.frames.length - 1);
  await action();
  await sleep(ms);
  return z.slotsSince(from).filter((f) => f.slot !== titleSlot);
}

// The start-up spin's +1 steps, then `jump` once, then `each` for at least three ticks.
function assertSpins(seen, jump, each) {
  const s = steps(seen);
  let i = 0;
  while (i < s.length && s[i] === 1 && jump !== 1) ++i;
  assert.ok(i < s.length && s[i] === jump && s.length - i > 3 && s.slice(i + 1).every((d) => d === each),
    `expected +1 steps, one ${jump}, then ${each} each; saw ${text(seen)}`);
}

// The start-up spin's +1 steps, then `last`, then nothing more.
function assertStops(seen, last) {
  const s = steps(seen);
  assert.ok(s.length >= 1 && s[s.length - 1] === last && s.slice(0, -1).every((d) => d === 1),
    `expected +1 steps, then ${last} and stillness; saw ${text(seen)}`);
}

describe('the page', () => {
  test('title "Morvalin Vindrel"; the caption, 94 characters; a 904 x 602 canvas with the focus; the sunken edge; the title picture at (2, 2), unscaled', async () => {
    const z = await openZintara(browser, server.url);
    try {
      assert.ok(await z.waitFor(() => z.slotsSince().some((f) => f.slot === titleSlot), 5000), 'no title picture');
      const facts = await z.page.evaluate(() => {
        const c = document.getElementById('surface');
        const r = c.getBoundingClientRect();
        return { title: document.title, caption: document.getElementById('caption').textContent,
          width: r.width, height: r.height, focus: document.activeElement?.id };
      });
      assert.equal(facts.title, 'Morvalin Vindrel');
      assert.equal(facts.caption, caption);
      assert.equal(facts.caption.length, 94);
      assert.deepEqual([facts.width, facts.height], [surfaceWidth, surfaceHeight]);
      assert.equal(facts.focus, 'surface');
      const shot = await screenshot(z.page);
      const pixel = (x, y) => {
        const i = ((z.origin.y + y) * shot.width + z.origin.x + x) * 4;
        return shot.data.subarray(i, i + 3).toString('hex');
      };
      // Dark above and to the left, light to the right; the bottom edge lies below the 602 rows.
      const edgeCases = [[0, 0, 'a0a0a0'], [450, 0, 'a0a0a0'], [0, 300, 'a0a0a0'], [0, 601, 'a0a0a0'],
        [1, 1, '696969'], [450, 1, '696969'], [1, 300, '696969'], [903, 0, 'ffffff'], [903, 300, 'ffffff'],
        [902, 1, 'e3e3e3'], [902, 300, 'e3e3e3']];
      for (const [x, y, colour] of edgeCases) assert.equal(pixel(x, y), colour, `edge pixel (${x}, ${y})`);
      const d = difference(shot, z.origin.x + edge, z.origin.y + edge, titleSlot);
      assert.ok(d.max <= 2, `the title picture differs from the desktop's by up to ${d.max} levels`);
    } finally {
      await z.stop();
    }
  });

  test('at a device pixel ratio of 2 each picture pixel is a sharp 2 x 2 block', async () => {
    const z = await openZintara(browser, server.url, { ratio: 2 });
    try {
      await sleep(500);  // the title is up well before the start-up pause ends
      const shot = await screenshot(z.page);
      const x0 = 2 * (z.origin.x + edge), y0 = 2 * (z.origin.y + edge);
      assert.ok(shot.width >= x0 + 2 * pictureWidth && shot.height >= y0 + 2 * pictureHeight, 'screenshot too small');
      let blurred = 0;
      for (let y = 0; y < pictureHeight; ++y) {
        for (let x = 0; x < pictureWidth; ++x) {
          const i = ((y0 + 2 * y) * shot.width + x0 + 2 * x) * 4;
          for (const j of [i + 4, i + shot.width * 4, i + shot.width * 4 + 4]) {
            if (shot.data.readUIntBE(j, 3) !== shot.data.readUIntBE(i, 3)) ++blurred;
          }
        }
      }
      assert.equal(blurred, 0, 'picture pixels whose 2 x 2 block is not one colour');
      const d = difference(shot, x0, y0, titleSlot, { scale: 2 });
      assert.ok(d.max <= 2, `the title picture differs from the desktop's by up to ${d.max} levels`);
    } finally {
      await z.stop();
    }
  });

  test('the 19 pictures on the screen equal the desktop decode within 2 levels per channel', async () => {
    const z = await openZintara(browser, server.url, { keepFirst: true });
    try {
      const all = await z.waitFor(() => z.firstOfSlot.size === 19, 12000);
      assert.ok(all, `only slots ${[...z.firstOfSlot.keys()].sort((a, b) => a - b).join(' ')} were seen`);
      for (const [slot, image] of z.firstOfSlot) {
        const d = difference(image, z.origin.x + edge, z.origin.y + edge, slot);
        assert.ok(d.max <= 2, `slot ${slot}: up to ${d.max} levels from the desktop's (mean ${d.mean.toFixed(3)})`);
      }
    } finally {
      await z.stop();
    }
  });
});

describe('the loop', () => {
  test('the title first, then frames 1, 2, 3, ... at the start pace', everyFrame, async () => {
    const z = await openZintara(browser, server.url);
    try {
      await z.waitFor(() => z.slotsSince().filter((f) => f.slot !== titleSlot).length >= 25, 9000);
      const seen = z.slotsSince();
      assert.equal(seen[0]?.slot, titleSlot, `first picture: ${text(seen)}`);
      const cycle = seen.slice(1);
      assert.ok(cycle.length >= 25, `too few frames: ${text(seen)}`);
      assert.equal(cycle[0].slot, 1, `the first frame after the pause: ${text(seen)}`);
      assert.ok(steps(cycle).every((d) => d === 1), `frames not one a tick: ${text(seen)}`);
      const pause = cycle[0].t - seen[0].t;
      assert.ok(pause >= startupPause - 0.05 && pause <= startupPause + 0.4, `title shown for ${pause.toFixed(3)} s`);
      const pace = (cycle[cycle.length - 1].t - cycle[0].t) / (cycle.length - 1);
      assert.ok(Math.abs(pace - startPace) <= 0.01, `a tick took ${(pace * 1000).toFixed(1)} ms on average`);
    } finally {
      await z.stop();
    }
  });

  // Each key acts on the character it types: the main keys and the keypad's alike.
  const keyCases = [
    ['"+" spins forward: +2, then +1 a tick', ['+'], (s) => assertSpins(s, 2, 1)],
    ['"," is "+"', [','], (s) => assertSpins(s, 2, 1)],
    ['the keypad\'s "+" is "+"', ['NumpadAdd'], (s) => assertSpins(s, 2, 1)],
    ['"-" spins backward: -2, then -1 a tick', ['-'], (s) => assertSpins(s, -2, -1)],
    ['the keypad\'s "-" is "-"', ['NumpadSubtract'], (s) => assertSpins(s, -2, -1)],
    ['"*" during the start-up spin: one frame forward, then still', ['*'], (s) => assertStops(s, 1)],
    ['"." and the keypad\'s "*" are "*"', ['.', 'NumpadMultiply'], (s) => assertStops(s, 1)],
    ['"/" during the start-up spin: one frame back, then still', ['/'], (s) => assertStops(s, -1)],
    ['the keypad\'s "/" is "/"', ['NumpadDivide'], (s) => assertStops(s, -1)],
  ];
  for (const [name, keys, check] of keyCases) {
    test(`key: ${name}`, everyFrame, async () => {
      const z = await playing();
      try {
        const seen = await after_(z, async () => {
          for (const key of keys) await z.page.keyboard.press(key);
        }, 900);
        check(seen);
      } finally {
        await z.stop();
      }
    });
  }

  test('key: "*" stops a "+" spin on the frame shown, and "/" a "-" spin', everyFrame, async () => {
    const z = await playing();
    try {
      for (const [spin, stop] of [['+', '*'], ['-', '/']]) {
        await z.page.keyboard.press(spin);
        await sleep(450);
        const seen = await after_(z, () => z.page.keyboard.press(stop), 800);
        const s = steps(seen);
        const each = spin === '+' ? 1 : -1;
        // At most one more tick of the spin may fall between the look and the key.
        assert.ok(s.length <= 1 && s.every((d) => d === each), `after "${stop}": ${text(seen)}`);
      }
    } finally {
      await z.stop();
    }
  });

  test('key: space shows the title, and a second space the frame reached meanwhile', async () => {
    const z = await playing();
    try {
      const mark = z.slotsSince().at(-1);
      const from = z.frames.length;
      await z.page.keyboard.press(' ');
      await sleep(700);
      assert.equal(z.slotsSince(from).at(-1)?.slot, titleSlot, 'space did not show the title');
      await z.page.keyboard.press(' ');
      await sleep(300);
      const back = z.slotsSince(from).find((f, i, all) => i > 0 && all[i - 1].slot === titleSlot);
      assert.ok(back, 'the second space did not leave the title');
      const due = (mark.slot + Math.round((back.t - mark.t) / startPace)) % 18;
      assert.ok(Math.abs(step(due, back.slot)) <= 1, `back on frame ${back.slot} where ${due} was due`);
    } finally {
      await z.stop();
    }
  });

  test('pointer pace: the pointer over the picture plays faster than the start pace', async () => {
    const z = await playing();
    try {
      const { x, y } = z.at(450, 300);  // k = 30 X Y = 2616 counts, 0.26 ms a tick
      await z.page.mouse.move(x, y);
      await sleep(200);
      const from = z.frames.length;
      await sleep(1500);
      const seen = z.slotsSince(from);
      // How far the frame index went, counted forward round the cycle: the start pace moves it one
      // frame a tick; the screen is seen only so often, so any tick between two looks adds to it.
      const went = steps(seen).reduce((sum, d) => sum + (d + 18) % 18, 0);
      const elapsed = seen.at(-1).t - seen[0].t;
      assert.ok(went > 2 * elapsed / startPace, `the index went ${went} frames in ${elapsed.toFixed(2)} s`);
    } finally {
      await z.stop();
    }
  });

  test('scrub: a click, then each move down steps one frame forward and each move up one back; a click resumes', async () => {
    const z = await playing();
    try {
      const p = z.at(450, 300);
      await z.page.mouse.click(p.x, p.y);
      const shown = [];
      for (const dy of [3, 3, 3, 3, -3, -3, -3]) {
        p.y += dy;
        await z.page.mouse.move(p.x, p.y);
        await sleep(250);
        shown.push(z.slotsSince().at(-1).slot);
      }
      const s = shown.slice(1).map((slot, i) => step(shown[i], slot));
      assert.deepEqual(s, [1, 1, 1, -1, -1, -1], `frames after each move: ${shown.join(' ')}`);
      const from = z.frames.length;
      await z.page.mouse.click(p.x, p.y);
      await sleep(500);
      assert.ok(z.slotsSince(from).length >= 3, 'the spin did not resume after the second click');
    } finally {
      await z.stop();
    }
  });

  test('a double click ends: the page says so and offers to start again; two clicks a second apart do not', async () => {
    const z = await playing();
    try {
      const p = z.at(300, 200);
      await z.page.mouse.click(p.x, p.y);
      await sleep(1000);
      await z.page.mouse.click(p.x, p.y);
      await sleep(300);
      assert.equal(await z.page.$eval('#message', (m) => m.hidden), true, 'ended after two single clicks');
      await z.page.mouse.click(p.x, p.y, { count: 2 });
      await sleep(300);
      const state = await z.page.evaluate(() => ({
        message: document.getElementById('message').hidden ? '' : document.getElementById('message').textContent,
        again: !document.getElementById('again').hidden, surface: !!document.getElementById('surface') }));
      assert.match(state.message, /Zintara has ended/);
      assert.ok(state.again, 'no offer to start again');
      assert.equal(state.surface, false, 'the surface is still there');
    } finally {
      await z.stop();
    }
  });

  test('Esc typed during the start-up pause ends it at the first tick, frame 1 being the only frame shown', everyFrame, async () => {
    const z = await openZintara(browser, server.url);
    try {
      await sleep(1000);
      await z.page.keyboard.press('Escape');
      await z.page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 6000 });
      await sleep(200);
      const seen = z.slotsSince();
      assert.deepEqual(seen.map((f) => f.slot), [titleSlot, 1], `saw ${text(seen)}`);
      const gone = z.frames.find((f) => f.t > seen[1].t && f.slot < 0);
      assert.ok(gone, 'the page after the end was not seen');
      assert.ok(seen[1].t - seen[0].t >= startupPause - 0.05, 'Esc cut the pause short');
      assert.ok(Math.abs(gone.t - seen[1].t - startPace) <= 0.05, `ended ${(gone.t - seen[1].t).toFixed(3)} s into the first tick`);
      assert.match(await z.page.$eval('#message', (m) => m.textContent), /Zintara has ended/);
    } finally {
      await z.stop();
    }
  });

  const queuedCases = [
    ['"-" typed in the pause: frame 1, then -2 and -1 a tick', ['-'], [1, 17, 16, 15, 14]],
    ['"+" then "*" typed in the pause: only "*" acts, frame 1, then 2 and still', ['+', '*'], [1, 2]],
  ];
  for (const [name, keys, expected] of queuedCases) {
    test(`input queued in the pause is acted on after it: ${name}`, everyFrame, async () => {
      const z = await openZintara(browser, server.url);
      try {
        await sleep(1000);
        for (const key of keys) await z.page.keyboard.press(key);
        await z.waitFor(() => z.slotsSince().length > expected.length, 6000);
        await sleep(600);
        const seen = z.slotsSince();
        assert.equal(seen[0]?.slot, titleSlot);
        assert.deepEqual(seen.slice(1, expected.length + 1).map((f) => f.slot), expected, `saw ${text(seen)}`);
        if (expected.length === 2) assert.equal(seen.length, 3, `not still: ${text(seen)}`);
        assert.ok(seen[1].t - seen[0].t >= startupPause - 0.05, 'the input cut the pause short');
      } finally {
        await z.stop();
      }
    });
  }

  test('keys typed elsewhere on the page are not taken; a click gives the canvas the focus', everyFrame, async () => {
    const z = await playing();
    try {
      await z.page.evaluate(() => document.activeElement.blur());
      const seen = await after_(z, () => z.page.keyboard.press('*'), 700);
      assert.ok(seen.length >= 5 && steps(seen).every((d) => d === 1), `"*" typed elsewhere acted: ${text(seen)}`);
      const p = z.at(100, 100);
      await z.page.mouse.click(p.x, p.y);
      assert.equal(await z.page.evaluate(() => document.activeElement?.id), 'surface');
    } finally {
      await z.stop();
    }
  });

  test('a tab hidden for 3 s resumes on the frame its schedule has reached, at the start pace', everyFrame, async () => {
    const z = await playing();
    const other = await browser.newPage();
    try {
      const mark = z.slotsSince().at(-1);
      await other.bringToFront();
      assert.equal(await z.page.evaluate(() => document.visibilityState), 'hidden');
      await sleep(3000);
      const from = z.frames.length;
      await z.page.bringToFront();
      await sleep(800);
      let seen = z.slotsSince(from).filter((f) => f.slot !== titleSlot);
      // The first frame composited on the return may be the canvas as the hidden tab left it,
      // before the woken loop's own paint; that paint must follow within the tick.
      if (seen.length >= 2 && step(seen[0].slot, seen[1].slot) !== 1) {
        assert.ok(seen[1].t - seen[0].t < startPace, `the hidden tab's frame stayed: ${text(seen)}`);
        seen = seen.slice(1);
      }
      assert.ok(seen.length >= 5 && steps(seen).every((d) => d === 1), `after the return: ${text(seen)}`);
      const due = (mark.slot + Math.round((seen[0].t - mark.t) / startPace)) % 18;
      assert.ok(Math.abs(step(due, seen[0].slot)) <= 1, `frame ${seen[0].slot} shown where ${due} was due`);
    } finally {
      await other.close();
      await z.stop();
    }
  });
});

describe('before the program, on a phone, and offline', () => {
  test('the title shows while the program is still on its way, and the pause counts from the title', everyFrame, async () => {
    const programDelayMs = 1500;
    const slow = await startServer(pageDir, { delayMs: (name) => (name === 'zintara.wasm' ? programDelayMs : 0) });
    const z = await openZintara(browser, slow.url);
    try {
      assert.ok(await z.waitFor(() => z.slotsSince().some((f) => f.slot === 1), 9000), `no frame 1: ${text(z.slotsSince())}`);
      const seen = z.slotsSince();
      const arrived = await z.page.evaluate(() => {
        const wasm = performance.getEntriesByType('resource').find((e) => e.name.endsWith('zintara.wasm'));
        return (performance.timeOrigin + wasm.responseEnd) / 1000;
      });
      assert.equal(seen[0].slot, titleSlot, `first picture: ${text(seen)}`);
      assert.ok(seen[0].t < arrived - 1, `the title came ${(seen[0].t - arrived).toFixed(3)} s after the program`);
      const pause = seen[1].t - seen[0].t;
      assert.equal(seen[1].slot, 1);
      assert.ok(pause >= startupPause - 0.05 && pause <= startupPause + 0.4, `title shown for ${pause.toFixed(3)} s`);
    } finally {
      await z.stop();
      await slow.close();
    }
  });

  // 484 CSS pixels wide at a device pixel ratio of 2: the surface is shown at half size, one device
  // pixel a surface pixel. In scrub mode a move that counts steps a frame (forward unless it goes
  // up), and a move without a button counts only over the picture: so the moves onto either side
  // of the edge tell whether a CSS point maps back to exactly its surface pixel. Firefox's driver
  // moves the pointer by whole CSS pixels only, so the rows between them are Chromium's alone.
  const narrowMoves = [
    // [x, y (CSS pixels from the canvas's top-left), frames stepped]
    [0, 170, 0],       // surface column 0: the edge
    [0.9, 175, 0],     // surface column 1: the edge
    [1.1, 180, 1],     // surface column 2: the picture's first
    [1, 185, 1],       // surface column 2
    [451.1, 190, 0],   // surface column 902: the edge
    [451, 195, 0],     // surface column 902
    [450.9, 200, 1],   // surface column 901: the picture's last
    [450, 205, 1],     // surface column 900
    [300, 0.9, 0],     // surface row 1: the edge
    [300, 0, 0],       // surface row 0: the edge
    [310, 1, -1],      // surface row 2: the picture's first, upwards
    [320, 1.1, 1],     // surface row 2, level with the last: forward
  ].filter(([x, y]) => engine !== 'firefox' || (Number.isInteger(x) && Number.isInteger(y)));
  test('a narrow screen gets the whole surface shrunk to fit, sharp, with the pointer mapped back to its pixels', async () => {
    const z = await openZintara(browser, server.url, { width: 484, height: 420, ratio: 2 });
    try {
      const layout = await z.page.evaluate(() => {
        const r = document.getElementById('surface').getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height,
          overflow: document.documentElement.scrollWidth - innerWidth };
      });
      assert.deepEqual([layout.width, layout.height, layout.overflow], [surfaceWidth / 2, surfaceHeight / 2, 0]);
      const device = (x, y) => [2 * (layout.x + x), 2 * (layout.y + y)];
      const slotNow = async () => shownSlot(await screenshot(z.page), ...device(edge / 2, edge / 2));
      await sleep(500);
      const d = difference(await screenshot(z.page), ...device(edge / 2, edge / 2), titleSlot);
      assert.ok(d.max <= 2, `the title picture differs from the desktop's by up to ${d.max} levels`);
      for (let i = 0; i < 50 && (await slotNow()) === titleSlot; ++i) await sleep(100);  // the start-up pause
      await z.page.mouse.click(layout.x + 226, layout.y + 150);  // scrub mode
      await z.page.mouse.move(layout.x + 226, layout.y + 160);
      await sleep(300);
      let before = await slotNow();
      const got = [];
      for (const [x, y] of narrowMoves) {
        await z.page.mouse.move(layout.x + x, layout.y + y);
        await sleep(250);
        const now = await slotNow();
        got.push(step(before, now));
        before = now;
      }
      assert.deepEqual(got, narrowMoves.map((m) => m[2]), `frames stepped at ${JSON.stringify(narrowMoves)}`);
    } finally {
      await z.stop();
    }
  });

  test('after one visit the page plays with the network off; a new version replaces it on the next visit', async () => {
    let version = 'first';
    const patch = (name, bytes) => {
      if (name === 'index.html') return Buffer.from(bytes.toString().replace('<head>', `<head><meta name="version" content="${version}">`));
      if (name === 'sw.js') return Buffer.from(bytes.toString().replace(/(const cacheName = 'zintara-[0-9a-f]+)/, `$1-${version}`));
      return bytes;
    };
    let own = await startServer(pageDir, { patch });
    const { url } = own;
    // A visit, and once its worker has settled (within 5 s), the caches it leaves.
    const visit = async (offline, kept) => {
      const z = await openZintara(browser, url, { offline });
      const shown = await z.page.$eval('meta[name="version"]', (m) => m.content).catch(() => 'none');
      const cacheNames = await z.page.evaluate(async (kept) => {
        await navigator.serviceWorker.ready;
        const settled = (names) => names.length === 1 && names[0].endsWith(`-${kept}`);
        for (let i = 0; i < 100 && !settled(await caches.keys()); ++i) await new Promise((r) => setTimeout(r, 50));
        return caches.keys();
      }, kept);
      return { z, shown, cacheNames };
    };
    // Frames forward at the start pace: every one where the screen is seen at every frame, else
    // at least forward each time it is seen.
    const forward = engine === 'firefox' ? (d) => d >= 1 && d <= 2 : (d) => d === 1;
    const plays = async (z) => {
      const ok = await z.waitFor(() => z.slotsSince().filter((f) => f.slot !== titleSlot).length >= 3, 8000);
      assert.ok(ok && steps(z.slotsSince().slice(1)).every(forward), `offline: ${text(z.slotsSince())}`);
      await z.page.keyboard.press('Escape');
      await z.page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 3000 });
    };
    try {
      // [network, version served, version shown, caches kept]
      const visits = [
        [true, 'first', 'first', 'first'],
        [false, null, 'first', 'first'],
        [true, 'second', 'second', 'second'],
        [false, null, 'second', 'second'],
      ];
      for (const [online, serve, expected, kept] of visits) {
        if (online && !own) own = await startServer(pageDir, { patch, port: Number(new URL(url).port) });
        if (!online && own) {
          await own.close();
          own = null;
        }
        if (serve) version = serve;
        const { z, shown, cacheNames } = await visit(!online, kept);
        try {
          assert.equal(shown, expected, `${online ? 'online' : 'offline'} visit`);
          assert.deepEqual(cacheNames.map((c) => c.split('-').at(-1)), [kept]);
          if (!online) await plays(z);
        } finally {
          await z.stop();
        }
      }
    } finally {
      await own?.close();
    }
  });
});

describe('when it cannot run', () => {
  test('a browser without WebAssembly gets a clear message and nothing else', async () => {
    const z = await openZintara(browser, server.url, { beforeLoad: () => { delete globalThis.WebAssembly; } });
    try {
      const state = await z.page.evaluate(() => ({
        message: document.getElementById('message').textContent,
        shown: ['caption', 'screen', 'surface', 'again'].filter((id) => !document.getElementById(id)?.hidden) }));
      assert.match(state.message, /WebAssembly/);
      assert.deepEqual(state.shown, []);
    } finally {
      await z.stop();
    }
  });

  test('a picture that fails to decode gets a clear message naming it, and nothing else', async () => {
    const title = readFileSync(join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../pictures/stored/title.jpg'));
    const broken = await startServer(pageDir, { patch: (name, bytes) => {
      if (name !== 'zintara.wasm') return bytes;
      // Found by bytes of its coded data; every stream starts with the same headers.
      const at = bytes.indexOf(title.subarray(2000, 2064)) - 2000;
      assert.ok(at >= 0 && bytes[at] === 0xff && bytes[at + 1] === 0xd8, 'the title stream is not inside zintara.wasm');
      const out = Buffer.from(bytes);
      out[at] = 0;  // no start-of-image marker: not a picture any more
      out[at + 1] = 0;
      return out;
    } });
    const z = await openZintara(browser, broken.url);
    try {
      const state = await z.page.evaluate(() => ({
        message: document.getElementById('message').textContent,
        shown: ['caption', 'screen', 'surface', 'again'].filter((id) => !document.getElementById(id)?.hidden) }));
      assert.match(state.message, /title\.jpg/);
      assert.deepEqual(state.shown, []);
    } finally {
      await z.stop();
      await broken.close();
    }
  });
});
