// Figures for the page, printed as a table: load to the title on the canvas and to the first
// frame, the size of what a browser downloads, decoding in the browser, the renderer's CPU while
// playing and standing still, and its memory. tools/bench web runs it after the desktop's own.
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import {
  launchBrowser, openZintara, pageDir, referencePictures, sleep, startServer, titleSlot,
} from './harness.mjs';

const loads = 10;
const cpuWindowMs = 10000;
const cpuGoalPercent = 1;
const clockTicks = 100;  // the kernel's USER_HZ, in which /proc reports CPU time

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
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

referencePictures();
const server = await startServer();
const browser = await launchBrowser();
for (const p of await browser.pages()) await p.close();  // one page, so one renderer

const title = [], first = [], decode = [], titlePaint = [];
for (let i = 0; i < loads; ++i) {
  const z = await openZintara(browser, server.url);
  await z.waitFor(() => z.slotsSince().some((f) => f.slot === 1), 8000);
  const origin = await z.page.evaluate(() => performance.timeOrigin / 1000);
  const seen = z.slotsSince();
  title.push(1000 * (seen.find((f) => f.slot === titleSlot).t - origin));
  first.push(1000 * (seen.find((f) => f.slot === 1).t - origin));
  const marks = await z.page.evaluate(() => ({
    decode: performance.getEntriesByName('zintara:decode')[0].duration,
    title: performance.getEntriesByName('zintara:title')[0].startTime }));
  decode.push(marks.decode);
  titlePaint.push(marks.title);
  await z.stop();
}

await browser.close();

// CPU and memory in a browser of their own that has shown nothing else: one page, one renderer
// at work. Every renderer's CPU is counted; the page's is the one with the most memory.
const fresh = await launchBrowser();
for (const p of await fresh.pages()) await p.close();
const z = await openZintara(fresh, server.url);
await z.waitFor(() => z.slotsSince().some((f) => f.slot === 2), 8000);
await z.stopRecording();
const { renderers, gpu } = await processes(fresh);
const rendererCpu = async (ms) => {
  const before = renderers.map(cpuSeconds);
  await sleep(ms);
  return (100 * renderers.reduce((s, pid, i) => s + cpuSeconds(pid) - before[i], 0)) / (ms / 1000);
};
const playing = { renderer: 0, gpu: 0 };
[playing.renderer, playing.gpu] = await Promise.all([rendererCpu(cpuWindowMs), cpuPercent(gpu, cpuWindowMs)]);
await z.page.keyboard.press('*');
await sleep(500);
const still = { renderer: 0, gpu: 0 };
[still.renderer, still.gpu] = await Promise.all([rendererCpu(cpuWindowMs), cpuPercent(gpu, cpuWindowMs)]);
const renderer = renderers.reduce((a, b) => (statusKib(a, 'VmRSS') >= statusKib(b, 'VmRSS') ? a : b));
const rss = statusKib(renderer, 'VmRSS') / 1024, hwm = statusKib(renderer, 'VmHWM') / 1024;
await z.stop();
await fresh.close();
await server.close();

const files = ['zintara.wasm', 'zintara.js', 'index.html'].map((name) => {
  const bytes = readFileSync(join(pageDir, name));
  return { name, size: statSync(join(pageDir, name)).size, gzip: gzipSync(bytes, { level: 9 }).length };
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const wasmJs = files.slice(0, 2);
const sum = (key) => wasmJs.reduce((s, f) => s + f[key], 0);
const met = (v) => (v <= cpuGoalPercent ? 'met' : '**missed**');

console.log('| measure | figure | goal | |');
console.log('|---|---|---|---|');
console.log(`| page load to the title on the canvas (navigation start to the compositor's frame), median of ${loads} | ${median(title).toFixed(1)} ms (${range(title)}) | | |`);
console.log(`| the same, to the title drawn on the canvas (inside the page) | ${median(titlePaint).toFixed(1)} ms (${range(titlePaint)}) | | |`);
console.log(`| page load to the first frame, median of ${loads} | ${median(first).toFixed(1)} ms (${range(first)}) | | |`);
console.log(`| decoding the 19 pictures in the browser (createImageBitmap), median of ${loads} | ${median(decode).toFixed(1)} ms (${range(decode)}) | | |`);
for (const f of files) console.log(`| ${f.name}: size; gzip -9 | ${kib(f.size)}; ${kib(f.gzip)} | | |`);
console.log(`| .wasm plus .js: size; gzip -9 | ${kib(sum('size'))}; ${kib(sum('gzip'))} | | |`);
console.log(`| renderer CPU, playing at the start pace (${cpuWindowMs / 1000} s) | ${playing.renderer.toFixed(2)} % | at most ${cpuGoalPercent} % | ${met(playing.renderer)} |`);
console.log(`| renderer CPU, standing still | ${still.renderer.toFixed(2)} % | at most ${cpuGoalPercent} % | ${met(still.renderer)} |`);
console.log(`| GPU process (software compositing), playing; standing still | ${playing.gpu.toFixed(2)} %; ${still.gpu.toFixed(2)} % | | |`);
console.log(`| renderer memory: resident now; peak | ${rss.toFixed(1)} MiB; ${hwm.toFixed(1)} MiB | | |`);
