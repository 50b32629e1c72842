// A message put in the story log at 1 MiB of log against one at 1 KB, in the browser that
// QUILLMOOR_BROWSER names: in Chromium the main thread's task time (as Chromium counts it) over 121
// messages each appended in a frame of its own and shown, at 1x and 4x CPU throttling; in Firefox,
// which has no such count, the time of 200 messages appended in a row, each laid out. Rounds are
// taken in turns and the ratio of the medians printed with each round's. Run by hand from
// tests/web, after the browser tests have built the page:
//
//   cd tests/web && QUILLMOOR_BROWSER=firefox node ../../bench/web/log_bench.js [ROUNDS]
'use strict';

const path = require('node:path');
const s = require(path.join(process.cwd(), 'support.js'));

const ROUNDS = Number(process.argv[2] || 5);
const DOOR = 'Narrator : This door is locked. You need a key.';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function main() {
  const server = await s.serve();
  const browser = await s.launch();
  try {
    const page = await s.startedPage({ server, browser });
    const session = s.BROWSER === 'chromium' ? await page.createCDPSession() : null;
    if (session) await session.send('Performance.enable');
    const taskTime = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const framed = () => page.evaluate((message) => new Promise((resolve) => {
      const box = document.getElementById('txtMain');
      let left = 121;
      const next = () => {
        if (left-- === 0) { requestAnimationFrame(resolve); return; }
        window.quillmoor.log.append(message);
        void box.scrollHeight;
        requestAnimationFrame(next);
      };
      requestAnimationFrame(next);
    }), DOOR);
    const inARow = () => page.evaluate((message) => {
      const box = document.getElementById('txtMain');
      const start = performance.now();
      for (let k = 0; k < 200; ++k) {
        window.quillmoor.log.append(message);
        void box.scrollHeight;
      }
      return (performance.now() - start) / 1000;
    }, DOOR);
    const cost = async () => {
      if (!session) return inARow();
      const before = await taskTime();
      await framed();
      return (await taskTime()) - before;
    };
    for (const rate of session ? [1, 4] : [1]) {
      if (session) await session.send('Emulation.setCPUThrottlingRate', { rate });
      const small = [];
      const large = [];
      for (let round = 0; round < ROUNDS; ++round) {
        await page.evaluate(() => window.quillmoor.log.set('x '.repeat(512)));
        small.push(await cost());
        await page.evaluate((message) => {
          const log = window.quillmoor.log;
          log.set('');
          while (log.length < (1 << 20)) log.append(message);
        }, DOOR);
        large.push(await cost());
      }
      const rounds = large.map((v, k) => (v / small[k]).toFixed(2)).join(' ');
      console.log(`${s.BROWSER} ${rate}x: 1 MiB / 1 KB ${(median(large) / median(small)).toFixed(2)} (rounds ${rounds})`);
    }
    await page.close();
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
