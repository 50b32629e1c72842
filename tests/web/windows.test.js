// The title and main windows in the browser: where every control sits, what the title's pictures
// show, which double-clicks start the game, the main window as it opens, how the game ends at once,
// and how much the page weighs and how soon its title is painted.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const visible = (page, id) => page.$eval(`#${id}`, (e) => !e.hidden && e.getClientRects().length > 0);

// Milliseconds from the navigation to the browser's first paint with content, once the title
// is up. Nothing of the page has content before the title, so that paint is the title's; the page
// marks when it has put the title up, and the paint must come after that mark.
async function titlePainted(page) {
  await s.waitForTitle(page);
  await s.waitFor(page, () => performance.getEntriesByName('first-contentful-paint').length > 0, null, 'the first paint');
  const [mark, paint] = await page.evaluate(() => [performance.getEntriesByName('quillmoor:title')[0]?.startTime,
    performance.getEntriesByName('first-contentful-paint')[0].startTime]);
  assert.ok(mark !== undefined && paint >= mark, `the first paint at ${paint} ms came before the title (${mark} ms)`);
  return paint;
}

describe('the title window', () => {
  test('has its controls at their places, its pictures from the tile set, and is painted in time', async () => {
    // Painted within 1 s of the navigation. A busy machine may hold one load up, so the page
    // has up to three loads to show it can.
    const times = [];
    let page;
    for (let load = 0; load < 3 && !(times.length && Math.min(...times) < 1000); ++load) {
      await page?.close();
      page = await s.openPage(shared.browser.browser, shared.server.url);
      times.push(await titlePainted(page));
    }
    console.log(`title painted ${times.map((t) => t.toFixed(0)).join(', ')} ms after navigation`);
    assert.ok(Math.min(...times) < 1000, `title painted after ${times} ms`);

    assert.equal(await text(page, '#frmStart .caption .title'), 'Quillmoor');
    const places = await s.layout(page, 'frmStart');
    const expected = {
      client: [0, 0, 405, 399],
      Label1: [0, 0, 401, 81], Label2: [192, 168, 209, 33], Image1: [32, 128, 73, 72],
      Image2: [112, 272, 32, 32], Label4: [144, 240, 57, 17], Label5: [280, 376, 121, 17],
    };
    const serpent = [[[20, 52], [17, 18], [9, 18], [3, 18], [4, 18], [5, 18], [12, 18]],
      [[19, 51], [16, 48], [10, 18], [1, 49], [0, 50], [2, 48], [13, 18]]];
    serpent.forEach((row, r) => row.forEach(([control], c) => {
      expected[`Monster(${control})`] = [176 + 32 * c, 264 + 32 * r, 32, 32];
    }));
    for (const [name, place] of Object.entries(expected)) assert.deepEqual(places[name], place, name);

    const captions = { Label1: 'Quillmoor', Label4: 'Help Me!', Label5: 'New Years 2001' };
    for (const [name, caption] of Object.entries(captions)) {
      assert.equal(await text(page, `#frmStart [data-name="${name}"]`), caption);
    }
    const fonts = await page.$eval('#frmStart [data-name="Label1"]', (e) => getComputedStyle(e).font);
    assert.match(fonts, /700 64px "Times New Roman"/);

    // Each piece of the serpent and the princess are their tile pictures, pixel for pixel.
    const pieces = [['Image2', 30], ...serpent.flat().map(([control, tile]) => [`Monster(${control})`, tile])];
    for (const [name, tile] of pieces) {
      const shown = await s.canvasPixels(page, `#frmStart [data-name="${name}"]`);
      assert.equal(s.firstDifference(shown, s.tilePicture(tile)), null, name);
    }
    // The knight is the title picture stretched from 32 x 32 by whole pixels: its corners keep
    // the grass and no colour appears that the picture does not have.
    const knight = s.readBmp(path.join(s.ASSETS, 'title-knight.bmp'));
    const colours = new Set();
    for (let p = 0; p < 32 * 32; ++p) colours.add(knight.rgb.readUIntBE(p * 3, 3));
    const stretched = await s.canvasPixels(page, '#frmStart [data-name="Image1"]');
    for (let p = 0; p < 73 * 72; ++p) {
      assert.ok(colours.has(stretched.rgb.readUIntBE(p * 3, 3)), `Image1 pixel ${p % 73}, ${Math.floor(p / 73)}`);
    }
    await page.close();
  });

  test('starts the game on a double-click on its background or a bubble line, on nothing else', async () => {
    const page = await s.openPage(shared.browser.browser, shared.server.url);
    await s.waitForTitle(page);
    const nothing = [
      ['the title', 200, 40], ['the credit line', 300, 190], ['the knight', 60, 160],
      ['the princess', 128, 288], ['"Help Me!"', 172, 250], ['"New Years 2001"', 340, 384],
      ['the serpent\'s head', 190, 280], ['the serpent\'s water', 260, 280],
    ];
    for (const [what, x, y] of nothing) {
      // The double-click handled to its end: its event dispatched, then every promise it
      // started settled by the next task.
      const handled = page.evaluate(() => new Promise((resolve) => {
        window.addEventListener('dblclick', () => setTimeout(resolve, 0), { once: true });
      }));
      await s.doubleClickTitle(page, x, y);
      await handled;
      assert.ok(await visible(page, 'frmStart'), `after a double-click on ${what}`);
      assert.ok(!(await visible(page, 'frmMain')), `a double-click on ${what} started the game`);
    }
    // The bubble's top side runs over "Help Me!" and still counts as background.
    await s.doubleClickTitle(page, 170, 240);
    await s.waitFor(page, () => document.getElementById('frmStart').hidden, null, 'the title to go');
    assert.ok(await visible(page, 'frmMain'));
    await page.close();
  });
});

