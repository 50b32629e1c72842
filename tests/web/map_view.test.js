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

// The knight's picture and mask for each facing (1 up, 2 left, 3 down, 4 right), as the game has them.
const KNIGHT = { 1: [38, 54], 2: [37, 53], 3: [40, 56], 4: [39, 55] };

// The view is drawn anew only where it changed, so after walks that scroll it both ways and turn
// the knight where he stands, it must still be the room and the knight as composed here from
// nothing, for one of the places the view can be scrolled to; on a screen of two pixels to one
// too, where what changed goes to the canvas through a picture of the view's own size, and after
// a zoom to one to one and back, which must not leave that picture behind the view. Each leg is
// walked at its scale (the last one given for the legs after it).
for (const scales of [[1], [2], [2, 1, 2]]) {
  test(`after walking, scrolling and turning the view is still the room composed anew, at ${scales.join(', then ')} to one`, async () => {
    const page = await s.startedPage(shared, scales[0]);
    const face = await s.viewBackground(page);
    const player = new s.Player(page);
    // The state and the pixels are read together, between two ticks.
    const shownNow = () => page.evaluate(() => {
      const c = document.getElementById('picMain');
      const k = c.width / 553;
      const all = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const data = [];
      for (let y = 2; y < 263; ++y) {
        for (let x = 2; x < 551; ++x) {
          const p = (Math.floor(y * k) * c.width + Math.floor(x * k)) * 4;
          data.push(all[p], all[p + 1], all[p + 2]);
        }
      }
      return { state: window.quillmoor.state(), data };
    });
    // Up at (16, 9) meets the river's bank: he only turns.
    const legs = [() => player.walkTo(4, 9), () => player.walkTo(16, 9), () => player.hold(s.KEY.Up),
      () => player.walkTo(12, 12), () => player.walkTo(3, 13)];
    for (const [k, leg] of legs.entries()) {
      const scale = scales[Math.min(k, scales.length - 1)];
      if (k > 0 && scale !== scales[Math.min(k - 1, scales.length - 1)]) {
        // As a zoom makes it: the viewport changes its size in CSS pixels with the scale.
        await page.setViewport({ width: 1024 - 10 * k, height: 768 - 10 * k, deviceScaleFactor: scale });
        await s.waitFor(page, (w) => document.getElementById('picMain').width === w, 553 * scale, 'the view at the new scale');
      }
      await leg();
      const { state, data } = await shownNow();
      const shown = { width: 549, height: 261, rgb: Buffer.from(data) };
      const [sprite, mask] = KNIGHT[state.Facing];
      let match = null;
      for (let scrollX = 0; scrollX <= 3 && !match; ++scrollX) {
        for (let scrollY = 0; scrollY <= 7 && !match; ++scrollY) {
          const expected = s.composeByHand({
            world: state.World, scrollX, scrollY, sprite, mask, background: face,
            knightX: (state.PlayerX - scrollX - 1) * 32, knightY: (state.PlayerY - scrollY - 1) * 32,
          });
          if (s.firstDifference(shown, expected) === null) match = [scrollX, scrollY];
        }
      }
      assert.ok(match, `after leg ${k + 1} (knight at ${state.PlayerX}, ${state.PlayerY}) the view is no scroll of the room`);
    }
    await page.close();
  });
}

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
