// Lighthouse's judgement of the page, as a phone and as a desktop computer load it (its own
// simulated network and CPU throttling), with Debian's Chromium: the scores that do not hang on
// the machine's speed within the thresholds below. The performance score and the largest
// contentful paint are printed, not checked: Lighthouse's simulation starts from the timings it
// sees, so on a busy machine they move (a mobile paint of 1.8 s read 3.0 s once), and a test never
// checks a time; the README's benchmark table holds them as measured by hand. Chromium only:
// Lighthouse drives Chromium.
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, test } = require('node:test');
const s = require('./support');

const CLI = path.join(__dirname, 'node_modules', 'lighthouse', 'cli', 'index.js');

// The thresholds: the least score of each category. The phone's text audit (font-size) fails by
// design: the windows use the desktop's 8.25 pt letters.
const FORMS = [
  ['mobile', [], { accessibility: 1, 'best-practices': 0.9, seo: 0.9 }],
  ['desktop', ['--preset=desktop'], { accessibility: 1, 'best-practices': 0.95, seo: 0.9 }],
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
  for (const [form, extra, least] of FORMS) {
    test(`as a ${form} loads it`, async () => {
      const server = await s.serve();
      try {
        const report = await lighthouse(server.url, extra);
        const scores = Object.fromEntries(Object.entries(report.categories).map(([k, c]) => [k, c.score]));
        for (const [category, score] of Object.entries(least)) {
          assert.ok(scores[category] >= score, `${category} ${scores[category]} (at least ${score})`);
        }
        const lcp = report.audits['largest-contentful-paint'].numericValue;
        console.log(`# ${form}: performance ${scores.performance}, largest contentful paint ${Math.round(lcp)} ms`);
        assert.equal(report.audits.viewport.score, 1, 'the viewport');
        assert.equal(report.audits['errors-in-console'].score, 1, 'no error in the console');
      } finally {
        await server.close();
      }
    });
  }
});
