// What the browser tests and the benchmark share: a static server on 127.0.0.1, Debian's
// Chromium (headless) through puppeteer-core, the desktop's decode of the 19 pictures as
// reference, PNG screenshots read back, and the recorder that names the picture on screen.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const pageDir = process.env.ZINTARA_WEB_PAGE_DIR;
export const referenceTool = process.env.ZINTARA_REFERENCE_PICTURES;
// The engine the tests drive: Chromium (the default) or Firefox.
export const engine = process.env.ZINTARA_BROWSER || 'chromium';
export const chromium = process.env.ZINTARA_CHROMIUM || '/usr/bin/chromium';
export const firefox = process.env.ZINTARA_FIREFOX || '/usr/bin/firefox-esr';
export const pictureWidth = 900;
export const pictureHeight = 600;
export const surfaceWidth = 904;
export const surfaceHeight = 602;
export const edge = 2;
export const titleSlot = 18;
export const slotCount = 19;
export const caption =
  '       Morvalin Vindrel                       Use: SpaceBar + - / * mouse , .      ESC to Quit';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const contentTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm', '.jpg': 'image/jpeg',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves `dir` on an ephemeral port of 127.0.0.1. `patch(name, bytes)` may change a file on its way;
// `delayMs(name)` holds a file back that long. `port` reuses a port (the same origin as before).
export async function startServer(dir = pageDir, { patch = null, delayMs = null, port = 0 } = {}) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const name = path === '/' ? 'index.html' : normalize(path).replace(/^[/\\]+/, '');
    let body;
    try {
      if (name.includes('..')) throw new Error('outside the page');
      body = readFileSync(join(dir, name));
    } catch {
      response.writeHead(404).end();
      return;
    }
    if (patch) body = patch(name, body);
    if (delayMs) await sleep(delayMs(name));
    response.writeHead(200, { 'Content-Type': contentTypes[extname(name)] || 'application/octet-stream' });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();  // the browser keeps its connections open otherwise
    }),
  };
}

// Debian's Chromium or Firefox ESR (over WebDriver BiDi), headless, with a fresh profile that
// puppeteer removes on close. Nothing in it tries to reach the network.
export function launchBrowser(extraArgs = []) {
  if (engine === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', executablePath: firefox, headless: true, args: extraArgs,
      extraPrefsFirefox: { 'network.captive-portal-service.enabled': false, 'app.update.enabled': false,
        'browser.safebrowsing.update.enabled': false, 'media.volume_scale': '0.0' },
    });
  }
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-default-apps', '--mute-audio', ...extraArgs],
  });
}

// The desktop's decode (libjpeg-turbo through pictures::decode), made by the native helper:
// one RGBX buffer a slot.
let references = null;
export function referencePictures() {
  if (references) return references;
  const dir = mkdtempSync(join(tmpdir(), 'zintara-refs-'));
  try {
    const file = join(dir, 'pictures.rgbx');
    execFileSync(referenceTool, [file]);
    const all = readFileSync(file);
    const size = pictureWidth * pictureHeight * 4;
    references = [];
    for (let slot = 0; slot < slotCount; ++slot) references.push(all.subarray(slot * size, (slot + 1) * size));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return references;
}

// A PNG as Chromium writes it (8-bit RGB or RGBA, not interlaced) into RGBA pixels.
export function decodePng(png) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs are read');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`PNG colour type ${data[9]} is not read`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up ? up[i] : 0;
      const c = up && i >= channels ? up[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 0xff;
    }
  }
  if (channels === 4) return { width, height, data: rows };
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0, j = 0; i < rows.length; i += 3, j += 4) {
    rgba[j] = rows[i];
    rgba[j + 1] = rows[i + 1];
    rgba[j + 2] = rows[i + 2];
    rgba[j + 3] = 255;
  }
  return { width, height, data: rgba };
}

// Channel differences between the picture shown at (x0, y0) of `image`, `scale` image pixels to
// a picture pixel, and reference slot `slot`: their mean, and their largest. `step` samples every
// step-th row and column; 1 compares every pixel.
export function difference(image, x0, y0, slot, { step = 1, scale = 1 } = {}) {
  const ref = referencePictures()[slot];
  let sum = 0, max = 0, n = 0;
  for (let y = 0; y < pictureHeight; y += step) {
    for (let x = 0; x < pictureWidth; x += step) {
      const i = ((y0 + y * scale) * image.width + x0 + x * scale) * 4;
      const r = (y * pictureWidth + x) * 4;
      for (let c = 0; c < 3; ++c) {
        const d = Math.abs(image.data[i + c] - ref[r + c]);
        sum += d;
        if (d > max) max = d;
        ++n;
      }
    }
  }
  return { mean: sum / n, max };
}

