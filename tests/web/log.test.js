// The story log at length: it shows one running paragraph however it is kept, it keeps its newest
// 1 MiB and drops the oldest whole lines past a quarter more, a message costs the same at 1 KB of
// log as at 1 MiB, and a long game leans on the locked door without the page's nodes piling up.
'use strict';

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();
const DOOR = 'Narrator : This door is locked. You need a key.';
const MiB = 1 << 20;

// Appends the door's message until the log holds `size` characters, in the page, as the game would.
const fill = (page, size) => page.evaluate((size, message) => {
  const log = window.quillmoor.log;
  while (log.length < size) log.append(message);
  return log.length;
}, size, DOOR);

// The log's box as a player sees it, scrolled to `place` of its height, against the same text in a
// box of the same kind holding it as one paragraph, put over it.
async function againstOneParagraph(page, place) {
  const clip = await page.$eval('#txtMain', (box, place) => {
    // A fraction of the log's height, or the end of one of its stretches in the middle of the view.
    const stretch = (k) => box.querySelectorAll(':scope > div > div')[k].getBoundingClientRect();
    const end = (k) => stretch(k).bottom - stretch(0).top;
    box.scrollTop = typeof place === 'number' ? place * (box.scrollHeight - box.clientHeight) : end(place.stretch) - box.clientHeight / 2;
    box.style.caretColor = 'transparent';  // the caret is no part of the text
    const r = box.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }, place);
  const ours = await s.screenArea(page, clip);
  await page.$eval('#txtMain', (box) => {
    const plain = box.cloneNode(false);
    plain.id = 'plainLog';
    plain.removeAttribute('contenteditable');
    plain.style.zIndex = '5';
    plain.textContent = window.quillmoor.log.text();
    box.after(plain);
    // The same styles as the log's own box.
    for (const name of ['padding', 'border', 'background', 'font', 'white-space', 'overflow-wrap', 'overflow-x', 'overflow-y']) {
      plain.style.setProperty(name, getComputedStyle(box).getPropertyValue(name));
    }
    plain.scrollTop = box.scrollTop;
  });
  const plain = await s.screenArea(page, clip);
  await page.$eval('#plainLog', (e) => e.remove());
  return ours.data.equals(plain.data) ? null : 'the log differs from the one paragraph';
}

// The same, once the browser has drawn what it has laid out: a box just typed into may be drawn a
// frame later (Firefox), so the comparison is taken again, for a few seconds at most, until the
// two agree; a log that really wraps otherwise still differs at the end.
async function settledAgainstOneParagraph(page, place) {
  const until = Date.now() + 5000;
  for (;;) {
    const differs = await againstOneParagraph(page, place);
    if (!differs || Date.now() > until) return differs;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }
}