// The desktop's faces where the system has them, else their metric twins, else the twins the page
// ships: all three give every text the same width, so each fits its label as on the desktop.
test('writes in the desktop\'s faces or their metric twins, which it also ships', async () => {
  const page = await s.openPage(shared.browser.browser, shared.server.url);
  await s.waitForTitle(page);
  const found = await page.evaluate(async () => {
    const family = (selector) => getComputedStyle(document.querySelector(selector)).fontFamily;
    const shipped = [];
    for (const font of ['400 11px "Quillmoor Sans"', '700 11px "Quillmoor Sans"', '700 64px "Quillmoor Serif"']) {
      shipped.push((await document.fonts.load(font, 'Help Me!')).length);
    }
    const context = document.createElement('canvas').getContext('2d');
    const width = (font, text) => {
      context.font = font;
      return context.measureText(text).width;
    };
    const texts = [['400 11px', 'Sans', 'Use Steel Sword'], ['700 11px', 'Sans', 'New Years 2001'],
      ['700 64px', 'Serif', 'Quillmoor']];
    const label = document.querySelector('[data-name="Label4"]');
    const range = document.createRange();
    range.selectNodeContents(label);
    return {
      sans: family('body'), serif: family('[data-name="Label1"]'), shipped,
      twins: texts.map(([font, kind, text]) => [width(`${font} "Liberation ${kind}"`, text), width(`${font} "Quillmoor ${kind}"`, text)]),
      helpMe: range.getBoundingClientRect().width, helpMeTwin: width('700 11px "Liberation Sans"', 'Help Me!'),
      face: getComputedStyle(document.querySelector('#frmStart .client')).backgroundColor,
    };
  });
  assert.equal(found.sans, '"MS Sans Serif", Arial, "Liberation Sans", "Quillmoor Sans", sans-serif');
  assert.equal(found.serif, '"Times New Roman", "Liberation Serif", "Quillmoor Serif", serif');
  assert.deepEqual(found.shipped, [1, 1, 1], 'the shipped faces load');
  for (const [twin, shipped] of found.twins) assert.ok(Math.abs(twin - shipped) < 0.01, `${shipped} against ${twin}`);
  assert.ok(Math.abs(found.helpMe - found.helpMeTwin) < 0.01 && found.helpMe <= 57, `"Help Me!" is ${found.helpMe} px wide`);
  assert.equal(found.face, 'rgb(239, 239, 239)', 'the desktop\'s grey');
  await page.close();
});