// The slot shown at (x0, y0), or -1 when the picture there is none of the 19 (the bare surface,
// or a page that no longer shows it). Sampled: the 19 pictures differ widely, a decoder's
// rounding by far less than one level on average.
export function shownSlot(image, x0, y0) {
  if (x0 + pictureWidth > image.width || y0 + pictureHeight > image.height) return -1;
  let best = -1, bestMean = 4;
  for (let slot = 0; slot < slotCount; ++slot) {
    const { mean } = difference(image, x0, y0, slot, { step: 9 });
    if (mean < bestMean) {
      best = slot;
      bestMean = mean;
    }
  }
  return best;
}

// A page on the served Zintara, with the screen recorded: in Chromium every frame the compositor
// makes, from before the load, reaches `frames` as { t (s, the browser's own frame time), slot }.
// Firefox has no such stream: there the screen is read back as fast as screenshots come, from
// the load on, and `t` is the middle of the screenshot's time.
export async function openZintara(browser, url,
  { ratio = 1, width = 960, height = 680, beforeLoad = null, keepFirst = false, offline = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: ratio });
  // Firefox's driver cannot switch the network off; the tests that ask close their server as well.
  if (offline && engine !== 'firefox') await page.setOfflineMode(true);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const frames = [];
  const origin = { x: 0, y: 0, known: false };  // the canvas's top-left in CSS pixels, once shown
  // Frames from before the canvas's place was known, still to be decoded and named: decoding
  // them only then keeps the recorder quick to take the next frame while the page loads.
  const waiting = [];
  const firstOfSlot = new Map();  // with keepFirst: the first image seen of each slot
  let recording = true;
  const name = (frame, image) => {
    frame.slot = shownSlot(image, origin.x + edge, origin.y + edge);
    if (keepFirst && frame.slot >= 0 && !firstOfSlot.has(frame.slot)) firstOfSlot.set(frame.slot, image);
  };
  const record = (t, png) => {
    const frame = { t, slot: -1 };
    frames.push(frame);
    if (origin.known) name(frame, decodePng(png));
    else waiting.push([frame, png]);
  };
  let session = null;
  let polling = null;
  if (engine !== 'firefox') {
    session = await page.createCDPSession();
    session.on('Page.screencastFrame', (f) => {
      session.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => {});
      if (recording) record(f.metadata.timestamp, Buffer.from(f.data, 'base64'));
    });
    await session.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  }
  const loadStart = Date.now() / 1000;
  await page.goto(url);
  if (engine === 'firefox') {
    polling = (async () => {
      while (recording) {
        const before = Date.now();
        let png;
        try {
          png = await page.screenshot({ type: 'png' });
        } catch {
          break;  // the page has gone
        }
        if (recording) record((before + Date.now()) / 2000, Buffer.from(png));
      }
    })();
  }
  const endRecording = async () => {
    recording = false;
    if (session) await session.send('Page.stopScreencast').catch(() => {});
    await polling;
  };
  await page.waitForFunction(() => {
    const c = document.getElementById('surface');
    return (c && !c.hidden) || !document.getElementById('message').hidden;
  }, { timeout: 10000 });
  const rect = await page.evaluate(() => {
    const c = document.getElementById('surface');
    if (!c || c.hidden) return null;
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top };
  });
  if (rect) Object.assign(origin, rect);
  origin.known = true;
  for (const [frame, png] of waiting.splice(0)) name(frame, decodePng(png));
  return {
    page, session, frames, origin, loadStart, firstOfSlot,
    // Client point of picture pixel (px, py), for the mouse.
    at: (px, py) => ({ x: origin.x + edge + px + 0.5, y: origin.y + edge + py + 0.5 }),
    // The slots seen since frame index `from`, each change once (unrecognised frames left out).
    slotsSince(from = 0) {
      const out = [];
      for (const f of frames.slice(from)) {
        if (f.slot >= 0 && (out.length === 0 || out[out.length - 1].slot !== f.slot)) out.push(f);
      }
      return out;
    },
    async waitFor(predicate, timeoutMs = 8000) {
      const until = Date.now() + timeoutMs;
      while (Date.now() < until) {
        if (predicate()) return true;
        await sleep(20);
      }
      return false;
    },
    // Ends the recording, whose frame captures would otherwise cost the browser CPU of their own.
    stopRecording: endRecording,
    async stop() {
      await endRecording();
      await page.close();
    },
  };
}

// One PNG screenshot of the whole viewport, read back.
export async function screenshot(page) {
  return decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
}
