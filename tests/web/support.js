// What the browser tests share: the built page served on a free loopback port, Debian's Chromium
// started headless over the DevTools protocol, the BMP files and rooms read here in Node, the map
// view composed by hand from them, and a player who finds his way as the desktop's window test does.
'use strict';

const fs = require('node:fs');
const zlib = require('node:zlib');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, before } = require('node:test');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const SITE = process.env.QUILLMOOR_WEB_SITE || path.join(ROOT, 'build-web', 'www');
const ASSETS = path.join(ROOT, 'assets');
// The browser the tests drive: Debian's Chromium over the DevTools protocol, or Debian's Firefox
// ESR over WebDriver BiDi.
const BROWSER = process.env.QUILLMOOR_BROWSER || 'chromium';
const EXECUTABLES = {
  chromium: process.env.QUILLMOOR_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.QUILLMOOR_FIREFOX || '/usr/bin/firefox-esr',
};

// Far longer than any one step of the game needs, even on a busy machine.
const PATIENCE_MS = 15000;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
  '.dat': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the built page, on `port` or any free one. `overrides` maps a path such as '/Room1.dat'
// to the bytes to send instead, or to null for a file the server does not have; it is read at
// each request, so a test may change it while the server runs.
async function serve(overrides = {}, port = 0) {
  const server = http.createServer((request, response) => {
    const url = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const name = url === '/' ? '/index.html' : url;
    let body = null;
    let modified = null;
    if (Object.hasOwn(overrides, name)) {
      body = overrides[name];
    } else {
      const file = path.join(SITE, path.normalize(name));
      if (file.startsWith(SITE) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        body = fs.readFileSync(file);
        modified = new Date(Math.floor(fs.statSync(file).mtimeMs / 1000) * 1000);
      }
    }
    if (body === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    // A file of the folder says when it changed and is not sent again to a browser that has it,
    // as a plain static server (python3 -m http.server) does.
    const headers = { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' };
    if (modified) {
      headers['Last-Modified'] = modified.toUTCString();
      const since = Date.parse(request.headers['if-modified-since'] || '');
      if (since >= modified.getTime()) {
        response.writeHead(304, headers);
        response.end();
        return;
      }
    }
    response.writeHead(200, headers);
    sent += body.length;
    response.end(body);
  });
  let sent = 0;
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    // The bytes of the files sent so far.
    sent: () => sent,
    close: () => new Promise((r) => {
      server.close(r);
      server.closeAllConnections();
    }),
  };
}

// The browser, headless, with a fresh empty profile that is removed afterwards.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `quillmoor-${BROWSER}-`));
  let browser;
  if (BROWSER === 'firefox') {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: EXECUTABLES.firefox, headless: true, userDataDir: profile,
      defaultViewport: null,
      // Pictures as they are, with no colour management, as in Chromium.
      extraPrefsFirefox: { 'gfx.color_management.mode': 0, 'dom.serviceWorkers.testing.enabled': true },
    });
  } else {
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--mute-audio', `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: EXECUTABLES.chromium, ignoreDefaultArgs: true, args, pipe: true, defaultViewport: null,
    });
  }
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The served page and one browser for the tests of a file, started before them and stopped after.
function withBrowser(overrides = {}) {
  const shared = {};
  before(async () => {
    shared.server = await serve(overrides);
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// A phone held upright: a touch screen and no keyboard or mouse.
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A page at `scale` device pixels per CSS pixel (or on `viewport`), with the console's errors
// collected.
async function openPage(browser, url, scale = 1, viewport = null) {
  const page = await browser.newPage();
  await page.setViewport(viewport || { width: 1024, height: 768, deviceScaleFactor: scale });
  page.consoleErrors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => page.consoleErrors.push(String(e)));
  await page.goto(url);
  return page;
}

// ---- pictures and rooms, read here ------------------------------------------------------------

// A 32 x 32 uncompressed 24-bit BMP as RGB bytes, top row first.
function readBmp(file) {
  const b = fs.readFileSync(file);
  if (b.toString('latin1', 0, 2) !== 'BM' || b.readUInt16LE(28) !== 24 || b.readUInt32LE(30) !== 0) {
    throw new Error(`${file} is not an uncompressed 24-bit BMP`);
  }
  const width = b.readInt32LE(18);
  const height = b.readInt32LE(22);
  const offset = b.readUInt32LE(10);
  const stride = Math.ceil((width * 3) / 4) * 4;
  const rows = Math.abs(height);
  const rgb = Buffer.alloc(width * rows * 3);
  for (let y = 0; y < rows; ++y) {
    const source = offset + (height > 0 ? rows - 1 - y : y) * stride;
    for (let x = 0; x < width; ++x) {
      rgb[(y * width + x) * 3] = b[source + x * 3 + 2];
      rgb[(y * width + x) * 3 + 1] = b[source + x * 3 + 1];
      rgb[(y * width + x) * 3 + 2] = b[source + x * 3];
    }
  }
  return { width, height: rows, rgb };
}

const tilePicture = (k) => readBmp(path.join(ASSETS, 'tiles', `${String(k).padStart(2, '0')}.bmp`));

// A room's first 15 lines, 20 codes each, as World[column][row] with column 0 and row 0 at 0. The
// shipped rooms hold plain codes, so plain reading serves here.
// `name` is a file of assets/ or a full path.
function readRoom(name) {
  const world = Array.from({ length: 21 }, () => new Array(16).fill(0));
  const lines = fs.readFileSync(path.resolve(ASSETS, name), 'latin1').split(/\r?\n/);
  for (let r = 1; r <= 15; ++r) {
    const fields = lines[r - 1].split('.');
    for (let c = 1; c <= 20; ++c) world[c][r] = Number.parseInt(fields[c - 1], 10) || 0;
  }
  return world;
}

// The map view's drawing area after a redraw, built pixel by pixel as RGB: the tiles copied, the
// knight's mask ANDed and his sprite ORed channel by channel, clipped to the area. Without a
// `world` it is the background alone.
function composeByHand({ world, scrollX, scrollY, knightX, knightY, sprite, mask, background }) {
  const W = 549;
  const H = 261;
  const out = Buffer.alloc(W * H * 3);
  for (let p = 0; p < W * H; ++p) out.set(background, p * 3);
  if (!world) return { width: W, height: H, rgb: out };
  for (let i = 0; i < 8; ++i) {
    for (let j = 0; j < 17; ++j) {
      const tile = tilePicture(world[j + 1 + scrollX][i + 1 + scrollY]);
      for (let y = 0; y < 32; ++y) {
        for (let x = 0; x < 32; ++x) {
          for (let c = 0; c < 3; ++c) out[((32 * i + y) * W + 32 * j + x) * 3 + c] = tile.rgb[(y * 32 + x) * 3 + c];
        }
      }
    }
  }
  const m = tilePicture(mask);
  const s = tilePicture(sprite);
  for (let y = 0; y < 32; ++y) {
    for (let x = 0; x < 32; ++x) {
      const X = knightX + x;
      const Y = knightY + y;
      if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
      for (let c = 0; c < 3; ++c) {
        const o = (Y * W + X) * 3 + c;
        out[o] = (out[o] & m.rgb[(y * 32 + x) * 3 + c]) | s.rgb[(y * 32 + x) * 3 + c];
      }
    }
  }
  return { width: W, height: H, rgb: out };
}

// The knight facing down at column 10, row 9 of the first room (the shipped one unless named),
// seen from column 3, row 7: his front view through its mask at pixel (224, 64), the 5-pixel
// strips right and below untouched.
function firstFrame(background, room1 = 'Room1.dat') {
  return composeByHand({
    world: readRoom(room1), scrollX: 2, scrollY: 6, knightX: 224, knightY: 64,
    sprite: 40, mask: 56, background,
  });
}

// Makes the page keep the map view's drawing area as the first movement tick leaves it, read
// before anything else can run; `shownFirstFrame` gives it once the game has started.
async function keepFirstFrame(page) {
  await page.evaluate(() => {
    window.__firstFrame = new Promise((resolve) => {
      quillmoorTicks.addEventListener('tick', function first(e) {
        if (e.detail !== 'movement') return;
        quillmoorTicks.removeEventListener('tick', first);
        const c = document.getElementById('picMain');
        resolve({ width: 549, height: 261, data: Array.from(c.getContext('2d').getImageData(2, 2, 549, 261).data) });
      });
    });
  });
}

async function shownFirstFrame(page) {
  const { width, height, data } = await page.evaluate(() => window.__firstFrame);
  const shown = { width, height, rgb: Buffer.alloc(width * height * 3) };
  for (let p = 0; p < width * height; ++p) shown.rgb.set(data.slice(p * 4, p * 4 + 3), p * 3);
  return shown;
}

// The map view's background colour as the page sets it, [r, g, b].
function viewBackground(page) {
  return page.$eval('#picMain', (c) => getComputedStyle(c).backgroundColor.match(/\d+/g).slice(0, 3).map(Number));
}

// An 8-bit RGB or RGBA PNG (as browsers' screenshots are) as { width, height, data: RGBA bytes }.
function decodePng(png) {
  let width = 0;
  let height = 0;
  let channels = 0;
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('not an 8-bit RGB(A) PNG without interlace');
    } else if (type === 'IDAT') {
      chunks.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const from = y * (stride + 1) + 1;
    const at = y * stride;
    const up = (i) => (y > 0 ? rows[at - stride + i] : 0);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[at + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = up(i);
      else if (filter === 3) predicted = (a + up(i)) >> 1;
      else if (filter === 4) {
        const b = up(i);
        const c = i >= channels ? up(i - channels) : 0;
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[at + i] = (raw[from + i] + predicted) & 0xff;
    }
  }
  const data = Buffer.alloc(width * height * 4, 255);
  for (let p = 0; p < width * height; ++p) rows.copy(data, p * 4, p * channels, p * channels + Math.min(channels, 3));
  return { width, height, data };
}

// What the screen shows of `clip` (CSS pixels of the viewport), as RGBA rows of device pixels.
async function screenArea(page, clip) {
  return decodePng(Buffer.from(await page.screenshot({ clip, type: 'png' })));
}

// The pixels of a canvas on the page, as RGB; with `size` ([width, height] of its picture), one
// device pixel of each block the picture's pixels are shown as on a screen of several to one.
async function canvasPixels(page, selector, size = null) {
  const { width, height, data } = await page.$eval(selector, (canvas, size) => {
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const [w, h] = size || [image.width, image.height];
    const out = [];
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const p = (Math.floor((y * image.height) / h) * image.width + Math.floor((x * image.width) / w)) * 4;
        out.push(image.data[p], image.data[p + 1], image.data[p + 2]);
      }
    }
    return { width: w, height: h, data: out };
  }, size);
  return { width, height, rgb: Buffer.from(data) };
}

