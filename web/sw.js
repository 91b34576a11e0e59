// The page's service worker: it keeps the page and its files, so that after
// one visit the page loads without the network. The build names the cache
// after the files' contents, so a new build is a new cache; the old one goes
// once the new one holds everything.
"use strict";
const CACHE = "tilewave-@FILES_HASH@";
const FILES = [@FILES@];

self.addEventListener("install", function (event) {
  // The first time, the files the page that registered the worker has just
  // fetched come from the browser's HTTP cache ("force-cache" takes its copy
  // however old), and the others from the network, once. An update comes
  // past that cache, which holds the build before.
  const mode = self.registration.active === null ? "force-cache" : "reload";
  event.waitUntil(caches.open(CACHE)
    .then(function (cache) {
      return cache.addAll(FILES.map(function (file) { return new Request(file, { cache: mode }); }));
    })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys()
    .then(function (names) {
      return Promise.all(names.filter(function (name) { return name.startsWith("tilewave-") && name !== CACHE; })
        .map(function (name) { return caches.delete(name); }));
    })
    .then(function () { return self.clients.claim(); }));
});

// The kept copy first; whatever the page asks for beyond its files, from the
// network.
self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(CACHE)
    .then(function (cache) { return cache.match(event.request, { ignoreSearch: true }); })
    .then(function (kept) { return kept || fetch(event.request); }));
});
