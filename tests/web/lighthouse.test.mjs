// The page audited by Lighthouse (pinned in package-lock.json) in Debian's Chromium, on the phone
// preset (a simulated mid-range phone on a slow mobile network) and the desktop one: every
// category must score 100. The performance score rests on the main thread's observed tasks, which
// another load on the machine lengthens, so each preset is audited three times and each category
// judged by its median, as Lighthouse's own advice on variability has it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';
import { launchBrowser, startServer } from './harness.mjs';

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const runs = 3;

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
  test(`Lighthouse, ${preset} preset: 100 in ${categories.join(', ')} (median of ${runs})`, async () => {
    const { port } = new URL(browser.wsEndpoint());
    const reports = [];
    for (let i = 0; i < runs; ++i) {
      const result = await lighthouse(server.url, {
        port: Number(port), hostname: '127.0.0.1', logLevel: 'error', output: 'json', onlyCategories: categories,
      }, config);
      reports.push(result.lhr);
    }
    const scores = Object.fromEntries(categories.map((c) => [c, median(reports.map((r) => Math.round(100 * r.categories[c].score)))]));
    // What cost points in each run, to say why: each audit that counts and did not pass.
    const lost = reports.flatMap(({ categories: scored, audits }, run) => categories.flatMap((c) => scored[c].auditRefs
      .filter((r) => r.weight > 0).map((r) => audits[r.id]).filter((a) => a.score !== null && a.score < 1)
      .map((a) => `run ${run + 1}, ${c}: ${a.id} ${a.score} ${a.displayValue ?? ''} ${JSON.stringify(a.details?.items?.slice(0, 3) ?? '')}`)));
    assert.deepEqual(scores, Object.fromEntries(categories.map((c) => [c, 100])), `points lost on:\n${lost.join('\n')}`);
  });
}
