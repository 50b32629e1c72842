// The page at work: the CPU task time, as headless Chromium counts it, of the knight walking to and
// fro (each movement tick a new frame of the map view) and of him leaning on the locked door with
// the log at 1 KB and at 1 MiB (each tick a message), against two pages of one canvas and the same
// two timers: the yardstick, whose timers call an empty function (the least a page can do that
// ticks as the game does), and the floor, whose 100 ms timer puts a 64 x 32 patch on the canvas
// (the least a page can do that shows a step, the browser's own frame included). The pages are
// measured in turns in one browser, at 1x and at 4x CPU throttling (roughly a phone), and the
// ratio of the medians is printed with each round's, so the noise shows; with each round, the
// layouts and style recalculations a tick, which the game's steps should not need. Run by hand
// from tests/web, after the browser tests (or scripts/web --build and npm ci there):
//
//   cd tests/web && node ../../bench/web/walk_bench.js [ROUNDS]
'use strict';

const path = require('node:path');
const http = require('node:http');
const s = require(path.join(process.cwd(), 'support.js'));
const { TICKS, pause, median, walkThenLeanOnTheDoor, run } = require(path.join(__dirname, 'game_rounds.js'));

const ROUNDS = Number(process.argv[2] || 3);

// One canvas and the game's two timers; the floor's 100 ms timer changes a square's worth of it.
const page = (draws) => `<!doctype html><html><body><canvas width="553" height="265"></canvas><script>
  const context = document.querySelector('canvas').getContext('2d');
  const patch = new ImageData(64, 32);
  let k = 0;
  function nothing() {}
  function step() {
    patch.data.fill(++k & 255);
    context.putImageData(patch, (k % 15) * 32, 64);
  }
  setInterval(${draws ? 'step' : 'nothing'}, 100);
  setInterval(nothing, 200);
</script></body></html>`;

function serveYardsticks() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(page(request.url.includes('floor')));
    });
    server.listen(0, '127.0.0.1', () => resolve({
      url: (name) => `http://127.0.0.1:${server.address().port}/${name}`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// The task time of `work`, and the layouts and style recalculations it took.
async function taskTime(session, work, counts = null) {
  const metrics = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  await work();
  const after = await metrics();
  if (counts) counts.push([after.LayoutCount - before.LayoutCount, after.RecalcStyleCount - before.RecalcStyleCount]);
  return after.TaskDuration - before.TaskDuration;
}


async function main() {
  const server = await s.serve();
  const yardsticks = await serveYardsticks();
  const browser = await s.launch();
  const kinds = ['walk', 'door at 1 KB', 'door at 1 MiB', 'yardstick', 'floor'];
  try {
    for (const rate of [1, 4]) {
      const times = Object.fromEntries(kinds.map((k) => [k, []]));
      const counts = Object.fromEntries(kinds.map((k) => [k, []]));
      const measure = (kind, session, work) => taskTime(session, work, counts[kind]).then((t) => times[kind].push(t));
      for (let round = 0; round < ROUNDS; ++round) {
        const page = await s.startedPage({ server, browser });
        const session = await page.createCDPSession();
        await session.send('Performance.enable');
        await session.send('Emulation.setCPUThrottlingRate', { rate });
        await walkThenLeanOnTheDoor(s, page, (kind, work) => measure(kind, session, work));
        await page.close();
        for (const kind of ['yardstick', 'floor']) {
          const other = await s.openPage(browser.browser, yardsticks.url(kind));
          const otherSession = await other.createCDPSession();
          await otherSession.send('Performance.enable');
          await otherSession.send('Emulation.setCPUThrottlingRate', { rate });
          await measure(kind, otherSession, () => pause(TICKS * 100));
          await other.close();
        }
        console.log(`${rate}x round ${round + 1}, a tick: ` + kinds.map((k) => {
          const [layouts, styles] = counts[k][round].map((n) => (n / TICKS).toFixed(2));
          return `${k} ${(times[k][round] * 1e6 / TICKS).toFixed(0)} us (${layouts} layouts, ${styles} styles)`;
        }).join(', '));
      }
      const ratio = (a, b) => (median(times[a]) / median(times[b])).toFixed(2);
      const rounds = (a, b) => times[a].map((v, k) => (v / times[b][k]).toFixed(2)).join(' ');
      const line = (a, b) => `${a} / ${b} ${ratio(a, b)} (rounds ${rounds(a, b)})`;
      console.log(`${rate}x: ${line('walk', 'yardstick')}; ${line('walk', 'floor')}; ${line('floor', 'yardstick')}; ` +
        `${line('door at 1 MiB', 'door at 1 KB')}`);
    }
  } finally {
    await browser.close();
    await server.close();
    await yardsticks.close();
  }
}

run(main);