describe('the main window', () => {
  test('opens with its controls in place, the opening text, the sword and the focus on the map view', async () => {
    const page = await s.startedPage(shared);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'picMain');
    assert.equal(await text(page, '#frmMain .caption .title'), 'Quillmoor');

    const places = await s.layout(page, 'frmMain');
    const expected = {
      client: [0, 0, 559, 501], picMain: [0, 8, 553, 265], txtMain: [0, 280, 425, 217],
      Frame1: [432, 280, 121, 217],
    };
    for (let k = 0; k < 12; ++k) expected[`Inv(${k})`] = [8, 16 + 16 * k, 105, 17];
    for (const [name, place] of Object.entries(expected)) assert.deepEqual(places[name], place, name);
    // The view's canvas holds its two-pixel border and the drawing area inside, pixel for pixel.
    assert.deepEqual(await page.$eval('#picMain', (c) => [c.width, c.height, c.clientWidth, c.clientHeight]),
      [553, 265, 553, 265]);

    const log = await page.$eval('#txtMain', (t) => ({ value: window.quillmoor.log.text(), wrap: getComputedStyle(t).whiteSpace,
      scroll: getComputedStyle(t).overflowY, editable: t.isContentEditable }));
    assert.deepEqual(log, {
      value: 'Hurry the princess has been captured by evil monster people.  You, our bravest knight, have been selected to rescue the princess.',
      wrap: 'pre-wrap', scroll: 'scroll', editable: true,
    });
    assert.equal(await text(page, '#frmMain [data-name="Inv(0)"]'), 'Steel Sword');
    for (let k = 1; k < 12; ++k) assert.equal(await text(page, `#frmMain [data-name="Inv(${k})"]`), '');

    // The log is next in the focus order, and the window's close box takes no focus.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'txtMain');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'picMain');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    // Shift+Tab goes round the window: the keyboard never leaves the game for the page.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'txtMain',
      'the focus goes round the window');
    await page.click('#picMain');

    // Typing into the log stays there and the next append comes after it; the game's keys only
    // act on the map view, so the arrows typed there move nobody.
    await page.click('#txtMain');
    await page.keyboard.press('End');
    await page.keyboard.type(' Me.');
    await page.keyboard.press('ArrowLeft');
    await s.ticksPass(page, 3);
    assert.deepEqual(await page.evaluate(() => [window.quillmoor.state().PlayerX, window.quillmoor.state().Facing]),
      [10, 3]);
    assert.ok((await page.evaluate(() => window.quillmoor.log.text())).endsWith('princess. Me.'));
    await page.close();
  });

  test('lets go of a held key when the map view loses the focus, and takes no repeat for a press', async () => {
    const page = await s.startedPage(shared);
    const x = () => page.evaluate(() => window.quillmoor.state().PlayerX);
    await page.keyboard.down('ArrowLeft');
    await s.waitFor(page, () => window.quillmoor.state().PlayerX <= 8, null, 'the knight to walk left');
    // The release happens over the log, so the map view never hears of it.
    await page.click('#txtMain');
    const stopped = await x();
    await s.ticksPass(page, 5);
    assert.equal(await x(), stopped, 'the knight walked on after the view had lost the focus');
    // Back on the view with the key still down, only its repeats arrive: they are no press.
    await page.click('#picMain');
    await page.keyboard.down('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'picMain');
    await s.ticksPass(page, 5);
    assert.equal(await x(), stopped, 'a repeat of the held key walked the knight');
    await page.keyboard.up('ArrowLeft');
    await page.close();
  });

  const ends = [
    ['Escape on the map view', (page) => page.keyboard.press('Escape')],
    ['the main window\'s close box', (page) => page.click('#frmMain .caption .close')],
    ['the title\'s close box before the game', (page) => page.click('#frmStart .caption .close'), false],
  ];
  for (const [how, act, start = true] of ends) {
    test(`ends at once on ${how}`, async () => {
      const page = await s.openPage(shared.browser.browser, shared.server.url);
      await s.waitForTitle(page);
      if (start) {
        await s.doubleClickTitle(page, 10, 100);
        await s.waitFor(page, () => document.getElementById('frmStart').hidden, null, 'the title to go');
      }
      await act(page);
      assert.ok(await visible(page, 'ended'));
      assert.equal(await text(page, '#endedText'), 'The game has ended.');
      assert.ok(!(await visible(page, 'desk')), 'the windows are gone');
      assert.equal(await s.ticksDuring(page, 5), 0, 'no tick runs after the end');
      assert.deepEqual(page.consoleErrors, []);
      // Play again: the page comes anew with its title, and a double-click starts a new game.
      assert.equal(await page.evaluate(() => document.activeElement.id), 'playAgain');
      await Promise.all([page.waitForNavigation(), page.click('#playAgain')]);
      await s.waitForTitle(page);
      assert.ok(!(await visible(page, 'ended')));
      await s.doubleClickTitle(page, 10, 100);
      await s.waitFor(page, () => window.quillmoor.state()?.PlayerX === 10, null, 'a new game');
      await page.close();
    });
  }
});

test('the page, its script, the program and the pictures weigh under 500 KB together', () => {
  let total = 0;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else total += fs.statSync(file).size;
    }
  };
  walk(s.SITE);
  console.log(`the served folder holds ${total} bytes`);
  assert.ok(total < 500 * 1000, `${total} bytes`);
});
