// A message put in the story log at 1 MiB of log against one at 1 KB, in the browser that
// QUILLMOOR_BROWSER names: in Chromium the main thread's task time (as Chromium counts it) over 121
// messages each appended in a frame of its own and shown, at 1x and 4x CPU throttling; in Firefox,
// which has no such count, the time of 2,000 messages appended 200 in a row, each laid out. Rounds are
// taken in turns and the ratio of the medians printed with each round's. Run by hand from
// tests/web, after the browser tests have built the page:
//
//   cd tests/web && QUILLMOOR_BROWSER=firefox node ../../bench/web/log_bench.js [ROUNDS]
'use strict';

const path = require('node:path');
const s = require(path.join(process.cwd(), 'support.js'));
const { DOOR, median, run } = require(path.join(__dirname, 'game_rounds.js'));

const ROUNDS = Number(process.argv[2] || 5);

// A second for the collector to take the last log's garbage before the next one is timed.
const settle = () => new Promise((resolve) => setTimeout(resolve, 1000));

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
    // Firefox gives the page its clock in whole milliseconds, so the messages are timed in 10
    // batches of 200. The short log is put back to its 1 KB before each batch (untimed); the long
    // one is left to grow by its 94 KB, since putting a megabyte back would leave its garbage to
    // be collected in the next batch's time.
    const inARow = (short) => page.evaluate((message, short) => {
      const log = window.quillmoor.log;
      const box = document.getElementById('txtMain');
      let total = 0;
      for (let batch = 0; batch < 10; ++batch) {
        if (short) log.set('x '.repeat(512));
        void box.scrollHeight;
        const start = performance.now();
        for (let k = 0; k < 200; ++k) {
          log.append(message);
          void box.scrollHeight;
        }
        total += performance.now() - start;
      }
      return total / 1000;
    }, DOOR, short);
    const cost = async (short) => {
      if (!session) return inARow(short);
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
        await settle();
        small.push(await cost(true));
        await page.evaluate((message) => {
          const log = window.quillmoor.log;
          log.set('');
          while (log.length < (1 << 20)) log.append(message);
        }, DOOR);
        await settle();
        large.push(await cost(false));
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

run(main);
