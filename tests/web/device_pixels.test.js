// The pictures on whole device pixels: at every window width from 1000 to 1030 CSS pixels and at
// 1, 1.25, 1.5, 2 and 3 screen pixels to one, the screen shows no colour in a picture's place
// that neither the picture nor what lies around it has, so no seam runs between the serpent's
// pieces and no blended row lines the map view.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();

const colourSet = (pictures) => {
  const colours = new Set();
  for (const { rgb } of pictures) for (let p = 0; p < rgb.length; p += 3) colours.add(rgb.readUIntBE(p, 3));
  return colours;
};

const SERPENT_TILES = [52, 18, 18, 18, 18, 18, 18, 51, 48, 18, 49, 50, 48, 18];
const TITLE = [
  ['the serpent', [176, 264, 224, 64], colourSet(SERPENT_TILES.map(s.tilePicture))],
  ['the princess', [112, 272, 32, 32], colourSet([s.tilePicture(30)])],
  ['the knight', [32, 128, 73, 72], colourSet([s.readBmp(path.join(s.ASSETS, 'title-knight.bmp'))])],
];

// The first foreign colour in each picture's place on the screen, or nothing. A picture's place is
// every device pixel it touches, and the pixels just around it may show only what lies there.
async function foreignColours(page, panel, pictures) {
  const scale = await page.evaluate(() => window.devicePixelRatio);
  const client = await page.$eval(`#${panel} .client`, (c) => {
    const r = c.getBoundingClientRect();
    return [r.left, r.top];
  });
  // The screenshot starts on a CSS pixel that is a whole device pixel at every scale tried.
  const clip = { x: Math.floor(client[0] / 4) * 4, y: Math.floor(client[1] / 4) * 4 };
  const right = Math.max(...pictures.map(([, [x, , w]]) => client[0] + x + w)) + 4;
  const bottom = Math.max(...pictures.map(([, [, y, , h]]) => client[1] + y + h)) + 4;
  Object.assign(clip, { width: Math.ceil(right - clip.x), height: Math.ceil(bottom - clip.y) });
  const shot = await s.screenArea(page, clip);
  const colour = (x, y) => shot.data.readUIntBE((y * shot.width + x) * 4, 3);
  const faults = [];
  for (const [what, [x, y, w, h], colours] of pictures) {
    const x0 = Math.floor((client[0] + x - clip.x) * scale);
    const y0 = Math.floor((client[1] + y - clip.y) * scale);
    const x1 = Math.ceil((client[0] + x + w - clip.x) * scale);
    const y1 = Math.ceil((client[1] + y + h - clip.y) * scale);
    const around = new Set();
    for (let X = x0 - 1; X <= x1; ++X) around.add(colour(X, y0 - 1)).add(colour(X, y1));
    for (let Y = y0 - 1; Y <= y1; ++Y) around.add(colour(x0 - 1, Y)).add(colour(x1, Y));
    let count = 0;
    let first = null;
    for (let Y = y0; Y < y1; ++Y) {
      for (let X = x0; X < x1; ++X) {
        const c = colour(X, Y);
        if (colours.has(c) || around.has(c)) continue;
        ++count;
        first ??= `#${c.toString(16).padStart(6, '0')} at (${X - x0}, ${Y - y0})`;
      }
    }
    if (count) faults.push(`${what}: ${count} pixels of foreign colours, the first ${first}`);
  }
  return faults;
}

for (const scale of [1, 1.25, 1.5, 2, 3]) {
  test(`at ${scale} screen pixels to one and widths 1000 to 1030 the pictures keep their colours`, async () => {
    const page = await shared.browser.browser.newPage();
    const faults = [];
    for (let width = 1000; width <= 1030; ++width) {
      await page.setViewport({ width, height: 768, deviceScaleFactor: scale });
      await page.goto(shared.server.url);
      await s.waitForTitle(page);
      faults.push(...(await foreignColours(page, 'frmStart', TITLE)).map((f) => `width ${width}, ${f}`));
      const frame = s.nextFrame(page);
      await s.doubleClickTitle(page, 10, 100);
      await frame;
      const view = [['the map view', [2, 10, 549, 261], colourSet([s.firstFrame(await s.viewBackground(page))])]];
      faults.push(...(await foreignColours(page, 'frmMain', view)).map((f) => `width ${width}, ${f}`));
    }
    await page.close();
    assert.deepEqual(faults, []);
  });
}
