// The player's own rooms in the browser: a pair made with quillmoor-map import, chosen with the
// file button, dropped on the title or carried in a link that quillmoor-map link printed, is
// played to the first frame the desktop shows for it; the share button's link plays the same
// rooms again; a bad pair in each way gets the room error box.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { after, before, test } = require('node:test');
const s = require('./support');

const TOOL = process.env.QUILLMOOR_MAP || path.join(s.ROOT, 'build', 'quillmoor-map');
const shared = s.withBrowser();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-rooms-'));
const pair = path.join(work, 'pair');
after(() => fs.rmSync(work, { recursive: true, force: true }));

const tool = (...args) => execFileSync(TOOL, args, { encoding: 'utf8' });

// The shipped rooms carried to Tiled and back by the room tool, square (5, 9) of the first room,
// in the first frame's view, turned from grass to water.
before(() => {
  fs.mkdirSync(pair);
  const lines = fs.readFileSync(path.join(s.ASSETS, 'Room1.dat'), 'latin1').split('\n');
  const fields = lines[8].split('.');
  fields[4] = '18';
  lines[8] = fields.join('.');
  fs.writeFileSync(path.join(work, 'Room1.dat'), lines.join('\n'));
  for (const [room, source] of [['Room1', path.join(work, 'Room1.dat')], ['Room2', path.join(s.ASSETS, 'Room2.dat')]]) {
    tool('export', source, path.join(work, `${room}.tmx`));
    tool('import', path.join(work, `${room}.tmx`), path.join(pair, `${room}.dat`));
  }
});

const packed = (bytes) => zlib.deflateRawSync(bytes).toString('base64url');
const packPair = (first, second) => packed(Buffer.concat([Buffer.from(`${first.length}:`), first, second]));

// Starts the game on the page and gives its first frame, and the frame the desktop draws for
// `room1` (the room's codes composed with the pictures by hand).
async function playFirstFrame(page, room1) {
  await s.keepFirstFrame(page);
  await s.doubleClickTitle(page, 10, 100);
  const shown = await s.shownFirstFrame(page);
  return { shown, expected: s.firstFrame(await s.viewBackground(page), room1) };
}

const roomsNote = (page) => page.$eval('#roomsNote', (e) => e.textContent);

async function errorBox(page) {
  await s.waitFor(page, () => document.getElementById('fatal').open, null, 'the error box');
  return page.$eval('#fatalMessage', (e) => e.textContent);
}

const FILES = [path.join(pair, 'Room2.dat'), path.join(pair, 'Room1.dat')];  // in any order

const ways = {
  'chosen with the file button': async (page, files) => {
    await (await page.$('#roomFiles')).uploadFile(...files);
  },
  'dropped on the title': async (page, files) => {
    const named = files.map((f) => [path.basename(f), fs.readFileSync(f, 'latin1')]);
    await page.evaluate((named) => {
      const data = new DataTransfer();
      for (const [name, text] of named) data.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], name));
      const target = document.querySelector('#frmStart .client');
      target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
      target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    }, named);
  },
};

for (const [way, give] of Object.entries(ways)) {
  test(`an imported pair ${way} plays to the first frame of its own first room`, async () => {
    const page = await s.openPage(shared.browser.browser, shared.server.url);
    await s.waitForTitle(page);
    await give(page, FILES);
    await s.waitFor(page, () => document.getElementById('roomsNote').textContent.startsWith('Your rooms'), null, 'the rooms taken');
    assert.match(await roomsNote(page), /Room1\.dat as Room1\.dat, Room2\.dat as Room2\.dat/);
    const { shown, expected } = await playFirstFrame(page, path.join(pair, 'Room1.dat'));
    assert.equal(s.firstDifference(shown, expected), null);
    assert.notEqual(s.firstDifference(shown, s.firstFrame(await s.viewBackground(page))), null, 'not the shipped room');
    assert.deepEqual(page.consoleErrors, []);
    await page.close();
  });
}

test('a bad first room chosen gets the reader\'s error box; one file is no pair', async () => {
  const page = await s.openPage(shared.browser.browser, shared.server.url);
  await s.waitForTitle(page);
  const input = await page.$('#roomFiles');
  await input.uploadFile(FILES[0]);
  await s.waitFor(page, () => document.getElementById('roomsNote').textContent.startsWith('Choose two'), null, 'the note');
  const short = path.join(work, 'short', 'Room1.dat');
  fs.mkdirSync(path.dirname(short), { recursive: true });
  fs.writeFileSync(short, '1.1.1\r\n2.2.2\r\n3.3.3\r\n');
  await input.uploadFile(short, FILES[0]);
  await s.waitFor(page, () => document.getElementById('roomsNote').textContent.startsWith('Your rooms'), null, 'the rooms taken');
  await s.doubleClickTitle(page, 10, 100);
  assert.equal(await errorBox(page), 'The world file Room1.dat has only 3 lines, but a room needs 15; add the missing rows of tile codes.');
  await page.close();
});

