// The page without a network: after one visit the service worker has the whole folder, so with
// the server gone the page loads, a double-click starts the game and its first frame is drawn;
// a new build on the server replaces the cache at the next visit. And the page can be installed:
// its manifest names the game and shows its icons.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');
const s = require('./support');

let browser;
before(async () => { browser = await s.launch(); });
after(async () => { await browser?.close(); });

const cacheNames = (page) => page.evaluate(() => caches.keys());

async function firstFrameAfterDoubleClick(page) {
  await s.waitForTitle(page);
  const frame = s.nextFrame(page);
  await s.doubleClickTitle(page, 10, 100);
  await frame;
  return s.firstDifference(await s.viewArea(page), s.firstFrame(await s.viewBackground(page)));
}

test('after one visit the game loads and plays offline, and a new build replaces the cache', async () => {
  const overrides = {};
  let server = await s.serve(overrides);
  const page = await s.openPage(browser.browser, server.url);
  await s.waitForTitle(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await s.waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker to take the page');
  const [version] = await cacheNames(page);
  const listed = await page.evaluate((name) => caches.open(name).then((c) => c.keys()).then((k) => k.map((r) => new URL(r.url).pathname)), version);
  const files = [];
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.isDirectory()) walk(path.join(dir, entry.name), `${prefix}${entry.name}/`);
      else files.push(`/${prefix}${entry.name}`);
    }
  };
  walk(s.SITE, '');
  assert.deepEqual(listed.sort(), ['/', ...files.filter((f) => f !== '/service-worker.js')].sort(), 'the cache holds the whole folder');

  // No server, and the browser told that it has no network.
  await server.close();
  if (s.BROWSER === 'chromium') await page.setOfflineMode(true);
  await page.reload();
  assert.equal(await firstFrameAfterDoubleClick(page), null, 'the first frame offline');
  if (s.BROWSER === 'chromium') await page.setOfflineMode(false);

  // A new build: another service worker and another first room. The first visit after it still
  // shows the build kept, and tells the player in one line that the new one is ready; its button
  // loads the new build, and so does any later visit.
  const worker = fs.readFileSync(path.join(s.SITE, 'service-worker.js'), 'utf8');
  overrides['/service-worker.js'] = Buffer.from(worker.replace(/const VERSION = '[^']*'/, "const VERSION = 'quillmoor-next'"));
  const room = fs.readFileSync(path.join(s.ASSETS, 'Room1.dat'), 'latin1').split('\n');
  room[0] = room[0].replace(/^\d+/, '1');  // a wall in the top left corner
  overrides['/Room1.dat'] = Buffer.from(room.join('\n'), 'latin1');
  server = await s.serve(overrides, new URL(page.url()).port);
  await page.reload();
  await s.waitForTitle(page);
  await s.waitFor(page, () => !document.getElementById('newBuild').hidden, null, 'the line that a new build is ready');
  await s.waitFor(page, async () => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === 'quillmoor-next';
  }, null, 'the new build kept, and the old one gone');
  await Promise.all([page.waitForNavigation(), page.click('#newBuildLoad')]);
  await firstFrameAfterDoubleClick(page);
  assert.equal(await page.evaluate(() => window.quillmoor.state().World[1][1]), 1, 'the new build\'s room');
  assert.ok(await page.$eval('#newBuild', (e) => e.hidden), 'the new build is the one on show');
  assert.notEqual(version, 'quillmoor-next');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
  await server.close();
});

// What the first visit costs the server: the page's own fetches and the worker's filling of its
// cache together send each file of the folder about once.
test('the first visit is sent the folder about once', async () => {
  const server = await s.serve();
  const page = await s.openPage(browser.browser, server.url);
  await s.waitForTitle(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await s.waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker to take the page');
  let folder = 0;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.isDirectory()) walk(path.join(dir, entry.name));
      else folder += fs.statSync(path.join(dir, entry.name)).size;
    }
  };
  walk(s.SITE);
  // index.html is kept twice, as the folder's own name and as itself.
  const index = fs.statSync(path.join(s.SITE, 'index.html')).size;
  assert.ok(server.sent() <= folder + index, `${server.sent()} bytes sent for a folder of ${folder}`);
  await page.close();
  await server.close();
});

test('the manifest names the game and shows the icon set', async () => {
  const server = await s.serve();
  const page = await s.openPage(browser.browser, server.url);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const body = await (await fetch(link.href)).json();
    const icons = await Promise.all(body.icons.map(async (icon) => {
      const bitmap = await createImageBitmap(await (await fetch(new URL(icon.src, link.href))).blob());
      return [icon.sizes, `${bitmap.width}x${bitmap.height}`];
    }));
    return { name: body.name, start: body.start_url, display: body.display, icons };
  });
  assert.deepEqual({ ...manifest, icons: undefined }, { name: 'Quillmoor', start: '.', display: 'standalone', icons: undefined });
  assert.ok(manifest.icons.some(([sizes]) => sizes === '256x256'), 'a large icon');
  for (const [sizes, shown] of manifest.icons) assert.equal(shown, sizes);
  // The icons are the game's own, as its desktop package installs them.
  const icon = fs.readFileSync(path.join(s.SITE, 'icons', '256.png'));
  const packaged = path.join(s.ROOT, 'build', 'icons', 'hicolor', '256x256', 'apps', 'quillmoor.png');
  assert.ok(icon.equals(fs.readFileSync(packaged)));
  await page.close();
  await server.close();
});
