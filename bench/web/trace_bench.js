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
const { TICKS, walkThenLeanOnTheDoor, run } = require(path.join(__dirname, 'game_rounds.js'));

const EVENTS = {
  frames: 'ProxyMain::BeginMainFrame',
  layouts: 'Layout',
  styles: 'UpdateLayoutTree',
  'hover checks': 'EventHandler::handleMouseMoveEvent',
  'hit tests': 'LayoutView::HitTest',
  paints: 'Paint',
  'script calls': 'FunctionCall',
};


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
    await walkThenLeanOnTheDoor(s, page, (what, work) => traced(page, what, work));
    await page.close();
  } finally {
    await browser.close();
    await server.close();
  }
}

run(main);
