// The page as a screen reader finds it (Chromium's accessibility tree): the names and roles of the
// windows and controls, the title's way to start, the game's news in the unseen live region (the
// walk's end, each blow once with the result first, the serpent named), and Tab kept in the game.
'use strict';

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();
const chromium = s.BROWSER === 'chromium';

function nodes(tree, out = []) {
  if (!tree) return out;
  out.push(tree);
  for (const child of tree.children || []) nodes(child, out);
  return out;
}
const named = (all, role, name) => all.filter((n) => [role].flat().includes(n.role) && n.name === name);
const IMAGE = ['img', 'image'];  // Chromium's name for the role changed over its versions

describe('the page for a screen reader', { skip: !chromium && 'the accessibility tree is read in Chromium' }, () => {
  test('the title: one serpent, and the focus on background a screen reader can double-click', async () => {
    const page = await s.openPage(shared.browser.browser, shared.server.url);
    await s.waitForTitle(page);
    const all = nodes(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.deepEqual(all.filter((n) => /serpent/i.test(n.name || '')).map((n) => n.name), ['A sea serpent']);
    const place = await page.evaluate(() => {
      const e = document.activeElement;
      const box = e.getBoundingClientRect();
      return { name: e.getAttribute('aria-label'), x: box.x + box.width / 2, y: box.y + box.height / 2 };
    });
    assert.equal(place.name, 'Background');
    const [focused] = all.filter((n) => n.focused);
    assert.match(focused.description, /left-click command twice.+ Then the arrow keys walk and Space talks\.$/);
    // A screen reader's click lands in the middle of the focus: a double-click there starts.
    await page.mouse.click(place.x, place.y, { count: 2 });
    await s.waitFor(page, () => !document.getElementById('frmMain').hidden, null, 'the main window');
    await page.close();
  });

  test('names every window and control, and tells where the knight is', async () => {
    const page = await s.startedPage(shared);
    await s.nextFrame(page);
    let all = nodes(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.equal(named(all, 'dialog', 'Quillmoor').length, 1, 'the main window');
    const [map] = named(all, 'toolbar', 'Map');
    assert.ok(map, 'the map view');
    assert.ok(!map.description, 'the map is only named: its words come before the opening text');
    let told = await page.$$eval('#news p', (ps) => ps.map((p) => p.textContent));
    assert.match(told[0], /^Hurry the princess .+ Knight at column 10, row 9, facing down\. Above: .+\. Below: .+\.$/);
    assert.equal(named(all, 'textbox', 'Story log').length, 1, 'the log');
    const items = all.filter((n) => n.role === 'listitem').map((n) => n.name);
    assert.deepEqual(items, ['Steel Sword', ...Array(11).fill('empty inventory place')]);

    const player = new s.Player(page);
    await player.walkTo(11, 10);
    await s.waitFor(page, () => document.querySelector('#news').textContent.includes('Above: the guy in the robe.'),
                    null, 'the walk\'s end');
    told = await page.$$eval('#news p', (ps) => ps.map((p) => p.textContent));
    assert.ok(told.some((t) => /^(At column 11, row 10\. )?Above: the guy in the robe\. /.test(t)), told.join(' | '));
    assert.ok(await page.$eval('#news', (e) => e.getBoundingClientRect().width <= 1), 'the live region takes no room');
    await page.close();
  });

  test('tells the fight: who is fought, each change of health and the result, once each', async () => {
    const page = await s.startedPage(shared);
    await s.playToTheMonsterKnightsDefeat(page);
    await s.waitFor(page, () => !document.querySelector('#FrmMonster [data-name="YouWin"]').hidden, null, 'the result');
    const all = nodes(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.equal(named(all, 'dialog', 'Fight').length, 1, 'the fight window');
    // Its numbers are its description, read with its name as it comes up; the news says who attacks.
    assert.equal(named(all, 'dialog', 'Fight')[0].description, 'Monster health -10 Your health 76');
    assert.equal(named(all, IMAGE, 'Monster knight').length, 1);
    assert.equal(named(all, IMAGE, 'Knight').length, 1);
    const told = await page.$$eval('#news p', (ps) => ps.map((p) => p.textContent));
    // What one moment tells is one line: a screen reader may say only the last of two lines added at once.
    assert.ok(told.includes('Monster Knight : You\'ll never rescue the princess! The monster knight attacks!'), told.join(' | '));
    assert.ok(told.includes('YOU WIN. Monster health -10. Your health 76.'), told.join(' | '));
    assert.ok(told.some((t) => /^Monster health \d+\. Your health \d+\.$/.test(t)), told.join(' | '));
    assert.equal(told.filter((t) => t.startsWith('Monster Knight : You\'ll never rescue the princess!')).length, 1);
    told.forEach((t, i) => assert.notEqual(t, told[i - 1], `told twice in a row: ${t}`));
    // The log shows the game's text as before: nothing of the news is written into it.
    assert.ok(!(await page.evaluate(() => window.quillmoor.log.text())).includes('Knight at column'));
    // Tab goes round the fight window's controls and its close box, and never leaves the game.
    const stops = [];
    for (let i = 0; i < 8; ++i) {
      if (i >= 4) await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      if (i >= 4) await page.keyboard.up('Shift');
      stops.push(await page.evaluate(() => (document.activeElement.closest('#FrmMonster') ? '' : 'outside ') +
                                           (document.activeElement.dataset.name || document.activeElement.getAttribute('aria-label'))));
    }
    assert.deepEqual([...stops.slice(0, 4)].sort(), ['Close', 'Command1', 'Picture1', 'Picture2'], stops.join(' '));
    assert.deepEqual(stops.slice(4), [stops[2], stops[1], stops[0], stops[3]], stops.join(' '));
    // Closed from the keyboard, the fight window gives the keyboard back to the map view.
    while (await page.evaluate(() => document.activeElement.getAttribute('aria-label') !== 'Close')) await page.keyboard.press('Tab');
    await page.keyboard.press(' ');
    await s.waitFor(page, () => !document.getElementById('FrmMonster') && document.activeElement.id === 'picMain',
                    null, 'the fight window closed and the focus on the map');
    await page.close();
  });

  // The serpent in the open window, which still shows the first fight's "YOU WIN".
  test('a new fight in the open window takes the focus, says who attacks, and its result is told', async () => {
    const page = await s.startedPage(shared);
    const player = await s.playToTheMonsterKnightsDefeat(page);
    await s.waitFor(page, () => window.quillmoor.state().World[2][11] === 2, null, 'the monster knight gone');
    await player.clickView();
    await player.walkTo(5, 4);
    await s.waitFor(page, () => document.activeElement?.dataset.name === 'Picture1', null, 'the focus on the serpent');
    // The labels keep the first fight's numbers; a screen reader reading the window hears this one's.
    const numbers = await page.$$eval('#FrmMonster [role="note"]', (ns) => ns.map((n) => [n.textContent, n.getAttribute('aria-label')]));
    assert.deepEqual(numbers, [['-10', 'Monster health 150'], [' 76', 'Your health 76']]);
    const fightWindow = named(nodes(await page.accessibility.snapshot({ interestingOnly: false })), 'dialog', 'Fight');
    assert.equal(fightWindow[0].description, 'Monster health 150 Your health 76');
    for (let i = 0; i < 7; ++i) await player.click('Command1');
    const told = await page.$$eval('#news p', (ps) => ps.map((p) => p.textContent));
    // Who attacks, and the numbers only in the window's description: a screen reader would say them twice.
    assert.ok(told.some((t) => t.endsWith('The sea serpent attacks!')), told.join(' | '));
    assert.ok(!told.some((t) => t.includes('Monster health 150')), told.join(' | '));
    assert.equal(told.at(-1), 'YOU LOSE. Monster health 45. Your health -8.', 'without the spell the seventh blow loses');
    await page.close();
  });
});

// axe-core's rules over the whole page as each panel shows it: the title, the main window, the
// fight window over it, and the page once the game has ended.
describe('the page under axe', () => {
  const axeSource = require('axe-core').source;
  const violations = async (page) => {
    await page.evaluate(axeSource);
    const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
    return found;
  };
  test('finds nothing on any panel', async () => {
    const page = await s.openPage(shared.browser.browser, shared.server.url);
    await s.waitForTitle(page);
    assert.deepEqual(await violations(page), [], 'the title');
    await s.doubleClickTitle(page, 10, 100);
    await s.waitFor(page, () => document.getElementById('frmStart').hidden, null, 'the title to go');
    assert.deepEqual(await violations(page), [], 'the main window');
    await s.playToTheMonsterKnightsDefeat(page);
    assert.deepEqual(await violations(page), [], 'the fight window');
    await page.click('#picMain');
    await page.keyboard.press('Escape');
    await s.waitFor(page, () => !document.getElementById('ended').hidden, null, 'the end of the game');
    assert.deepEqual(await violations(page), [], 'the end page');
    assert.ok((await page.$eval('meta[name="description"]', (m) => m.content)).length > 50, 'a description');
    await page.close();
  });
});

