'use strict';
// A whole winning game in the page, in Firefox ESR with Orca running, by hand: page_by_ear.sh
// --whole runs it inside its X server and D-Bus session, and then runs it again with --heard on
// Orca's log. Firefox is driven over WebDriver BiDi only to read the game's state and the live
// region; it is shown on the X server, and every key goes through the X server (xdotool), so that
// Orca hears and handles the keys as a player's. The player finds his way from the game's state
// (the desktop's by_ear.py follows the news instead) and waits at each moment as long as Orca needs
// to say what the page told it, reckoned from the live region's lines.
// Usage: page_game.js URL | page_game.js --heard ORCA_LOG
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const CHARS_PER_SECOND = 14.7;  // Orca's default rate, as espeak-ng speaks it
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args);

// Orca's speech as a listener hears it (as by_ear.py reckons it): each utterance waits for the
// one before; at every interruption (each key press among them) Orca stops speaking and drops
// what is queued. Gives [text, spoken at, starts, ends, heard whole] for each utterance.
function heard(log) {
  const events = [];
  for (const line of fs.readFileSync(log, 'utf8').split('\n')) {
    const m = /^(\d+):(\d+):(\d+\.\d+) - (?:SPEECH OUTPUT: '(.*)'\s*\{|(DEFAULT: Interrupting presentation))/.exec(line);
    if (!m) continue;
    const t = Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]);
    events.push([t, m[5] ? null : m[4]]);
  }
  const said = [];
  let busyUntil = 0;
  for (const [t, text] of events) {
    if (text === null) {
      for (const r of said) {
        if (r[3] > t) {
          r[4] = false;
          r[3] = Math.max(r[2], t);
        }
      }
      busyUntil = t;
      continue;
    }
    const start = Math.max(t, busyUntil);
    said.push([text, t, start, start + text.length / CHARS_PER_SECOND, true]);
    busyUntil = start + text.length / CHARS_PER_SECOND;
  }
  return said;
}

function checkHeard(log) {
  const said = heard(log);
  const find = (prefix) => said.filter((r) => r[0].startsWith(prefix));
  const problems = [];
  // A moment's news is one line of the live region: who attacks follows the figure's words or
  // the step onto the shore.
  for (const words of ['Hurry the princess', 'The monster knight attacks!', 'The sea serpent attacks!']) {
    const lines = said.filter((r) => r[0].includes(words));
    if (!lines.length || !lines.every((r) => r[4])) problems.push(`not heard whole: ${words}`);
  }
  // At each fight's start the numbers once, with the window, and who attacks, all heard whole,
  // before the first key in the window.
  const dialogs = find('Fight dialog');
  const starts = [['The monster knight attacks!', 'Monster health 50 Your health 100'], ['The sea serpent attacks!', 'Monster health 150 Your health 76']];
  if (dialogs.length !== starts.length) problems.push(`the fight window was read ${dialogs.length} times`);
  const clock = (t) => `${String(Math.floor(t / 3600)).padStart(2, '0')}:${String(Math.floor((t % 3600) / 60)).padStart(2, '0')}:${(t % 60).toFixed(2).padStart(5, '0')}`;
  dialogs.slice(0, starts.length).forEach((dialog, n) => {
    const [attack, numbers] = starts[n];
    const i = said.indexOf(dialog);
    let j = said.findIndex((r, k) => k > i && ['tab', 'space'].includes(r[0].trim()));
    if (j < 0) j = said.length;
    const start = said.slice(i, j);
    const health = start.filter((r) => r[0].includes('health'));
    if (health.length !== 1 || !health[0][0].includes(numbers) || start.filter((r) => r[0].includes(attack)).length !== 1 ||
        !start.every((r) => r[4])) {
      problems.push(`a fight's start was heard as ${JSON.stringify(start.map((r) => [r[0], r[4]]))}`);
    }
    console.log(`${attack} ${start.map((r) => `${clock(r[1])} '${r[0]}'`).join(' / ')}`);
  });
  const wins = find('YOU WIN.');
  if (wins.length !== 2 || !wins.every((r) => r[4])) problems.push(`the wins were heard as ${JSON.stringify(wins)}`);
  const ends = find('At column');
  const slash = said.filter((r) => r[0].startsWith('slash'));
  const opening = find('Hurry the princess')[0];
  const range = (xs) => (xs.length ? `${Math.min(...xs).toFixed(2)}-${Math.max(...xs).toFixed(2)} s` : 'none');
  console.log(`heard: ${said.length} utterances; the opening text began ${opening && slash.length ? (opening[2] - slash.at(-1)[1]).toFixed(2) : '?'} s ` +
              `after the second click; each win began ${range(wins.map((r) => r[2] - r[1]))} after it was told; ` +
              `${ends.length} walk ends began ${range(ends.map((r) => r[2] - r[1]))} after, ` +
              `${ends.filter((r) => !r[4]).length} of them cut off`);
  // In the browser a held Space's repeats reach the screen reader, and each stops its speech.
  const lines = said.filter((r) => /^(Bridge Operator|Mystic|Princess) : /.test(r[0]));
  console.log(`the figures' lines heard whole: ${lines.filter((r) => r[4]).length} of ${lines.length}` +
              `${lines.some((r) => !r[4]) ? ` (cut off: ${lines.filter((r) => !r[4]).map((r) => r[0].slice(0, 30)).join(', ')})` : ''}`);
  for (const p of problems) console.error(`FAIL: ${p}`);
  return problems.length === 0;
}

