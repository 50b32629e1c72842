// A first room the game cannot read, in the browser: the double-click brings up the main window,
// the game's own reader refuses the room, its message goes to the console and into a modal box
// over both windows, and once the player has read it the game has ended.
'use strict';

const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const s = require('./support');

let browser;
before(async () => { browser = await s.launch(); });
after(async () => { await browser?.close(); });

const cases = [
  ['is cut short after three lines', Buffer.from('1.1.1\n2.2.2\n3.3.3\n'), 'has only 3 lines'],
  ['holds a number outside the 16-bit range', Buffer.from('1.99999.1\n'), 'has the number "99999" at line 1, field 2'],
  ['holds a NUL byte', Buffer.from('2.2\0.2\n'), 'is not plain text'],
  ['is not on the server', null,
    'cannot be opened (No such file or directory); put it beside index.html on the web server and reload the page.'],
];

for (const [what, room, reason] of cases) {
  test(`a Room1.dat that ${what} ends the game with the reader's message`, async () => {
    const server = await s.serve({ '/Room1.dat': room });
    const page = await s.openPage(browser.browser, server.url);
    await s.waitForTitle(page);
    await s.doubleClickTitle(page, 10, 100);
    await s.waitFor(page, () => document.getElementById('fatal').open, null, 'the error box');

    const box = await page.$eval('#fatal', (d) => ({
      message: d.querySelector('#fatalMessage').textContent,
      modal: d.matches(':modal'),
      windows: ['frmStart', 'frmMain'].map((id) => !document.getElementById(id).hidden),
    }));
    // The room is named as the server has it, and the way out is a reload.
    assert.ok(box.message.startsWith(`The world file Room1.dat ${reason}`), box.message);
    assert.ok(!box.message.includes('/quillmoor') && !box.message.includes('program'), box.message);
    assert.ok(box.modal, 'the box is modal');
    assert.deepEqual(box.windows, [true, true], 'both windows are on the page behind the box');
    assert.ok(page.consoleErrors.includes(box.message), `the console has ${page.consoleErrors}`);

    // While the box is up nothing of the game runs: no tick, and the map view was never drawn.
    assert.equal(await s.ticksDuring(page, 5), 0);

    await page.click('#fatal button');
    await s.waitFor(page, () => !document.getElementById('ended').hidden, null, 'the end of the game');
    assert.equal(await page.$eval('#endedText', (e) => e.textContent), 'The game has ended.');
    assert.ok(await page.$eval('#desk', (e) => e.hidden), 'the windows are gone');
    await page.close();
    await server.close();
  });
}