// The first pixel where two pictures differ, or null.
function firstDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${a.width} x ${a.height} against ${b.width} x ${b.height}`;
  for (let p = 0; p < a.width * a.height; ++p) {
    const pa = [...a.rgb.subarray(p * 3, p * 3 + 3)];
    const pb = [...b.rgb.subarray(p * 3, p * 3 + 3)];
    if (pa.some((v, c) => v !== pb[c])) return `pixel (${p % a.width}, ${Math.floor(p / a.width)}): ${pa} against ${pb}`;
  }
  return null;
}

// The map view's drawing area inside its border, as RGB (at one device pixel to one).
async function viewArea(page) {
  const all = await canvasPixels(page, '#picMain');
  const rgb = Buffer.alloc(549 * 261 * 3);
  for (let y = 0; y < 261; ++y) all.rgb.copy(rgb, y * 549 * 3, ((y + 2) * all.width + 2) * 3, ((y + 2) * all.width + 551) * 3);
  return { width: 549, height: 261, rgb };
}

// Left, top, width and height of every named control of `panel`, relative to its client area.
function layout(page, panel) {
  return page.$eval(`#${panel}`, (window) => {
    const client = window.querySelector('.client').getBoundingClientRect();
    const places = { client: [0, 0, client.width, client.height] };
    for (const control of window.querySelectorAll('.client [data-name]')) {
      const r = control.getBoundingClientRect();
      const parent = control.parentElement.closest('[data-name]');
      const origin = parent && parent.dataset.name !== window.dataset.name ? parent.getBoundingClientRect() : client;
      places[control.dataset.name] = [r.left - origin.left, r.top - origin.top, r.width, r.height];
    }
    return places;
  });
}

