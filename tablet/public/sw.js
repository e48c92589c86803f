// The entrance tablet's service worker: keeps a copy of the page's files and
// answers from it when the check-in server does not answer within 3 s.
'use strict';
const CACHE = 'vt-kiosk-v1';
const FILES = ['/', '/kiosk.js', '/kiosk.css', '/jsqr.js', '/manifest.webmanifest'];
const WAIT_MS = 3000;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES))
      .catch(() => undefined)
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

function keyOf(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return null;
  if (url.pathname === '/abbina') return '/';
  return FILES.includes(url.pathname) ? url.pathname : null;
}

self.addEventListener('fetch', (event) => {
  const key = keyOf(event.request);
  if (!key) return;
  const network = fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(key, copy)).catch(() => undefined);
    }
    return response;
  });
  network.catch(() => undefined);
  const timer = new Promise((resolve) => setTimeout(() => resolve(null), WAIT_MS));
  event.respondWith(
    Promise.race([network, timer])
      .catch(() => null)
      .then((winner) => winner || caches.match(key).catch(() => undefined).then((kept) => kept || network)));
});
