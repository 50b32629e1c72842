// The map view in the browser: the first frame pixel for pixel against the room and the pictures
// composed here by hand, and the view and the pictures still sharp at two and three screen pixels
// to one.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const s = require('./support');

const shared = s.withBrowser();

test('the first frame is the room and the knight composed by copy, AND and OR exactly', async () => {
  const page = await s.openPage(shared.browser.browser, shared.server.url);
  await s.waitForTitle(page);
  await s.keepFirstFrame(page);
  const blank = await s.viewArea(page);
  await s.doubleClickTitle(page, 10, 100);
  const shown = await s.shownFirstFrame(page);
  const face = await s.viewBackground(page);
  // Until that tick the view shows only its background colour.
  assert.equal(s.firstDifference(blank, s.composeByHand({ world: null, background: face })), null, 'before the first tick');
  assert.equal(s.firstDifference(shown, s.firstFrame(face)), null);
  await page.close();
});

// What the screen shows of a canvas, or of the map view's drawing area inside its border, as RGBA
// rows of device pixels.
async function screenPixels(page, selector) {
  const inset = selector === '#picMain' ? 2 : 0;
  const area = await page.$eval(selector, (c, inset) => {
    const r = c.getBoundingClientRect();
    return { x: r.left + inset, y: r.top + inset, width: r.width - 2 * inset, height: r.height - 2 * inset };
  }, inset);
  return s.screenArea(page, area);
}

// Each pixel of `picture` must show as a square of scale x scale screen pixels of its colour.
function assertSharp(screen, picture, scale, what) {
  assert.deepEqual([screen.width, screen.height], [picture.width * scale, picture.height * scale], what);
  for (let y = 0; y < screen.height; ++y) {
    for (let x = 0; x < screen.width; ++x) {
      const o = (y * screen.width + x) * 4;
      const e = (Math.floor(y / scale) * picture.width + Math.floor(x / scale)) * 3;
      const got = screen.data.slice(o, o + 3);
      const want = [...picture.rgb.subarray(e, e + 3)];
      if (got.some((v, c) => v !== want[c])) {
        assert.fail(`${what}: screen pixel (${x}, ${y}) is ${got}, the picture's pixel is ${want}`);
      }
    }
  }
}

for (const scale of [1, 2, 3]) {
  test(`the princess and the map view are sharp at ${scale} screen pixels to one`, async () => {
    const page = await s.openPage(shared.browser.browser, shared.server.url, scale);
    await s.waitForTitle(page);
    assertSharp(await screenPixels(page, '#frmStart [data-name="Image2"]'), s.tilePicture(30), scale, 'the princess');
    await s.doubleClickTitle(page, 10, 100);
    await s.nextFrame(page);
    assertSharp(await screenPixels(page, '#picMain'), s.firstFrame(await s.viewBackground(page)), scale, 'the map view');
    assert.deepEqual(await page.$eval('#picMain', (c) => [c.width, c.height]), [553 * scale, 265 * scale],
      'the view\'s canvas is sized in device pixels');
    await page.close();
  });
}

// A zoom, as the browser makes it: the viewport shrinks in CSS pixels as the scale grows.
test('a zoom shows the pictures and the view sharp at the new scale', async () => {
  const page = await s.openPage(shared.browser.browser, shared.server.url, 1);
  await s.waitForTitle(page);
  await page.setViewport({ width: 1000, height: 760, deviceScaleFactor: 2 });
  await s.waitFor(page, () => document.querySelector('#frmStart [data-name="Image2"]').width === 64, null, 'the princess anew');
  assertSharp(await screenPixels(page, '#frmStart [data-name="Image2"]'), s.tilePicture(30), 2, 'the princess');
  await s.doubleClickTitle(page, 10, 100);
  await s.nextFrame(page);
  await page.setViewport({ width: 980, height: 750, deviceScaleFactor: 3 });
  await s.waitFor(page, () => document.getElementById('picMain').width === 553 * 3, null, 'the view anew');
  assertSharp(await screenPixels(page, '#picMain'), s.firstFrame(await s.viewBackground(page)), 3, 'the map view');
  await page.close();
});
