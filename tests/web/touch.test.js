// The on-screen controls of a touch screen: shown below the panels once the game runs, each
// named for assistive technology, a finger down a key's press and lifted its release, with no
// repeat while it stays down; none on a desktop with a mouse and keyboard.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();
// Only Chromium pretends to be a phone (a touch screen from the start, and a page shown whole);
// Firefox takes touches on a desktop's window.
const phoneOnly = { skip: s.BROWSER !== 'chromium' && 'only Chromium pretends to be a phone' };

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test('on a phone the controls lie below the panels, named Left, Right, Up, Down, Talk and Quit', phoneOnly, async () => {
  const page = await s.startedPage(shared, 1, { touch: true });
  const tree = await page.accessibility.snapshot({ root: await page.$('#controls') });
  const buttons = [];
  const walk = (node) => {
    if (node.role === 'button') buttons.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  walk(tree);
  assert.deepEqual(buttons.sort(), ['Down', 'Left', 'Quit', 'Right', 'Talk', 'Up']);

  const controls = await (await page.$('#controls')).boundingBox();
  const main = await (await page.$('#frmMain')).boundingBox();
  assert.ok(!overlap(controls, main), `the controls ${JSON.stringify(controls)} cover the main window ${JSON.stringify(main)}`);
  // The page is shown whole on the phone's screen, the controls and the main window in full.
  const [width, height] = await page.evaluate(() => [visualViewport.width, visualViewport.height]);
  for (const [what, box] of [['the controls', controls], ['the main window', main]]) {
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
      `${what} ${JSON.stringify(box)} lie outside the screen's ${width} x ${height}`);
  }
  // The panels are as on the desktop.
  const places = await s.layout(page, 'frmMain');
  assert.deepEqual([places.client, places.picMain, places.txtMain], [[0, 0, 559, 501], [0, 8, 553, 265], [0, 280, 425, 217]]);
  await page.close();
});

test('a finger held on an arrow walks until it is lifted; held, it is one press; Quit ends the game', async () => {
  const page = await s.startedPage(shared, 1, { touch: true });
  const x = async () => (await page.evaluate(() => window.quillmoor.state())).PlayerX;
  const button = async (name) => {
    const box = await (await page.$(`#controls [aria-label="${name}"]`)).boundingBox();
    return [box.x + box.width / 2, box.y + box.height / 2];
  };
  const start = await x();
  const finger = await page.touchscreen.touchStart(...(await button('Left')));
  await s.waitFor(page, (from) => window.quillmoor.state().PlayerX <= from - 2, start, 'the knight to walk left');
  await finger.end();
  const stopped = await x();
  await s.ticksPass(page, 4);
  assert.equal(await x(), stopped, 'the knight walked on after the finger was lifted');

  // The page hears each press once, however long the finger stays.
  await page.evaluate(() => {
    window.__presses = 0;
    document.querySelector('#controls [aria-label="Right"]').addEventListener('pointerdown', () => ++window.__presses);
  });
  const held = await page.touchscreen.touchStart(...(await button('Right')));
  await s.waitFor(page, (from) => window.quillmoor.state().PlayerX >= from + 1, stopped, 'the knight to walk right');
  await held.end();
  assert.equal(await page.evaluate(() => window.__presses), 1);

  const quit = await (await page.$$('#controls .actions button'))[1].boundingBox();
  await page.touchscreen.tap(quit.x + quit.width / 2, quit.y + quit.height / 2);
  await s.waitFor(page, () => !document.getElementById('ended').hidden, null, 'the end of the game');
  assert.ok(await page.$eval('#controls', (e) => e.hidden), 'the controls go with the windows');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('with a mouse and a keyboard there are no on-screen controls', async () => {
  const page = await s.startedPage(shared);
  assert.ok(await page.$eval('#controls', (e) => e.hidden && e.getClientRects().length === 0));
  await page.close();
});
