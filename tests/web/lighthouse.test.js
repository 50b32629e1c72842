// Lighthouse's judgement of the page, as a phone and as a desktop computer load it (its own
// simulated network and CPU throttling), with Debian's Chromium: the scores and the largest
// contentful paint within the thresholds below. Chromium only: Lighthouse drives Chromium.
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const s = require('./support');

const CLI = path.join(__dirname, 'node_modules', 'lighthouse', 'cli', 'index.js');

// The thresholds: the least score of each category and the most time to the largest paint. The
// phone's text audit (font-size) fails by design: the windows use the desktop's 8.25 pt letters.
const FORMS = [
  ['mobile', [], { performance: 0.9, accessibility: 1, 'best-practices': 0.9, seo: 0.9 }, 2500],
  ['desktop', ['--preset=desktop'], { performance: 0.95, accessibility: 1, 'best-practices': 0.95, seo: 0.9 }, 1200],
];

function lighthouse(url, extra) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-lighthouse-'));
  const flags = ['--headless', '--disable-gpu', '--no-first-run', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])];
  return new Promise((resolve, reject) => {
    execFile(process.execPath, [CLI, url, ...extra, `--chrome-flags=${flags.join(' ')}`, '--output=json',
      `--output-path=${path.join(out, 'report.json')}`, '--quiet',
      '--only-categories=performance,accessibility,best-practices,seo'],
    { env: { ...process.env, CHROME_PATH: s.EXECUTABLES.chromium }, timeout: 180000 }, (error, stdout, stderr) => {
      try {
        if (error) throw new Error(`lighthouse failed: ${stderr || error.message}`);
        resolve(JSON.parse(fs.readFileSync(path.join(out, 'report.json'), 'utf8')));
      } catch (e) {
        reject(e);
      } finally {
        fs.rmSync(out, { recursive: true, force: true });
      }
    });
  });
}

describe('the page under Lighthouse', { skip: s.BROWSER !== 'chromium' && 'Lighthouse drives Chromium' }, () => {
  for (const [form, extra, least, lcpMs] of FORMS) {
    test(`as a ${form} loads it`, async () => {
      const server = await s.serve();
      try {
        const report = await lighthouse(server.url, extra);
        const scores = Object.fromEntries(Object.entries(report.categories).map(([k, c]) => [k, c.score]));
        for (const [category, score] of Object.entries(least)) {
          assert.ok(scores[category] >= score, `${category} ${scores[category]} (at least ${score})`);
        }
        const lcp = report.audits['largest-contentful-paint'].numericValue;
        assert.ok(lcp <= lcpMs, `largest contentful paint ${Math.round(lcp)} ms (at most ${lcpMs})`);
        assert.equal(report.audits.viewport.score, 1, 'the viewport');
        assert.equal(report.audits['errors-in-console'].score, 1, 'no error in the console');
      } finally {
        await server.close();
      }
    });
  }
});