// ---- finding the way --------------------------------------------------------------------------

const KEY = { Left: 37, Up: 38, Right: 39, Down: 40 };
const KEY_NAMES = { 37: 'ArrowLeft', 38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 32: ' ' };  // puppeteer's names
const WALKABLE = new Set([2, 3, 4, 5, 6, 7, 8, 9, 31, 41, 42, 43, 44, 45]);  // the key's squares too
const TILE = { Door: 0, Mystic: 27, BridgeOperator: 28, MonsterKnight: 29, Princess: 30 };

// The key codes of a shortest walk from the knight's square to (x, y) over walkable squares and
// the key, or null. Doors are never walked through, and while the serpent waits its square is
// entered only as the goal. The desktop's tests find their way by the same rule.
function walkRoute(m, x, y) {
  const serpentArmed = m.InRoom2 === -1 && m.DragonPending === -1;
  const open = (c, r) => c >= 1 && c <= 20 && r >= 1 && r <= 14 &&
    !(serpentArmed && c === 5 && r === 4 && !(x === 5 && y === 4)) && WALKABLE.has(m.World[c][r]);
  const steps = [[KEY.Left, -1, 0], [KEY.Right, 1, 0], [KEY.Up, 0, -1], [KEY.Down, 0, 1]];
  const came = new Map([[`${m.PlayerX},${m.PlayerY}`, null]]);
  const queue = [[m.PlayerX, m.PlayerY]];
  while (queue.length) {
    const [c, r] = queue.shift();
    if (c === x && r === y) {
      const keys = [];
      for (let at = `${c},${r}`; came.get(at);) {
        const { key, from } = came.get(at);
        keys.unshift(key);
        at = from;
      }
      return keys;
    }
    for (const [key, dx, dy] of steps) {
      const next = `${c + dx},${r + dy}`;
      if (open(c + dx, r + dy) && !came.has(next)) {
        came.set(next, { key, from: `${c},${r}` });
        queue.push([c + dx, r + dy]);
      }
    }
  }
  return null;
}

