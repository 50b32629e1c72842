// What the page benchmarks share: the keys held for lengths of time measured here (so that nothing
// of the measuring runs in the page: a benchmark may do that, a test waits for ticks), and the
// game they measure: the knight walking to and fro along row 9 of the first room, where the view
// scrolls, then leaning on the locked door with the log at 1 KB and at 1 MiB.
'use strict';

const TICKS = 40;
const DOOR = 'Narrator : This door is locked. You need a key.';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function holdFor(page, key, ms) {
  await page.keyboard.down(key);
  await pause(ms);
  await page.keyboard.up(key);
}

// Plays the rounds on a started page, each inside `measure(what, work)`: 'walk', 'door at 1 KB'
// and 'door at 1 MiB', TICKS ticks each.
async function walkThenLeanOnTheDoor(s, page, measure) {
  const player = new s.Player(page);
  await player.walkTo(4, 9);
  await measure('walk', async () => {
    for (let k = 0; k < TICKS / 8; ++k) {
      await holdFor(page, 'ArrowRight', 400);
      await holdFor(page, 'ArrowLeft', 400);
    }
  });
  const door = s.reachableFromBelow(await player.state(), s.TILE.Door);
  await player.walkTo(door[0], door[1] + 1);
  await page.evaluate(() => window.quillmoor.log.set('x '.repeat(512)));
  await measure('door at 1 KB', () => holdFor(page, 'ArrowUp', TICKS * 100));
  await page.evaluate((m) => {
    const log = window.quillmoor.log;
    while (log.length < (1 << 20)) log.append(m);
  }, DOOR);
  await measure('door at 1 MiB', () => holdFor(page, 'ArrowUp', TICKS * 100));
}

// The middle of the values (of the two middle ones, their mean).
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Runs a benchmark's main, ending the process with a failure it throws.
function run(main) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { TICKS, DOOR, pause, holdFor, median, walkThenLeanOnTheDoor, run };
