// Whole games in the browser, played with real key presses on the map view held across the page's
// real ticks and real clicks on the fight window: the winning game to the princess, and a game
// lost to the serpent after the fight window was moved and closed.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();

const inventory = (page, k) => page.$eval(`[data-name="Inv(${k})"]`, (e) => e.textContent);
const fightWindows = (page) => page.$$eval('#FrmMonster', (all) => all.length);

// With keys and clicks, and on a phone by touch alone.
const players = [['with keys and clicks', {}], ['by touch alone on a phone', { touch: true }]];
for (const [how, options] of players) {
  test(`the winning game, through the windows to the princess, ${how}`, async () => {
    const page = await s.startedPage(shared, 1, options);
    const player = await s.playToTheMonsterKnightsDefeat(page, options);
    assert.equal(await player.fightText('YouHP'), ' 76');
    assert.equal(await player.fightText('YouWin'), 'YOU WIN');

    await player.waitForFigure(s.TILE.Mystic);
    await player.clickView();
    await player.talkTo(s.TILE.Mystic, 'Mystic : Hey, your the knight!  You will need this to rescue the princess...It\'s a spell that, when used, will shoot rockets at your enemy.  But it can only be used once.');
    assert.equal(await inventory(page, 1), 'Magic Rocket Spell');

    await player.walkTo(5, 4);  // the serpent rises
    await s.waitFor(page, () => !document.querySelector('#FrmMonster [data-name="Spell"]').hidden, null, 'the spell button');
    assert.equal(await fightWindows(page), 1, 'the same fight window serves the second fight');
    assert.equal(await player.fightText('YouWin'), 'YOU WIN', 'the first fight\'s result stays over the numbers');
    assert.equal(await page.$eval('#FrmMonster .caption .title', (e) => e.textContent), 'Fight');
    const places = await s.layout(page, 'FrmMonster');
    const expected = {
      client: [0, 0, 153, 119], MonsterHP: [8, 0, 41, 17], YouHP: [104, 0, 41, 17], YouWin: [0, 0, 153, 17],
      Picture1: [8, 16, 36, 36], Picture2: [112, 16, 36, 36], Command1: [0, 56, 153, 25], Spell: [0, 88, 153, 25],
    };
    for (const [name, place] of Object.entries(expected)) assert.deepEqual(places[name], place, name);
    const knight = await s.canvasPixels(page, '#FrmMonster [data-name="Picture2"] canvas', [32, 32]);
    assert.equal(s.firstDifference(knight, s.tilePicture(37)), null, 'the knight\'s portrait');
    await player.click('Spell');
    for (let i = 0; i < 4; ++i) await player.click('Command1');
    assert.equal(await player.fightText('YouHP'), ' 16');
    assert.equal(await inventory(page, 1), '', 'the spell is used up');
    assert.equal(await player.fightText('Spell'), null);

    await player.waitForFigure(s.TILE.Princess);
    await player.clickView();
    await player.talkTo(s.TILE.Princess, 'Princess : Thank you brave soldier for saving my life, you shall be made a General for you service to the kingdom.');
    assert.ok(await page.$eval('#frmMain', (e) => !e.hidden), 'the game goes on after the rescue');
    assert.deepEqual(page.consoleErrors, []);
    await page.close();
  });
}

test('a fight lost to the serpent ends the game; a closed fight window comes back as new', async () => {
  const page = await s.startedPage(shared);
  const player = await s.playToTheMonsterKnightsDefeat(page);
  assert.equal(await player.fightText('YouWin'), 'YOU WIN');

  // The player drags the fight window by its caption, then closes it.
  const caption = await (await page.$('#FrmMonster .caption .title')).boundingBox();
  const before = await page.$eval('#FrmMonster', (e) => [e.offsetLeft, e.offsetTop]);
  await page.mouse.move(caption.x + 10, caption.y + 5);
  await page.mouse.down();
  await page.mouse.move(caption.x + 60, caption.y + 45, { steps: 5 });
  await page.mouse.up();
  assert.deepEqual(await page.$eval('#FrmMonster', (e) => [e.offsetLeft, e.offsetTop]), [before[0] + 50, before[1] + 40]);
  await page.click('#FrmMonster .caption .close');
  assert.equal(await fightWindows(page), 0);

  await player.waitForFigure(s.TILE.Mystic);  // the monster knight's defeat has changed the room
  await player.clickView();
  await player.walkTo(5, 4);  // without the spell
  await s.waitFor(page, () => document.activeElement?.dataset.name === 'Picture1', null, 'the fight window again');
  assert.equal(await fightWindows(page), 1);
  assert.deepEqual([await player.fightText('MonsterHP'), await player.fightText('YouHP'),
    await player.fightText('YouWin'), await player.fightText('Spell')], ['', '', null, null],
  'the new window has its controls as new');
  const portrait = await s.canvasPixels(page, '#FrmMonster [data-name="Picture1"] canvas');
  assert.equal(s.firstDifference(portrait, s.tilePicture(52)), null, 'the serpent\'s portrait');

  for (let i = 0; i < 7; ++i) await player.click('Command1');
  assert.equal(await player.fightText('YouWin'), 'YOU LOSE');
  await s.waitFor(page, () => !document.getElementById('ended').hidden, null, 'the end of the game');
  assert.equal(await page.$eval('#endedText', (e) => e.textContent), 'The game has ended.');
  assert.ok(await page.$eval('#desk', (e) => e.hidden), 'the windows are gone');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});
