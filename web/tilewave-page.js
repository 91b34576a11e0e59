"use strict";
// What the program's browser backend calls; see platform/web/web_platform.cpp.
// Each run is a new instance of the program, started from its first frame.
var tilewave_page = (function () {
  const screen = document.getElementById("screen");
  const frame = document.getElementById("frame");
  const text = document.getElementById("text");
  const message = document.getElementById("message");
  const againLine = document.getElementById("again-line");
  const again = document.getElementById("again");
  const hint = document.getElementById("hint");
  const note = document.getElementById("note");
  const fullscreenButton = document.getElementById("fullscreen");
  const play = document.getElementById("play");
  const NOTE_MS = 4000;
  const CURSOR_MS = 2000;
  let hintTimer = 0, noteTimer = 0, cursorTimer = 0;
  let lastPointer = null;
  const frameContext = frame.getContext("2d");
  const screenContext = screen.getContext("2d");
  const image = frameContext.createImageData(320, 200);
  const pixels = new Uint32Array(image.data.buffer);
  const modifiers = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper",
                             "Fn", "FnLock", "CapsLock", "NumLock", "ScrollLock", "Symbol", "SymbolLock"]);
  // A phone or tablet: touch and no fine pointer beside it.
  const touchOnly = navigator.maxTouchPoints > 0 && !matchMedia("(any-pointer: fine)").matches;
  const touchToo = navigator.maxTouchPoints > 0;
  const howToEnd = touchOnly ? "Tap to end" : touchToo ? "Any key or a tap ends tilewave" : "Any key ends tilewave";
  // framesPresented counts the frames the program showed in this run;
  // framesDrawn the paints that put a frame on the canvas; shownFrame is the
  // number of the frame on it (-1 before the first).
  const page = { keys: [], framesPresented: 0, framesDrawn: 0, shownFrame: -1, runs: 0,
                 open: false, ended: false, holding: false };
  let latest = null;         // the frame presented last, not yet on the canvas
  let paintRequested = false;
  let resized = false;
  let waiters = [];
  let endedAt = -Infinity;   // when the run-again offer appeared
  let stillFirstFrame = matchMedia("(prefers-reduced-motion: reduce)").matches;
  // At the start of a run, and back from hidden, the program goes on once
  // the browser paints, and the first frame it presents then is drawn before
  // it goes further: no frame is left out at the start or the return. null,
  // or { painted, presented }: a paint since the return, and the frames
  // presented before it.
  let resume = null;

  function fit() {
    const width = window.innerWidth, height = window.innerHeight;
    let w = width, h = Math.floor(width * 3 / 4);
    if (h > height) { h = height; w = Math.floor(height * 4 / 3); }
    const ratio = window.devicePixelRatio || 1;
    // Whole factors that reach at least the box in device pixels.
    screen.width = 320 * Math.max(1, Math.ceil(w * ratio / 320));
    screen.height = 200 * Math.max(1, Math.ceil(h * ratio / 200));
    screen.style.width = w + "px";
    screen.style.height = h + "px";
    screen.style.left = Math.floor((width - w) / 2) + "px";
    screen.style.top = Math.floor((height - h) / 2) + "px";
    resized = true;
    requestPaint();
  }
  function requestPaint() {
    if (!paintRequested) {
      paintRequested = true;
      requestAnimationFrame(paint);
    }
  }
  // When the browser paints: the latest frame onto the canvas, through the
  // palette the program gave with it. Frames presented since the last paint
  // and replaced before this one are never drawn.
  function paint() {
    paintRequested = false;
    if (resume !== null) Promise.resolve().then(resumed);  // once this paint is done
    if (!page.open || (latest === null && !resized)) return;
    if (latest !== null) {
      const video = latest.heap.subarray(latest.video, latest.video + 320 * 200);
      const colors = new Uint32Array(latest.heap.buffer, latest.colors, 256);
      for (let i = 0; i < 320 * 200; i++) pixels[i] = colors[video[i]];
      frameContext.putImageData(image, 0, 0);
      page.shownFrame = latest.number;
      latest = null;
    }
    resized = false;
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(frame, 0, 0, screen.width, screen.height);
    page.framesDrawn++;
    if (page.holding && page.shownFrame >= 0) play.style.display = "block";
  }
  function showFor(element, timer) {
    element.style.display = "block";
    clearTimeout(timer);
    return setTimeout(function () { element.style.display = "none"; }, NOTE_MS);
  }
  function showHint(words) {
    hint.textContent = words;
    hintTimer = showFor(hint, hintTimer);
  }
  function fullscreen() {
    if (!document.fullscreenElement && document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
  }
  // The cursor goes while the effect runs and comes back while the mouse
  // moves.
  function cursorStill() {
    clearTimeout(cursorTimer);
    document.body.classList.add("still-cursor");
  }
  function cursorMoved() {
    document.body.classList.remove("still-cursor");
    clearTimeout(cursorTimer);
    cursorTimer = setTimeout(cursorStill, CURSOR_MS);
  }
  function resumed() {
    if (resume === null || document.hidden) return;
    resume.painted = true;
    if (page.shownFrame >= resume.presented) resume = null;
    wake();
  }
  function wake() {
    if (!page.mayRun()) return;
    const waiting = waiters;
    waiters = [];
    for (const resolve of waiting) resolve();
  }
  function startPlaying() {
    page.holding = false;
    play.style.display = "none";
    wake();
  }

  // The program runs while the page is visible and not holding its still
  // first frame (with reduced motion, until play is asked for).
  page.mayRun = function () {
    return !document.hidden && !(page.holding && page.framesPresented > 0) &&
           !(resume !== null && (!resume.painted || page.framesPresented > resume.presented));
  };
  page.untilMayRun = function () {
    return new Promise(function (resolve) {
      waiters.push(resolve);
      wake();
    });
  };
  page.openScreen = function () {
    page.open = true;
    text.style.display = "none";
    screen.style.display = "block";
    document.body.classList.add("running");
    cursorStill();
    document.getElementById("note-text").textContent = howToEnd;
    fullscreenButton.hidden = !document.fullscreenEnabled || document.fullscreenElement !== null;
    noteTimer = showFor(note, noteTimer);
    fit();
  };
  page.closeScreen = function () {
    page.open = false;
    resume = null;
    page.ended = true;
    page.holding = false;
    latest = null;
    endedAt = performance.now();
    screen.style.display = "none";
    play.style.display = "none";
    document.body.classList.remove("running", "still-cursor");
    clearTimeout(cursorTimer);
    message.textContent = "tilewave has ended.";
    document.getElementById("again-how").textContent =
      touchOnly ? "or tap anywhere" : touchToo ? "or Enter, Space or a tap" : "or Enter or Space";
    againLine.hidden = false;
    text.style.display = "block";
    hint.style.display = "none";
    note.style.display = "none";
    if (document.fullscreenElement) { document.exitFullscreen().catch(function () {}); }
  };
  // video and colors: the program's video memory and its 256 colours as
  // red, green, blue, alpha; refresh and refreshMs: the refresh of the
  // 70.086 Hz clock the frame was waited for and when it began, on
  // performance.now()'s clock. The frame goes onto the canvas at the next
  // paint.
  page.show = function (heap, video, colors, refresh, refreshMs) {
    latest = { heap: heap, video: video, colors: colors, number: page.framesPresented };
    page.framesPresented++;
    requestPaint();
  };
  // A new instance of the program, from its first frame. The first run
  // holds its first frame still when the visitor asks for reduced motion.
  page.run = function () {
    if (page.open) return;
    if (typeof tilewave_program !== "function") {
      message.textContent = "tilewave could not be loaded.";
      text.style.display = "block";
      return;
    }
    page.ended = false;
    page.keys = [];
    page.framesPresented = 0;
    page.framesDrawn = 0;
    page.shownFrame = -1;
    page.holding = stillFirstFrame;
    resume = { painted: true, presented: 0 };
    stillFirstFrame = false;
    againLine.hidden = true;
    page.runs++;
    tilewave_program({
      print: function (line) { console.log(line); },
      printErr: function (line) { console.warn(line); }
    });
  };
  function runAgain() {
    if (page.ended && !page.open) page.run();
  }

  window.addEventListener("resize", function () { if (page.open) fit(); });
  window.addEventListener("keydown", function (event) {
    if (page.open) {
      if (event.altKey && event.key === "Enter") {  // the page's own, never a key
        event.preventDefault();
        fullscreen();
        return;
      }
      if (modifiers.has(event.key)) return;  // alone they give nothing to read
      event.preventDefault();
      if (page.holding && (event.key === "Enter" || event.key === " ")) {
        startPlaying();
        return;
      }
      page.keys.push(event.key.length === 1 ? event.key.charCodeAt(0) & 255 : 0);
      if (page.holding) startPlaying();  // and the key ends it
    } else if (page.ended && !event.repeat && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      runAgain();
    }
  });
  // On a touch screen a tap ends the effect as a key does, and plays the
  // still first frame; after the end, a new tap runs it again. The note's
  // own button is left to itself.
  document.addEventListener("pointerdown", function (event) {
    if (event.pointerType === "mouse" || event.target.closest("button")) return;
    event.preventDefault();
    if (page.open) {
      if (page.holding) startPlaying();
      else page.keys.push(0);
    } else if (page.ended && event.timeStamp > endedAt) {
      runAgain();
    }
  });
  document.addEventListener("mousemove", function (event) {
    const moved = lastPointer === null || lastPointer[0] !== event.screenX || lastPointer[1] !== event.screenY;
    lastPointer = [event.screenX, event.screenY];
    if (page.open && moved) cursorMoved();
  });
  document.addEventListener("dblclick", function (event) {
    if (page.open && !event.target.closest("button")) fullscreen();
  });
  again.addEventListener("click", runAgain);
  play.addEventListener("click", startPlaying);
  fullscreenButton.addEventListener("click", function () {
    fullscreen();
    note.style.display = "none";
  });
  // A hidden page runs nothing: the program waits, and goes on when it is
  // shown again.
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) {
      if (page.open) resume = { painted: false, presented: page.framesPresented };
    } else {
      if (resume !== null) requestPaint();
      wake();
    }
  });
  // The browser keeps Esc in fullscreen for itself: the page never sees it,
  // so the key that ends the effect comes after it.
  document.addEventListener("fullscreenchange", function () {
    if (!page.open) return;
    if (document.fullscreenElement) note.style.display = "none";
    showHint(document.fullscreenElement && !touchOnly ? "Esc leaves fullscreen; any other key ends tilewave"
                                                      : howToEnd);
  });
  // Served, the page keeps its files for visits without the network; the
  // one-file page has no manifest and nothing to keep.
  if (document.querySelector('link[rel="manifest"]') && "serviceWorker" in navigator) {
    navigator.serviceWorker.register("sw.js").catch(function () {});
  }
  return page;
})();