// A walk as a player keys it: each straight stretch is one key held down.
function straightRuns(keys) {
  const runs = [];
  for (const key of keys) {
    if (runs.length && runs[runs.length - 1].key === key) ++runs[runs.length - 1].squares;
    else runs.push({ key, squares: 1 });
  }
  return runs;
}

// The first square holding `code` (row by row) whose square below the knight stands on or can
// walk to, or null.
function reachableFromBelow(m, code) {
  for (let r = 1; r <= 13; ++r) {
    for (let c = 1; c <= 20; ++c) {
      if (m.World[c][r] !== code) continue;
      if ((m.PlayerX === c && m.PlayerY === r + 1) || walkRoute(m, c, r + 1)) return [c, r];
    }
  }
  return null;
}

async function waitFor(page, fn, arg, what) {
  try {
    return await page.waitForFunction(fn, { timeout: PATIENCE_MS, polling: 10 }, arg);
  } catch (error) {
    throw new Error(`waited in vain for ${what}`);
  }
}

// Plays through the page as a player: real key presses on the map view, held across the page's
// real ticks, and real clicks. The map is read only to find the way.
// The on-screen controls' buttons for the game's keys on a touch screen.
const CONTROL = { 37: 'Left', 38: 'Up', 39: 'Right', 40: 'Down', 32: 'Talk', 27: 'Quit' };

// Plays through the page as a player: real key presses on the map view, held across the page's
// real ticks, and real clicks. With `touch` the player has no keyboard or mouse: a finger holds the
// on-screen controls and taps the fight window's buttons. The map is read only to find the way.
class Player {
  constructor(page, { touch = false } = {}) {
    this.page = page;
    this.touch = touch;
  }

  state() { return this.page.evaluate(() => window.quillmoor.state()); }
  log() { return this.page.evaluate(() => window.quillmoor.log.text()); }

