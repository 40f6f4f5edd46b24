// Figures for the page, printed as a table: load to the title on the screen (next to a plain page
// showing the same picture as an <img>) and to the first frame, the size of what a browser
// downloads, decoding in the browser, the CPU of the renderer and the GPU process while playing
// (next to a plain page drawing the same picture on a canvas 10 times a second) and standing
// still, and the renderer's memory. tools/bench web runs it after the desktop's own.
import { copyFileSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import {
  edge, launchBrowser, openZintara, pageDir, referencePictures, sleep, startServer, titleSlot,
} from './harness.mjs';

const loads = 10;
const titleGoalRatio = 1.5;
const cpuWindowMs = 10000;
const cpuRounds = Number(process.env.ZINTARA_BENCH_ROUNDS || 5);  // each page's turns at the CPU figures
const cpuGoalPercent = 1;
const clockTicks = 100;  // the kernel's USER_HZ, in which /proc reports CPU time

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
const range = (v) => `${Math.min(...v).toFixed(1)} to ${Math.max(...v).toFixed(1)}`;

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / clockTicks;  // utime + stime
}
function statusKib(pid, key) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${key}:`));
  return Number(line.split(/\s+/)[1]);
}
async function cpuPercent(pid, ms) {
  const before = cpuSeconds(pid);
  await sleep(ms);
  return (100 * (cpuSeconds(pid) - before)) / (ms / 1000);
}

// The renderers (in a browser with one page, the one that shows it, and perhaps a spare with
// nothing to do), and the process that composites for every page (the GPU process, drawing in
// software here).
async function processes(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return {
    renderers: processInfo.filter((p) => p.type === 'renderer').map((p) => p.id),
    gpu: processInfo.find((p) => p.type === 'GPU')?.id,
  };
}

// The plain pages to measure against, with the picture where the page shows it: below the body's
// 16-pixel margin, the caption's 22-pixel line and the surface's 2-pixel edge.
const pictureAt = { x: 16 + edge, y: 16 + 22 + edge };
const plainDir = mkdtempSync(join(tmpdir(), 'zintara-plain-'));
copyFileSync(join(pageDir, 'title.jpg'), join(plainDir, 'title.jpg'));
const place = `position: absolute; left: ${pictureAt.x}px; top: ${pictureAt.y}px`;
writeFileSync(join(plainDir, 'img.html'), `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>img</title></head>
<body><img src="title.jpg" width="900" height="600" alt="" style="${place}"></body></html>`);
writeFileSync(join(plainDir, 'canvas.html'), `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>canvas</title></head>
<body><canvas width="900" height="600" style="${place}"></canvas><script>
  const context = document.querySelector('canvas').getContext('2d', { alpha: false });
  fetch('title.jpg').then((r) => r.blob()).then(createImageBitmap).then((picture) => {
    setInterval(() => context.drawImage(picture, 0, 0), 100);
  });
