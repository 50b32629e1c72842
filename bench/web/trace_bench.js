// What the browser does for the page at each tick, from Chromium's own trace: the count and the
// time a tick of the main thread's layouts, style recalculations, hover checks (the fake mouse
// move the browser makes after a layout, and its hit test, whose time takes in the layout it makes
// first), paints and frames, while the knight walks to and fro, and while he leans on the locked
// door with the log at 1 KB and at 1 MiB. The times are the trace's, which the tracing itself
// swells, and nest (a frame holds its layout); the counts are what to look at when a tick costs
// more than it should. Run by hand from tests/web, after the browser tests have built
// the page:
//
//   cd tests/web && node ../../bench/web/trace_bench.js
'use strict';

const path = require('node:path');
const s = require(path.join(process.cwd(), 'support.js'));

const TICKS = 40;
const DOOR = 'Narrator : This door is locked. You need a key.';
const EVENTS = {
  frames: 'ProxyMain::BeginMainFrame',
  layouts: 'Layout',
  styles: 'UpdateLayoutTree',
  'hover checks': 'EventHandler::handleMouseMoveEvent',
  'hit tests': 'LayoutView::HitTest',
  paints: 'Paint',
  'script calls': 'FunctionCall',
};

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function holdFor(page, key, ms) {
  await page.keyboard.down(key);
  await pause(ms);
  await page.keyboard.up(key);
}

async function traced(page, what, work) {
  await page.tracing.start({ categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc'] });
  await work();
  const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8')).traceEvents;
  const main = new Set(events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const parts = Object.entries(EVENTS).map(([label, name]) => {
    const found = events.filter((e) => e.ph === 'X' && e.name === name && main.has(`${e.pid}:${e.tid}`));
    const time = found.reduce((sum, e) => sum + e.dur, 0);
    return `${(found.length / TICKS).toFixed(2)} ${label} (${(time / TICKS).toFixed(0)} us)`;
  });
  console.log(`${what}, a tick: ${parts.join(', ')}`);
}

async function main() {
  const server = await s.serve();
  const browser = await s.launch();
  try {
    const page = await s.startedPage({ server, browser });
    const player = new s.Player(page);
    await player.walkTo(4, 9);
    await traced(page, 'walking', async () => {
      for (let k = 0; k < TICKS / 8; ++k) {
        await holdFor(page, 'ArrowRight', 400);
        await holdFor(page, 'ArrowLeft', 400);
      }
    });
    const door = s.reachableFromBelow(await player.state(), s.TILE.Door);
    await player.walkTo(door[0], door[1] + 1);
    await page.evaluate(() => window.quillmoor.log.set('x '.repeat(512)));
    await traced(page, 'door at 1 KB', () => holdFor(page, 'ArrowUp', TICKS * 100));
    await page.evaluate((m) => { const log = window.quillmoor.log; while (log.length < (1 << 20)) log.append(m); }, DOOR);
    await traced(page, 'door at 1 MiB', () => holdFor(page, 'ArrowUp', TICKS * 100));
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