describe('the story log', () => {
  test('shows the lines of one paragraph, after appends and after typing into it', async () => {
    const page = await s.startedPage(shared);
    // Messages, a word longer than the box, a line break of the player's, more messages.
    await page.evaluate((message) => {
      const log = window.quillmoor.log;
      for (let k = 0; k < 300; ++k) log.append(message);
      log.append(`${'x'.repeat(300)} y\nz `);
      for (let k = 0; k < 300; ++k) log.append(message);
    }, DOOR);
    assert.ok(await page.$eval('#txtMain', (b) => b.querySelectorAll(':scope > div > div').length) > 10, 'the log is kept in stretches');
    for (const place of [0, 0.37, 0.5, 1]) assert.equal(await settledAgainstOneParagraph(page, place), null, `at ${place}`);

    // Typing in the middle of a stretch near a cut, and deleting: the lines after it wrap as one
    // paragraph would wrap them.
    const before = await page.evaluate(() => window.quillmoor.log.text());
    const [x, y] = await page.$eval('#txtMain', (box) => {
      box.scrollTop = 0;
      const r = box.querySelectorAll(':scope > div > div')[1].getBoundingClientRect();
      return [r.left + 30, r.top + 3];
    });
    await page.mouse.click(x, y);
    await page.keyboard.type('Words of the player that push the lines on. ');
    for (let k = 0; k < 3; ++k) await page.keyboard.press('Backspace');
    // Letters taken off the end of a stretch's last line: the next words come up onto it.
    await page.evaluate(() => {
      const text = document.getElementById('txtMain').querySelectorAll(':scope > div > div')[2].firstChild;
      document.getSelection().setBaseAndExtent(text, text.length, text, text.length);
    });
    for (let k = 0; k < 30; ++k) await page.keyboard.press('Backspace');
    const after = await page.evaluate(() => window.quillmoor.log.text());
    assert.equal(after.length, before.length + 41 - 30);
    for (const place of [{ stretch: 1 }, { stretch: 2 }]) assert.equal(await settledAgainstOneParagraph(page, place), null, 'after typing');
    await page.close();
  });

  test('copies the selected text as one running text', async () => {
    const page = await s.startedPage(shared);
    await fill(page, 5000);
    const copied = await page.evaluate(() => {
      const stretches = document.getElementById('txtMain').querySelectorAll(':scope > div > div');
      const range = document.createRange();
      range.setStart(stretches[0].firstChild, 5);
      range.setEnd(stretches[2].firstChild, 7);
      document.getSelection().removeAllRanges();
      document.getSelection().addRange(range);
      return { text: window.quillmoor.log.selectedText(), log: window.quillmoor.log.text(), first: stretches[0].textContent.length, second: stretches[1].textContent.length };
    });
    assert.equal(copied.text, copied.log.slice(5, copied.first + copied.second + 7));
    assert.ok(!copied.text.includes('\n'));
    await page.close();
  });

  test('keeps its newest 1 MiB, drops the oldest whole lines past a quarter more, and keeps the view', async () => {
    const page = await s.startedPage(shared);
    const opening = await page.evaluate(() => window.quillmoor.log.text());
    await fill(page, MiB + (MiB >> 2) - DOOR.length);
    const held = await page.evaluate(() => window.quillmoor.log.text());
    assert.ok(held.startsWith(opening), 'nothing is dropped before a quarter more is held');
    // The player reads in the middle of the log while the next messages come.
    const view = () => page.$eval('#txtMain', (box) => {
      const stretches = box.querySelectorAll(':scope > div > div');
      const middle = box.querySelector('[data-probe]') || stretches[Math.floor(stretches.length * 0.7)];
      middle.dataset.probe = '';
      return [middle.textContent, middle.getBoundingClientRect().top - box.getBoundingClientRect().top];
    });
    await page.$eval('#txtMain', (box) => { box.scrollTop = box.scrollHeight * 0.6; });
    const before = await view();
    for (let k = 0; k < 4; ++k) await page.evaluate((m) => window.quillmoor.log.append(m), DOOR);
    const kept = await page.evaluate(() => window.quillmoor.log.text());
    assert.ok(kept.length >= MiB && kept.length < MiB + 4096, `${kept.length} characters held`);
    const all = held + DOOR.repeat(4);
    assert.equal(kept, all.slice(all.length - kept.length), 'the newest text is kept');
    assert.equal(all[all.length - kept.length - 1], ' ', 'the log was cut where a shown line began');
    assert.deepEqual(await view(), before, 'the lines on show stay where they were');
    await page.close();
  });

  // The time of a message appended and shown, at 1 KB of log and at 1 MiB, in turns: Chromium's
  // own count of the main thread's task time over messages each put in its own frame, or in
  // Firefox, which has no such count, the time of appends with their layout. A log laid out
  // whole on each message took hundreds of times longer at 1 MiB; the bound here is loose, for a
  // busy machine (what is left grows with the number of stretches the box holds, not with their
  // letters).
  test('a message at 1 MiB of log costs about what one costs at 1 KB', async () => {
    const page = await s.startedPage(shared);
    const session = s.BROWSER === 'chromium' ? await page.createCDPSession() : null;
    if (session) await session.send('Performance.enable');
    const taskTime = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const messages = (count) => page.evaluate((count, message) => new Promise((resolve) => {
      const log = window.quillmoor.log;
      const box = document.getElementById('txtMain');
      let left = count;
      const next = () => {
        if (left-- === 0) {
          requestAnimationFrame(resolve);
          return;
        }
        log.append(message);
        void box.scrollHeight;  // laid out now
        requestAnimationFrame(next);
      };
      requestAnimationFrame(next);
    }), count, DOOR);
    const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
    // Firefox's clock is too coarse for one message: 200 in a row, each laid out.
    const inARow = () => page.evaluate((message) => {
      const log = window.quillmoor.log;
      const box = document.getElementById('txtMain');
      const start = performance.now();
      for (let k = 0; k < 200; ++k) {
        log.append(message);
        void box.scrollHeight;
      }
      return performance.now() - start;
    }, DOOR);
    const cost = async () => {
      if (!session) return inARow();
      const before = await taskTime();
      await messages(41);
      return (await taskTime()) - before;
    };
    const small = [];
    const large = [];
    for (let round = 0; round < 3; ++round) {
      await page.evaluate(() => window.quillmoor.log.set('x '.repeat(512)));
      small.push(await cost());
      await page.evaluate(() => window.quillmoor.log.set(''));
      await fill(page, MiB);
      large.push(await cost());
    }
    const ratio = median(large) / median(small);
    assert.ok(ratio < 5, `a message at 1 MiB costs ${ratio.toFixed(2)} times one at 1 KB (${large} against ${small})`);
    await page.close();
  });

  // Leaning on the locked door, each tick puts the door's message in the log. With the log's bound
  // made small, so that a short run goes past it, the page's nodes (those not yet collected among
  // them, as Chromium counts them) stay as many as they were.
  test('leaning on the locked door and walking, the page\'s nodes stay as many', async () => {
    const page = await s.startedPage(shared);
    const session = s.BROWSER === 'chromium' ? await page.createCDPSession() : null;
    const nodes = async () => {
      if (!session) return page.evaluate(() => document.createTreeWalker(document).nextNode() && [...document.querySelectorAll('*')].reduce((n, e) => n + e.childNodes.length, 1));
      await session.send('HeapProfiler.collectGarbage');
      return (await session.send('Memory.getDOMCounters')).nodes;
    };
    await page.evaluate(() => window.quillmoor.log.keepAtLeast(4096));
    const player = new s.Player(page);
    const door = s.reachableFromBelow(await player.state(), s.TILE.Door);
    // Leaning, then steps to and fro (each step tells the screen reader where he is: the first
    // round fills the live region's lines, so both rounds end with as many).
    const lean = async () => {
      await player.walkTo(door[0], door[1] + 1);
      await player.hold(s.KEY.Up, { ticks: 40 });
      for (let k = 0; k < 8; ++k) {
        await player.walkTo(door[0], door[1] + 3);
        await player.walkTo(door[0], door[1] + 1);
      }
      await player.hold(s.KEY.Up, { ticks: 40 });
    };
    await lean();
    assert.equal(await page.$eval('#news', (n) => n.childElementCount), 20, 'the live region holds its lines');
    const early = await nodes();
    await lean();
    const late = await nodes();
    const log = await player.log();
    assert.ok(log.endsWith(DOOR.repeat(50)) && log.length < 4096 + 2048, `${log.length} characters`);
    assert.ok(late <= early + 4, `${early} nodes after one round, ${late} after two`);
    await page.close();
  });
});

