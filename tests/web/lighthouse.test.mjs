// The page audited by Lighthouse (pinned in package-lock.json) in Debian's Chromium, on the phone
// preset (a simulated mid-range phone on a slow mobile network) and the desktop one: every
// category must score 100.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';
import { launchBrowser, startServer } from './harness.mjs';

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];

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

for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
  test(`Lighthouse, ${preset} preset: 100 in ${categories.join(', ')}`, async () => {
    const { port } = new URL(browser.wsEndpoint());
    const result = await lighthouse(server.url, {
      port: Number(port), hostname: '127.0.0.1', logLevel: 'error', output: 'json', onlyCategories: categories,
    }, config);
    const { categories: scored, audits } = result.lhr;
    const scores = Object.fromEntries(categories.map((c) => [c, Math.round(100 * scored[c].score)]));
    // What cost points, to say why: each audit that counts and did not pass, with its score.
    const lost = categories.flatMap((c) => scored[c].auditRefs.filter((r) => r.weight > 0)
      .map((r) => audits[r.id]).filter((a) => a.score !== null && a.score < 1)
      .map((a) => `${c}: ${a.id} ${a.score} ${a.displayValue ?? ''}`));
    assert.deepEqual(scores, Object.fromEntries(categories.map((c) => [c, 100])), `points lost on:\n${lost.join('\n')}`);
  });
}