test('the link of quillmoor-map link plays the pair, and the share button\'s link plays it again', async () => {
  const link = tool('link', pair).trim();
  assert.match(link, /^index\.html#rooms=[A-Za-z0-9_-]+$/);
  // The shipped pair fits a short address.
  const shipped = tool('link', s.ASSETS, '--page', shared.server.url).trim();
  assert.ok(shipped.length < 1024, `${shipped.length} characters`);
  assert.ok(shipped.startsWith(`${shared.server.url}#rooms=`), shipped);

  let page = await s.openPage(shared.browser.browser, new URL(link, shared.server.url).href);
  await s.waitForTitle(page);
  await s.waitFor(page, () => document.getElementById('roomsNote').textContent.startsWith('The rooms of the link'), null, 'the link read');
  let { shown, expected } = await playFirstFrame(page, path.join(pair, 'Room1.dat'));
  assert.equal(s.firstDifference(shown, expected), null);
  await page.click('#share');
  await s.waitFor(page, () => !document.getElementById('shareLink').hidden, null, 'the link shown');
  const shared2 = await page.$eval('#shareLink', (e) => e.value);
  assert.ok(shared2.startsWith(`${new URL('index.html', shared.server.url).href}#rooms=`), shared2);
  assert.match(await roomsNote(page), /^The link to these rooms \(\d+ characters\)/);
  assert.deepEqual(page.consoleErrors, []);
  await page.close();

  page = await s.openPage(shared.browser.browser, shared2);
  await s.waitForTitle(page);
  ({ shown, expected } = await playFirstFrame(page, path.join(pair, 'Room1.dat')));
  assert.equal(s.firstDifference(shown, expected), null);
  await page.close();
});

test('the share button on the shipped rooms makes a link to them', async () => {
  const page = await s.openPage(shared.browser.browser, shared.server.url);
  await s.waitForTitle(page);
  await page.click('#share');
  await s.waitFor(page, () => !document.getElementById('shareLink').hidden, null, 'the link shown');
  const link = await page.$eval('#shareLink', (e) => e.value);
  const rooms = Buffer.from(new URL(link).hash.slice('#rooms='.length), 'base64url');
  const first = fs.readFileSync(path.join(s.ASSETS, 'Room1.dat'));
  const second = fs.readFileSync(path.join(s.ASSETS, 'Room2.dat'));
  assert.deepEqual(zlib.inflateRawSync(rooms), Buffer.concat([Buffer.from(`${first.length}:`), first, second]));
  await page.close();
});

const room2 = fs.readFileSync(path.join(s.ASSETS, 'Room2.dat'));
const badLinks = [
  ['is no base64url text', '!!!', 'it is not base64url text'],
  ['is empty', '', 'it is not base64url text'],
  ['is not deflated', Buffer.from('plain words, not deflated').toString('base64url'), 'its rooms are not deflated data'],
  ['is cut short', packPair(room2, room2).slice(0, 40), 'its rooms are not deflated data'],
  ['holds no length', packed(Buffer.from('1.1.1')), 'it does not hold two room files'],
  ['holds a first room longer than it', packed(Buffer.from('99999:1.1')), 'its first room is cut short'],
  ['unpacks to far more than two rooms', packed(Buffer.alloc(20 << 20, 48)), 'it unpacks to more than two rooms can hold'],
];

for (const [what, fragment, why] of badLinks) {
  test(`a link whose rooms ${what} gets the error box, not a crash`, async () => {
    const page = await s.openPage(shared.browser.browser, `${shared.server.url}#rooms=${fragment}`);
    assert.equal(await errorBox(page), `The rooms in this page's link cannot be read: ${why}; ask for the link again, ` +
                 'or make it anew with quillmoor-map link or the Share button.');
    await page.click('#fatal button');
    await s.waitFor(page, () => !document.getElementById('ended').hidden, null, 'the end of the game');
    await page.close();
  });
}

test('a link whose first room the reader refuses gets the reader\'s error box at the start', async () => {
  const page = await s.openPage(shared.browser.browser, `${shared.server.url}#rooms=${packPair(Buffer.from('1.99999\r\n'), room2)}`);
  await s.waitForTitle(page);
  await s.doubleClickTitle(page, 10, 100);
  assert.equal(await errorBox(page), 'The world file Room1.dat has the number "99999" at line 1, field 2, outside the range ' +
               '-32768 to 32767; write a tile code from 0 to 56 there.');
  await page.close();
});