  // Presses `key` and lifts it straight after the page has run `ticks` ticks of `kind` since the
  // press arrived, and once the log ends with `line` when that is given.
  async hold(key, { kind = 'movement', ticks = 1, line = null, logLongerThan = 0 } = {}) {
    if (!this.touch) {
      const focused = await this.page.evaluate(() => document.activeElement?.id);
      if (focused !== 'picMain') throw new Error(`the map view does not have the focus (${focused} has)`);
    }
    await this.page.evaluate((kind, ticks, line, logLongerThan, touch) => {
      window.__lifted = new Promise((resolve) => {
        let pressed = false;
        document.addEventListener(touch ? 'pointerdown' : 'keydown', () => { pressed = true; }, { once: true, capture: true });
        const onTick = (event) => {
          if (!pressed || event.detail !== kind) return;
          ++seen;
          const log = window.quillmoor.log.text();
          if (seen >= ticks && (line === null || (log.length > logLongerThan && log.endsWith(line)))) {
            quillmoorTicks.removeEventListener('tick', onTick);
            resolve();
          }
        };
        let seen = 0;
        quillmoorTicks.addEventListener('tick', onTick);
      });
    }, kind, ticks, line, logLongerThan, this.touch);
    const lift = await this.press(key);
    let timer;
    const patience = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`held ${KEY_NAMES[key]} in vain`)), PATIENCE_MS);
    });
    try {
      await Promise.race([this.page.evaluate(() => window.__lifted), patience]);
    } finally {
      clearTimeout(timer);
      await lift();
    }
  }

  // Puts the key down, by keyboard or by a finger on its on-screen button; returns its release.
  async press(key) {
    if (!this.touch) {
      await this.page.keyboard.down(KEY_NAMES[key]);
      return () => this.page.keyboard.up(KEY_NAMES[key]);
    }
    const box = await (await this.page.$(`#controls button[data-key="${key}"]`)).boundingBox();
    const finger = await this.page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
    return () => finger.end();
  }

  // Walks to (x, y) by straight runs; a run that went a square too far or too short, as a busy
  // machine may make it, is walked again from where the knight stands.
  async walkTo(x, y) {
    for (let attempt = 0; attempt < 5; ++attempt) {
      const m = await this.state();
      if (m.PlayerX === x && m.PlayerY === y) return;
      const keys = walkRoute(m, x, y);
      if (!keys) throw new Error(`no way from (${m.PlayerX}, ${m.PlayerY}) to (${x}, ${y})`);
      for (const run of straightRuns(keys)) await this.hold(run.key, { ticks: run.squares });
    }
    const m = await this.state();
    if (m.PlayerX !== x || m.PlayerY !== y) throw new Error(`walked to (${m.PlayerX}, ${m.PlayerY}) instead of (${x}, ${y})`);
  }

  // Stands below the figure, turns up to it with one tick of Up, then holds Space until its line
  // has come into the log.
  async talkTo(figure, line) {
    const at = reachableFromBelow(await this.state(), figure);
    if (!at) throw new Error(`no reachable figure ${figure}`);
    await this.walkTo(at[0], at[1] + 1);
    await this.hold(KEY.Up, { ticks: 1 });
    const before = (await this.log()).length;
    await this.hold(32, { kind: 'story', line, logLongerThan: before });
  }

  async enterDoorUpwards() {
    const door = reachableFromBelow(await this.state(), TILE.Door);
    if (!door) throw new Error('no door reachable from below');
    await this.walkTo(door[0], door[1] + 1);
    await this.hold(KEY.Up, { ticks: 1 });
    const m = await this.state();
    if (m.PlayerX !== 19 || m.PlayerY !== 14) throw new Error('the door did not lead into the second room');
  }

  // Waits for the way that a story tick opens.
  async waitForFigure(figure) {
    const deadline = Date.now() + PATIENCE_MS;
    while (!reachableFromBelow(await this.state(), figure)) {
      if (Date.now() > deadline) throw new Error(`the way to figure ${figure} stays shut`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A real click on the map view, well away from the fight window: the view takes the keys again.
  // The on-screen controls need no focus.
  async clickView() {
    if (this.touch) return;
    const box = await (await this.page.$('#picMain')).boundingBox();
    await this.page.mouse.click(box.x + 40, box.y + 40);
    await waitFor(this.page, () => document.activeElement?.id === 'picMain', null, 'the focus on the map view');
  }

  // A real click, or a tap, on a control of the fight window.
  async click(name) {
    if (this.touch) await (await this.page.$(`#FrmMonster [data-name="${name}"]`)).tap();
    else await this.page.click(`#FrmMonster [data-name="${name}"]`);
  }

  fightText(name) {
    return this.page.$eval(`#FrmMonster [data-name="${name}"]`, (e) => (e.hidden ? null : e.textContent));
  }
}

// The way from the start to the monster knight's defeat, which the winning and the losing game
// share: the bridge operator's lever, the key, the door, and four blows of the sword.
async function playToTheMonsterKnightsDefeat(page, options = {}) {
  const player = new Player(page, options);
  await player.talkTo(TILE.BridgeOperator, 'Bridge Operator : You want across the bridge? Okay, let me just pull this lever.');
  await player.walkTo(2, 4);  // the key
  await player.enterDoorUpwards();
  await player.talkTo(TILE.MonsterKnight, 'Monster Knight : You\'ll never rescue the princess!');
  await waitFor(page, () => document.activeElement?.dataset.name === 'Picture1', null, 'the fight window with the focus on the portrait');
  for (let i = 0; i < 4; ++i) await player.click('Command1');
  return player;
}

// The title's double-click on its background, as the player makes it: with the mouse, or as two
// quick taps of a finger.
async function doubleClickTitle(page, x, y, { touch = false } = {}) {
  const client = await (await page.$('#frmStart .client')).boundingBox();
  if (!touch) {
    await page.mouse.click(client.x + x, client.y + y, { count: 2 });
    return;
  }
  await page.touchscreen.tap(client.x + x, client.y + y);
  await page.touchscreen.tap(client.x + x, client.y + y);
}

async function waitForTitle(page) {
  await waitFor(page, () => !document.getElementById('frmStart').hidden, null, 'the title window');
}

// A new page with the game started as the player starts it, by a double-click on the title's
// background.
async function startedPage({ server, browser }, scale = 1, { touch = false } = {}) {
  const page = await openPage(browser.browser, server.url, scale, touch ? PHONE : null);
  await waitForTitle(page);
  await doubleClickTitle(page, 10, 100, { touch });
  await waitFor(page, () => document.getElementById('frmStart').hidden, null, 'the title to go');
  return page;
}

// Resolves after the next movement tick, which paints the map view.
function nextFrame(page) {
  return page.evaluate(() => new Promise((resolve) => {
    quillmoorTicks.addEventListener('tick', function painted(e) {
      if (e.detail !== 'movement') return;
      quillmoorTicks.removeEventListener('tick', painted);
      resolve();
    });
  }));
}

// Resolves once the page has run `count` more ticks of `kind`: a wait measured in the game's own
// time, which a busy machine slows down with the game.
function ticksPass(page, count, kind = 'movement') {
  return page.evaluate((count, kind) => new Promise((resolve) => {
    let seen = 0;
    quillmoorTicks.addEventListener('tick', function counted(e) {
      if (e.detail !== kind || ++seen < count) return;
      quillmoorTicks.removeEventListener('tick', counted);
      resolve();
    });
  }), count, kind);
}

// The number of game ticks told while a timer of the page's own, running at the movement tick's
// period, fires `periods` times: for a page whose timers should have stopped, where no tick of
// the game's can be waited for. The probe is delayed by a busy machine as the game's timers are.
function ticksDuring(page, periods) {
  return page.evaluate((periods) => new Promise((resolve) => {
    let seen = 0;
    let fired = 0;
    const count = () => ++seen;
    quillmoorTicks.addEventListener('tick', count);
    const probe = setInterval(() => {
      if (++fired < periods) return;
      clearInterval(probe);
      quillmoorTicks.removeEventListener('tick', count);
      resolve(seen);
    }, 100);
  }), periods);
}

module.exports = {
  BROWSER, EXECUTABLES, CONTROL, PHONE, ROOT, SITE, ASSETS, PATIENCE_MS, KEY, TILE, Player, serve, launch, withBrowser, openPage, startedPage, nextFrame, ticksPass, ticksDuring, readBmp, tilePicture,
  readRoom, composeByHand, firstFrame, keepFirstFrame, shownFirstFrame, viewBackground, decodePng, screenArea, canvasPixels, viewArea, layout, firstDifference, waitFor, doubleClickTitle, waitForTitle,
  playToTheMonsterKnightsDefeat, reachableFromBelow, walkRoute, straightRuns,
};
