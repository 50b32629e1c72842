// Quillmoor's service worker: the whole game folder in one cache, so that once the page has been
// visited the game loads and plays with no network. The build writes the folder's files and a
// version made from their contents into the two lines below; a new build has a new version, so
// the browser installs it anew, and the old cache goes once the new one is whole. The new worker
// takes over at once: the next page loaded is the new build, and a page open meanwhile offers it.
'use strict';

const VERSION = 'quillmoor-@QM_CACHE_VERSION@';
const FILES = [@QM_CACHE_FILES@];

self.addEventListener('install', (event) => {
  // Each file is checked with the server before it is kept, so that the files are this build's;
  // what the page has just fetched is not sent again by a server that says when a file changed.
  event.waitUntil(caches.open(VERSION)
    .then((cache) => cache.addAll(['./', ...FILES].map((file) => new Request(file, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== VERSION).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The cached file where there is one, else the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(VERSION)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(event.request)));
});