async function play(url) {
  const web = path.join(__dirname, '..', 'web');
  const puppeteer = require(path.join(web, 'node_modules', 'puppeteer-core'));
  const s = require(path.join(web, 'support.js'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-orca-'));
  // Started with the page as its first tab, as a player opens it: the page, not the address
  // bar, has the keyboard.
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: false, userDataDir: profile,
    defaultViewport: null, extraPrefsFirefox: { 'accessibility.force_disabled': 0 }, args: [url],
  });
  let told = [];  // [seconds, text] of each line of the live region, as the page last gave them
  const t0 = Date.now();
  const since = (mark) => told.slice(mark).map(([, text]) => text);
  try {
    let page = null;
    for (let i = 0; i < 300 && !page; ++i) {
      page = (await browser.pages()).find((p) => p.url().startsWith(url)) || null;
      if (!page) await sleep(100);
    }
    if (!page) throw new Error('the page did not open');
    await s.waitForTitle(page);
    // Nothing is told before the start, and the live region is there from the page's start.
    await page.evaluate(() => {
      window.quillmoorTold = [];
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of r.addedNodes) window.quillmoorTold.push([performance.now() / 1000, n.textContent]);
        }
      }).observe(document.getElementById('news'), { childList: true });
    });
    const update = async () => { told = await page.evaluate(() => window.quillmoorTold.slice()); };
    const markNow = async () => { await update(); return told.length; };
    const state = () => page.evaluate(() => window.quillmoor.state());
    const wait = async (what, until, seconds = 15) => {
      const end = Date.now() + seconds * 1000;
      for (;;) {
        await update();
        const found = await until();
        if (found) return found;
        if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what}; told: ${since(0).join(' | ')}`);
        await sleep(20);
      }
    };
    // A player waits until Orca has said the news, and the window they came with.
    const listen = (texts) => sleep((texts.reduce((n, t) => n + t.length + 20, 0) / CHARS_PER_SECOND + 3) * 1000);
    const NAMES = { 37: 'Left', 38: 'Up', 39: 'Right', 40: 'Down' };
    const DELTA = { 37: [-1, 0], 38: [0, -1], 39: [1, 0], 40: [0, 1] };

    // Firefox on a fresh profile, and Orca reading the title; then Orca's left-click twice.
    await sleep(15000);
    xdotool('key', '--delay', '150', 'KP_Divide', 'KP_Divide');
    await wait('the game to start', () => page.evaluate(() => document.getElementById('frmStart').hidden), 30);
    const opening = await wait('the opening text', () => since(0).filter((t) => t.startsWith('Hurry the princess')));
    await listen(opening);

    // Held until he stands `squares` further on (or a fight takes the keys), then let go; the
    // square he stopped on is told after the release.
    const holdRun = async (code, squares) => {
      const m = await state();
      const goal = [m.PlayerX + DELTA[code][0] * squares, m.PlayerY + DELTA[code][1] * squares];
      const mark = await markNow();
      xdotool('keydown', NAMES[code]);
      try {
        await wait(`the knight at ${goal}`, async () => {
          const now = await state();
          return now.PlayerX === goal[0] && now.PlayerY === goal[1];
        });
      } finally {
        xdotool('keyup', NAMES[code]);
      }
      await wait('the end of the walk told', () => since(mark).some((t) => /^(At column|Above:|Second room)|The sea serpent attacks!/.test(t)), 5)
        .catch(() => console.error(`no end told for a run of ${squares} ${NAMES[code]}: ${since(mark).join(' | ')}`));
      if (squares > 1) await listen(since(mark));
      else await sleep(300);
    };
    const walkTo = async (x, y) => {
      for (let attempt = 0; attempt < 6; ++attempt) {
        const m = await state();
        if (m.PlayerX === x && m.PlayerY === y) return;
        const keys = s.walkRoute(m, x, y);
        if (!keys) throw new Error(`no way from (${m.PlayerX}, ${m.PlayerY}) to (${x}, ${y})`);
        const [run] = s.straightRuns(keys);
        await holdRun(run.key, run.squares);
      }
      const m = await state();
      if (m.PlayerX !== x || m.PlayerY !== y) throw new Error(`walked to (${m.PlayerX}, ${m.PlayerY}), not (${x}, ${y})`);
    };
    const below = async (code) => {
      const at = s.reachableFromBelow(await state(), code);
      if (!at) throw new Error(`no figure ${code} reachable`);
      return [at[0], at[1] + 1];
    };
    const faceUp = async () => {
      const mark = await markNow();
      xdotool('keydown', 'Up');
      await wait('a refused step up', () => since(mark).some((t) => t.startsWith('Blocked: ')));
      xdotool('keyup', 'Up');
      await sleep(300);
    };
    const talk = async (line, hold = 0.3) => {
      const mark = await markNow();
      xdotool('keydown', 'space');
      await wait('the figure\'s line', () => since(mark).some((t) => t.startsWith(line)));
      await sleep(hold * 1000);
      xdotool('keyup', 'space');
      await sleep(300);
      await update();
      const lines = since(mark).filter((t) => t.startsWith(line));
      if (lines.length !== 1) throw new Error(`one talk told ${since(mark).join(' | ')}`);
      await listen(since(mark));
    };
    const press = async (keys, expect) => {
      const mark = await markNow();
      xdotool('key', '--delay', '100', ...keys);
      await wait(expect, () => since(mark).length > 0);
      await sleep(400);
      await update();
      if (!since(mark)[0].startsWith(expect)) throw new Error(`the blow was told as ${since(mark).join(' | ')}, not ${expect} first`);
      await listen(since(mark));
    };
    const fight = async (who, mark, spell) => {
      const attack = await wait('who attacks', () => since(mark).find((t) => t.includes(`The ${who} attacks!`)));
      if (!attack.endsWith(`The ${who} attacks!`)) throw new Error(`a fight's start told ${attack}: its numbers are the window's to say`);
      await wait('the focus in the fight window', () => page.evaluate(() => document.activeElement?.closest('#FrmMonster') !== null));
      // The numbers as a screen reader reads them with the window: its description, the labels' names.
      let [monster, yours] = await page.evaluate(() => ['fightMonsterHP', 'fightYouHP']
        .map((id) => Number(document.getElementById(id).getAttribute('aria-label').match(/-?\d+$/)[0])));
      // He waits for the window as Orca reads it too, its numbers and the portrait, not the news alone.
      await listen([...since(mark), `Fight dialog Monster health ${monster} Your health ${yours}`, `${who} image.`]);
      const bite = who === 'monster knight' ? 6 : 12;
      if (spell) {
        monster -= 90;
        yours -= bite;
        await press(['Tab', 'Tab', 'Tab', 'space'], `Monster health ${monster}. Your health ${yours}.`);
      } else {
        xdotool('key', '--delay', '100', 'Tab', 'Tab');
      }
      for (let i = 0; i < 4; ++i) {
        monster -= 15;
        yours -= bite;
        await press(['space'], `${i === 3 ? 'YOU WIN. ' : ''}Monster health ${monster}. Your health ${yours}.`);
      }
      // From the sword, Tab reaches the close box; the map view takes the keys back.
      xdotool('key', '--delay', '150', 'Tab', 'space');
      await wait('the map view with the focus', () => page.evaluate(() => document.activeElement?.id === 'picMain'));
      await sleep(1000);
    };
    const figureWaits = (code) => wait(`figure ${code} reachable`, async () => s.reachableFromBelow(await state(), code));

    // A press as short as a key press can be: a step, a turn, a refusal or nothing, but a word.
    let mark = await markNow();
    xdotool('key', '--delay', '0', 'Right');
    await wait('a word after a short press', () => since(mark).length > 0);
    await listen(since(mark));
    await walkTo(...(await below(s.TILE.BridgeOperator)));
    await faceUp();
    await talk('Bridge Operator : You want across the bridge?');
    await talk('Bridge Operator : You want across the bridge?');
    await walkTo(2, 4);
    if (!since(0).some((t) => t.startsWith('You take the key.'))) throw new Error('taking the key was not told');
    await walkTo(...(await below(s.TILE.Door)));
    mark = await markNow();
    xdotool('keydown', 'Up');
    await wait('the second room', () => since(mark).some((t) => t.startsWith('Second room. Knight at column 19')));
    xdotool('keyup', 'Up');
    await listen(since(mark));
    if ((await state()).InRoom2 !== -1) throw new Error('not in the second room');
    await walkTo(...(await below(s.TILE.MonsterKnight)));
    await faceUp();
    mark = await markNow();
    xdotool('keydown', 'space');
    await wait('the monster knight\'s words', () => since(mark).some((t) => t.startsWith('Monster Knight : ')));
    xdotool('keyup', 'space');
    await fight('monster knight', mark, false);
    await figureWaits(s.TILE.Mystic);
    await walkTo(...(await below(s.TILE.Mystic)));
    await faceUp();
    mark = await markNow();
    await talk('Mystic : Hey, your the knight!', 1.0);
    if (!since(mark).some((t) => t.includes('New in the inventory: Magic Rocket Spell'))) throw new Error(`the gift: ${since(mark).join(' | ')}`);
    mark = await markNow();
    await walkTo(5, 4);
    await fight('sea serpent', mark, true);
    await figureWaits(s.TILE.Princess);
    await walkTo(...(await below(s.TILE.Princess)));
    await faceUp();
    await talk('Princess : Thank you brave soldier');
    await update();
    const twice = told.filter(([t, text], i) => i > 0 && text === told[i - 1][1] && t - told[i - 1][0] < 1 && !text.startsWith('Bridge Operator'));
    if (twice.length) throw new Error(`told twice in a row: ${twice.map(([, t]) => t).join(' | ')}`);
    console.log(`ok: a whole game in the page with Orca, ${told.length} news in ${((Date.now() - t0) / 1000).toFixed(0)} s`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

if (process.argv[2] === '--heard') {
  process.exit(checkHeard(process.argv[3]) ? 0 : 1);
} else {
  play(process.argv[2]).catch((error) => {
    console.error(`FAIL: ${error.message}`);
    process.exit(1);
  });
}
