// The page at rest: the CPU task time of 10 seconds idle in the main window (the game started,
// no key held), against a page with one canvas and the same two timers (100 and 200 ms) calling
// an empty function, the fewest a page can do that ticks as the game does. Both pages are served
// here and measured in turns in one headless Chromium, and the ratio of the medians is printed
// with the ratio of each round, so the noise shows. Run by hand from tests/web, after
// `bash tests/web/run.sh` (or scripts/web --build and npm ci there) has built the page:
//
//   cd tests/web && node ../../bench/web/idle_bench.js [ROUNDS]
'use strict';

const path = require('node:path');
const http = require('node:http');
const support = require(path.join(process.cwd(), 'support.js'));
const { median, run } = require(path.join(__dirname, 'game_rounds.js'));

const ROUNDS = Number(process.argv[2] || 5);
const IDLE_MS = 10000;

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

// Task time (seconds of CPU on the page's threads, as Chromium counts it) over IDLE_MS at rest.
async function idleTaskTime(page) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  await new Promise((resolve) => setTimeout(resolve, 1000));  // the first frame and its work done
  const metric = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const before = await metric();
  await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
  return (await metric()) - before;
}

async function main() {
  const server = await support.serve();
  const yardstick = await serveYardstick();
  const browser = await support.launch();
  const game = [];
  const plain = [];
  try {
    for (let round = 0; round < ROUNDS; ++round) {
      const page = await support.startedPage({ server, browser });
      game.push(await idleTaskTime(page));
      await page.close();
      const other = await support.openPage(browser.browser, yardstick.url);
      plain.push(await idleTaskTime(other));
      await other.close();
      console.log(`round ${round + 1}: game ${game[round].toFixed(4)} s, two empty timers ` +
        `${plain[round].toFixed(4)} s, ratio ${(game[round] / plain[round]).toFixed(2)}`);
    }
  } finally {
    await browser.close();
    await server.close();
    await yardstick.close();
  }
  const ratios = game.map((g, k) => g / plain[k]);
  console.log(`idle ${IDLE_MS / 1000} s in the main window: ${median(game).toFixed(4)} s of task ` +
    `time against ${median(plain).toFixed(4)} s; ratio of medians ` +
    `${(median(game) / median(plain)).toFixed(2)} (rounds ${Math.min(...ratios).toFixed(2)} to ` +
    `${Math.max(...ratios).toFixed(2)}; goal at most 1.5)`);
}

run(main);
