// The page as a screen reader finds it (Chromium's accessibility tree): the names and roles of the
// windows and controls, the map view's description following the knight, and the game's news in
// the unseen live region, each told once.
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
  test('names every window and control, and the map follows the knight', async () => {
    const page = await s.startedPage(shared);
    await s.nextFrame(page);
    let all = nodes(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.equal(named(all, 'dialog', 'Quillmoor').length, 1, 'the main window');
    const [map] = named(all, 'application', 'Map');
    assert.ok(map, 'the map view');
    assert.match(map.description, /^Knight at column 10, row 9, facing down\. Above: .+\. Left: .+\. Right: .+\. Below: .+\.$/);
    assert.equal(named(all, 'textbox', 'Story log').length, 1, 'the log');
    const items = all.filter((n) => n.role === 'listitem').map((n) => n.name);
    assert.deepEqual(items, ['Steel Sword', ...Array(11).fill('empty inventory place')]);

    const player = new s.Player(page);
    await player.walkTo(11, 10);
    all = nodes(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.match(named(all, 'application', 'Map')[0].description,
                 /^Knight at column 11, row 10, facing right\. Above: the guy in the robe\. /);
    const told = await page.$$eval('#news p', (ps) => ps.map((p) => p.textContent));
    assert.ok(told.some((t) => t.startsWith('Knight at column 11, row 10')), told.join(' | '));
    assert.ok(await page.$eval('#news', (e) => e.getBoundingClientRect().width <= 1), 'the live region takes no room');
    await page.close();
  });

  test('tells the fight: who is fought, each change of health and the result, once each', async () => {
    const page = await s.startedPage(shared);
    await s.playToTheMonsterKnightsDefeat(page);
    await s.waitFor(page, () => !document.querySelector('#FrmMonster [data-name="YouWin"]').hidden, null, 'the result');
    const all = nodes(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.equal(named(all, 'dialog', 'Fight').length, 1, 'the fight window');
    assert.equal(named(all, IMAGE, 'Monster knight').length, 1);
    assert.equal(named(all, IMAGE, 'Knight').length, 1);
    const told = await page.$$eval('#news p', (ps) => ps.map((p) => p.textContent));
    assert.ok(told.includes('YOU WIN'), told.join(' | '));
    assert.ok(told.some((t) => /^Monster health \d+\. Your health \d+\.$/.test(t)), told.join(' | '));
    assert.equal(told.filter((t) => t === 'Monster Knight : You\'ll never rescue the princess!').length, 1);
    told.forEach((t, i) => assert.notEqual(t, told[i - 1], `told twice in a row: ${t}`));
    // The log shows the game's text as before: nothing of the news is written into it.
    assert.ok(!(await page.evaluate(() => window.quillmoor.log.text())).includes('Knight at column'));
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

