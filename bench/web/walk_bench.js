// The page at work: the CPU task time, as headless Chromium counts it, of the knight walking to and
// fro (each movement tick a new frame of the map view) and of him leaning on the locked door with
// the log at 1 KB and at 1 MiB (each tick a message), against a page with one canvas and the same
// two timers calling an empty function, the least a page can do that ticks as the game does. The
// pages are measured in turns in one browser, at 1x and at 4x CPU throttling (roughly a phone), and
// the ratio of the medians is printed with each round's, so the noise shows. Run by hand from
// tests/web, after the browser tests (or scripts/web --build and npm ci there):
//
//   cd tests/web && node ../../bench/web/walk_bench.js [ROUNDS]
'use strict';

const path = require('node:path');
const http = require('node:http');
const s = require(path.join(process.cwd(), 'support.js'));

const ROUNDS = Number(process.argv[2] || 3);
const TICKS = 40;

const YARDSTICK = `<!doctype html><html><body><canvas width="553" height="265"></canvas><script>
  function nothing() {}
  setInterval(nothing, 100);
  setInterval(nothing, 200);
</script></body></html>`;

function serveYardstick() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(YARDSTICK);
    });
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

async function taskTime(session, work) {
  const metric = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await metric();
  await work();
  return (await metric()) - before;
}

// The keys are held for lengths of time measured here, so that nothing of the measuring runs in
// the page (a benchmark may; a test waits for ticks).
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function holdFor(page, key, ms) {
  await page.keyboard.down(key);
  await pause(ms);
  await page.keyboard.up(key);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function main() {
  const server = await s.serve();
  const yardstick = await serveYardstick();
  const browser = await s.launch();
  const kinds = ['walk', 'door at 1 KB', 'door at 1 MiB', 'yardstick'];
  try {
    for (const rate of [1, 4]) {
      const times = Object.fromEntries(kinds.map((k) => [k, []]));
      for (let round = 0; round < ROUNDS; ++round) {
        const page = await s.startedPage({ server, browser });
        const session = await page.createCDPSession();
        await session.send('Performance.enable');
        await session.send('Emulation.setCPUThrottlingRate', { rate });
        const player = new s.Player(page);
        // To and fro along row 9 of the first room, where the view scrolls.
        await player.walkTo(4, 9);
        times.walk.push(await taskTime(session, async () => {
          for (let k = 0; k < TICKS / 8; ++k) {
            await holdFor(page, 'ArrowRight', 400);
            await holdFor(page, 'ArrowLeft', 400);
          }
        }));
        const door = s.reachableFromBelow(await player.state(), s.TILE.Door);
        await player.walkTo(door[0], door[1] + 1);
        await page.evaluate(() => window.quillmoor.log.set('x '.repeat(512)));
        times['door at 1 KB'].push(await taskTime(session, () => holdFor(page, 'ArrowUp', TICKS * 100)));
        await page.evaluate((m) => { const log = window.quillmoor.log; while (log.length < (1 << 20)) log.append(m); },
          'Narrator : This door is locked. You need a key.');
        times['door at 1 MiB'].push(await taskTime(session, () => holdFor(page, 'ArrowUp', TICKS * 100)));
        await page.close();
        const other = await s.openPage(browser.browser, yardstick.url);
        const otherSession = await other.createCDPSession();
        await otherSession.send('Performance.enable');
        await otherSession.send('Emulation.setCPUThrottlingRate', { rate });
        times.yardstick.push(await taskTime(otherSession, () => pause(TICKS * 100)));
        await other.close();
        console.log(`${rate}x round ${round + 1}: ` + kinds.map((k) => `${k} ${(times[k][round] * 1e6 / TICKS).toFixed(0)} us`).join(', ') + ' a tick');
      }
      const ratio = (a, b) => (median(times[a]) / median(times[b])).toFixed(2);
      const rounds = (a, b) => times[a].map((v, k) => (v / times[b][k]).toFixed(2)).join(' ');
      console.log(`${rate}x: walking / yardstick ${ratio('walk', 'yardstick')} (rounds ${rounds('walk', 'yardstick')}); ` +
        `door at 1 MiB / door at 1 KB ${ratio('door at 1 MiB', 'door at 1 KB')} (rounds ${rounds('door at 1 MiB', 'door at 1 KB')})`);
    }
  } finally {
    await browser.close();
    await server.close();
    await yardstick.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