</script></body></html>`);

referencePictures();
const server = await startServer();
const plain = await startServer(plainDir);
const browser = await launchBrowser();
for (const p of await browser.pages()) await p.close();  // one page, so one renderer

// Navigation start to the paint that put the title picture on the screen (as the browser's
// largest-contentful-paint entry for it has it), in a context of its own: no cache, no service
// worker from an earlier load. In ms.
async function titleOnScreen(url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 960, height: 680 });
  await page.setCacheEnabled(false);
  await page.goto(url);
  const at = await page.evaluate(() => new Promise((resolve) => {
    new PerformanceObserver((list) => {
      const entry = list.getEntries().find((e) => e.url.endsWith('/title.jpg'));
      if (entry) resolve(entry.renderTime || entry.startTime);
    }).observe({ type: 'largest-contentful-paint', buffered: true });
  }));
  await context.close();
  return at;
}
const plainTitle = [], pageTitle = [];
for (let i = 0; i < loads; ++i) {
  plainTitle.push(await titleOnScreen(`${plain.url}img.html`));
  pageTitle.push(await titleOnScreen(server.url));
}

const first = [], decode = [], titlePaint = [];
for (let i = 0; i < loads; ++i) {
  const z = await openZintara(browser, server.url);
  await z.waitFor(() => z.slotsSince().some((f) => f.slot === 1), 8000);
  const origin = await z.page.evaluate(() => performance.timeOrigin / 1000);
  const seen = z.slotsSince();
  first.push(1000 * (seen.find((f) => f.slot === 1).t - origin));
  const marks = await z.page.evaluate(() => ({
    decode: performance.getEntriesByName('zintara:decode')[0].duration,
    title: performance.getEntriesByName('zintara:title')[0].startTime }));
  decode.push(marks.decode);
  titlePaint.push(marks.title);
  await z.stop();
}

await browser.close();

// The renderers' CPU (all of them) and the GPU process's over one window, in % of one core.
async function browserCpu({ renderers, gpu }) {
  const before = renderers.map(cpuSeconds);
  const [, gpuCpu] = await Promise.all([sleep(cpuWindowMs), cpuPercent(gpu, cpuWindowMs)]);
  const renderer = (100 * renderers.reduce((s, pid, i) => s + cpuSeconds(pid) - before[i], 0)) / (cpuWindowMs / 1000);
  return { renderer, gpu: gpuCpu };
}

// CPU and memory in a browser of their own that has shown nothing else: one page, one renderer
// at work. Every renderer's CPU is counted; the page's is the one with the most memory.
async function plainCanvasCpu() {
  const other = await launchBrowser();
  for (const p of await other.pages()) await p.close();
  const page = await other.newPage();
  await page.setViewport({ width: 960, height: 680 });
  await page.goto(`${plain.url}canvas.html`);
  await sleep(3000);
  const playing = await browserCpu(await processes(other));
  await other.close();
  return playing;
}
// Ours playing and standing still, in a browser of its own as the plain page is.
async function zintaraCpu() {
  const fresh = await launchBrowser();
  for (const p of await fresh.pages()) await p.close();
  const z = await openZintara(fresh, server.url);
  await z.waitFor(() => z.slotsSince().some((f) => f.slot === 2), 8000);
  await z.stopRecording();
  const ours = await processes(fresh);
  const playing = await browserCpu(ours);
  await z.page.keyboard.press('*');
  await sleep(500);
  const still = await browserCpu(ours);
  const renderer = ours.renderers.reduce((a, b) => (statusKib(a, 'VmRSS') >= statusKib(b, 'VmRSS') ? a : b));
  const rss = statusKib(renderer, 'VmRSS') / 1024, hwm = statusKib(renderer, 'VmHWM') / 1024;
  await z.stop();
  await fresh.close();
  return { playing, still, rss, hwm };
}

// Ten seconds of one page against ten of the other is within the noise of a shared machine, so
// the two take turns, and each figure is the mean of its rounds.
const plainRounds = [], ourRounds = [];
for (let i = 0; i < cpuRounds; ++i) {
  plainRounds.push(await plainCanvasCpu());
  ourRounds.push(await zintaraCpu());
}
const meanCpu = (runs) => ({ renderer: mean(runs.map((r) => r.renderer)), gpu: mean(runs.map((r) => r.gpu)) });
const plainPlaying = meanCpu(plainRounds);
const playing = meanCpu(ourRounds.map((r) => r.playing));
const still = meanCpu(ourRounds.map((r) => r.still));
const rss = ourRounds[ourRounds.length - 1].rss, hwm = Math.max(...ourRounds.map((r) => r.hwm));
const eachRound = (v) => v.map((x) => x.toFixed(2)).join(', ');
await server.close();
await plain.close();
rmSync(plainDir, { recursive: true, force: true });

const files = ['zintara.wasm', 'zintara.js', 'index.html', 'title.jpg'].map((name) => {
  const bytes = readFileSync(join(pageDir, name));
  return { name, size: statSync(join(pageDir, name)).size, gzip: gzipSync(bytes, { level: 9 }).length };
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const wasmJs = files.slice(0, 2);
const sum = (key) => wasmJs.reduce((s, f) => s + f[key], 0);
const met = (v) => (v <= cpuGoalPercent ? 'met' : '**missed**');

console.log('| measure | figure | goal | |');
console.log('|---|---|---|---|');
const titleRatio = median(pageTitle) / median(plainTitle);
const both = { renderer: playing.renderer + playing.gpu, plain: plainPlaying.renderer + plainPlaying.gpu };
console.log(`| page load to the title on the screen (navigation start to its paint, cache off), median of ${loads} | ${median(pageTitle).toFixed(1)} ms (${range(pageTitle)}) | | |`);
console.log(`| the same for a plain page with the title as an <img> | ${median(plainTitle).toFixed(1)} ms (${range(plainTitle)}) | | |`);
console.log(`| the page's time to the title over the plain page's | ${titleRatio.toFixed(2)} | at most ${titleGoalRatio} | ${titleRatio <= titleGoalRatio ? 'met' : '**missed**'} |`);
console.log(`| the same, to the title on the screen as the page counts it (its start-up pause's start) | ${median(titlePaint).toFixed(1)} ms (${range(titlePaint)}) | | |`);
console.log(`| page load to the first frame, median of ${loads} | ${median(first).toFixed(1)} ms (${range(first)}) | | |`);
console.log(`| decoding the 19 pictures in the browser (createImageBitmap), median of ${loads} | ${median(decode).toFixed(1)} ms (${range(decode)}) | | |`);
for (const f of files) console.log(`| ${f.name}: size; gzip -9 | ${kib(f.size)}; ${kib(f.gzip)} | | |`);
console.log(`| .wasm plus .js: size; gzip -9 | ${kib(sum('size'))}; ${kib(sum('gzip'))} | | |`);
console.log(`| renderer CPU, playing at the start pace (${cpuWindowMs / 1000} s a turn, mean) | ${playing.renderer.toFixed(2)} % | at most ${cpuGoalPercent} % | ${met(playing.renderer)} |`);
console.log(`| renderer CPU, standing still | ${still.renderer.toFixed(2)} % | at most ${cpuGoalPercent} % | ${met(still.renderer)} |`);
console.log(`| GPU process (software compositing), playing; standing still | ${playing.gpu.toFixed(2)} %; ${still.gpu.toFixed(2)} % | | |`);
console.log(`| renderer plus GPU process, playing at the start pace, mean of ${cpuRounds} turns each; a plain page drawing the picture on a canvas 10 times a second | ${both.renderer.toFixed(2)} %; ${both.plain.toFixed(2)} % (${plainPlaying.renderer.toFixed(2)} % + ${plainPlaying.gpu.toFixed(2)} %) | at most the plain page's | ${both.renderer <= both.plain ? 'met' : '**missed**'} |`);
console.log(`| the same, each turn: ours; the plain page's | ${eachRound(ourRounds.map((r) => r.playing.renderer + r.playing.gpu))} %; ${eachRound(plainRounds.map((r) => r.renderer + r.gpu))} % | | |`);
console.log(`| renderer memory: resident at the end of the last turn; peak of all | ${rss.toFixed(1)} MiB; ${hwm.toFixed(1)} MiB | | |`);
