"use strict";
// What the program's browser backend calls; see backends/web/web_platform.cpp.
// Each run is a new instance of the program, started from its first frame.
var tilewave_page = (function () {
  const screen = document.getElementById("screen");
  const frame = document.getElementById("frame");
  const message = document.getElementById("message");
  const againLine = document.getElementById("again-line");
  const again = document.getElementById("again");
  const hint = document.getElementById("hint");
  const note = document.getElementById("note");
  const fullscreenButton = document.getElementById("fullscreen");
  const play = document.getElementById("play");
  const noteText = document.getElementById("note-text");
  const NOTE_MS = 4000;
  // With reduced motion a run first holds frame 280 still: four seconds in,
  // where the interference pattern fills every tile (frame 0 is plain black
  // tiles in white frames). The frames before it are made without waiting
  // and never drawn; play then runs the effect from its first frame, in a
  // new instance of the program.
  const STILL_FRAME = 280;
  const RUNNING_LABEL = "tilewave: a 4 by 4 grid of framed grey tiles with a moving interference pattern, " +
                        "scrolling across the screen";
  const STILL_LABEL = "tilewave, held still: a 4 by 4 grid of framed grey tiles with an interference pattern";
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
  const howToPlay = touchOnly ? "Tap to play" : touchToo ? "Enter, Space or a tap plays tilewave"
                                                         : "Enter or Space plays tilewave";
  // The ways to fullscreen that do not end the effect, beside the note's
  // button (which Tab cannot reach while it runs: Tab is a key).
  const fullscreenWays = touchOnly ? "" : "; Alt+Enter or a double click goes fullscreen";
  // framesPresented counts the frames the program showed in this run;
  // framesDrawn the paints that put a frame on the canvas; shownFrame is the
  // number of the frame on it (-1 before the first); runs counts the
  // instances of the program started. still: this run holds STILL_FRAME;
  // holding: and play has not been asked for.
  const page = { keys: [], framesPresented: 0, framesDrawn: 0, shownFrame: -1, runs: 0,
                 open: false, ended: false, still: false, holding: false };
  let latest = null;         // the frame presented last, not yet on the canvas
  let paintRequested = false;
  let resized = false;
  let waiters = [];
  let endedAt = -Infinity;   // when the run-again offer appeared
  let stillParked = false;   // the still run waits for play, never to go on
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
  // Play, asked for while the picture holds still: a new run from the first
  // frame once the still run has stopped at its frame.
  function startPlaying() {
    if (!page.holding) return;
    page.holding = false;
    play.style.display = "none";
    if (stillParked) start(false);
  }
  // The still run, done: it is never resumed, and the run that plays starts
  // as soon as play is asked for.
  function stillDone() {
    return page.still && (!page.holding || page.framesPresented > STILL_FRAME);
  }

  // The program runs while the page is visible and not holding its still
  // frame (with reduced motion, until play is asked for).
  page.mayRun = function () {
    return !document.hidden && !stillDone() &&
           !(resume !== null && (!resume.painted || page.framesPresented > resume.presented));
  };
  // The frames of the still run before its still frame: made at once.
  page.catchingUp = function () {
    return page.still && page.holding && page.framesPresented <= STILL_FRAME;
  };
  page.untilMayRun = function () {
    return new Promise(function (resolve) {
      if (stillDone()) {
        stillParked = true;
        if (!page.holding) Promise.resolve().then(function () { start(false); });
        return;
      }
      waiters.push(resolve);
      wake();
    });
  };
  page.openScreen = function () {
    page.open = true;
    message.textContent = "";
    againLine.hidden = true;
    screen.style.display = "block";
    screen.setAttribute("aria-label", page.still ? STILL_LABEL : RUNNING_LABEL);
    document.body.classList.add("running");
    cursorStill();
    const offered = document.fullscreenEnabled && document.fullscreenElement === null;
    noteText.textContent = (page.still ? howToPlay : howToEnd) + (offered ? fullscreenWays : "");
    fullscreenButton.hidden = !offered;
    if (page.still) {  // the note stays while the picture holds
      clearTimeout(noteTimer);
      note.style.display = "block";
    } else {
      noteTimer = showFor(note, noteTimer);
    }
    fit();
  };
  // The page without the program, and why.
  function couldNotLoad() {
    page.open = false;
    page.still = page.holding = false;
    screen.style.display = "none";
    play.style.display = "none";
    note.style.display = "none";
    hint.style.display = "none";
    document.body.classList.remove("running", "still-cursor");
    againLine.hidden = true;
    message.textContent = "tilewave could not be loaded.";
  }
  page.closeScreen = function () {
    page.open = false;
    resume = null;
    page.ended = true;
    page.still = page.holding = false;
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
    // The still run draws its still frame alone.
    if (!page.still || page.framesPresented === STILL_FRAME) {
      latest = { heap: heap, video: video, colors: colors, number: page.framesPresented };
      requestPaint();
    }
    page.framesPresented++;
  };
  // A run: a new instance of the program, from its first frame; when the
  // visitor asks for reduced motion, each run holds its still frame first.
  page.run = function () {
    if (!page.open) start(matchMedia("(prefers-reduced-motion: reduce)").matches);
  };
  function start(still) {
    if (typeof tilewave_program !== "function") {
      couldNotLoad();
      return;
    }
    // Nothing of the run before on the canvas, but the still frame until
    // the first frame of the run that plays it.
    if (!page.open) frameContext.clearRect(0, 0, 320, 200);
    page.ended = false;
    page.keys = [];
    page.framesPresented = 0;
    page.framesDrawn = 0;
    page.shownFrame = -1;
    page.still = page.holding = still;
    stillParked = false;
    waiters = [];
    latest = null;
    resume = still ? null : { painted: true, presented: 0 };
    againLine.hidden = true;
    page.runs++;
    // The promise fails when the WebAssembly cannot be fetched or made
    // into an instance.
    tilewave_program({
      print: function (line) { console.log(line); },
      printErr: function (line) { console.warn(line); }
    }).catch(couldNotLoad);
  }
  function runAgain() {
    if (page.ended && !page.open) page.run();
  }

  window.addEventListener("resize", function () { if (page.open) fit(); });
  // A repeat (a key held down) comes from a key whose first press was
  // already heard: it never ends, plays or runs anything again.
  window.addEventListener("keydown", function (event) {
    if (page.open) {
      if (event.altKey && event.key === "Enter") {  // the page's own, never a key
        event.preventDefault();
        if (!event.repeat) fullscreen();
        return;
      }
      if (page.holding) {
        // A still page is a page: Tab moves focus, a button takes its own
        // keys, and Enter or Space elsewhere plays.
        const onButton = event.target instanceof Element && event.target.closest("button") !== null;
        if (onButton || (event.key !== "Enter" && event.key !== " ")) return;
        event.preventDefault();
        if (!event.repeat) startPlaying();
        return;
      }
      if (modifiers.has(event.key)) return;  // alone they give nothing to read
      event.preventDefault();
      if (!event.repeat) page.keys.push(event.key.length === 1 ? event.key.charCodeAt(0) & 255 : 0);
    } else if (page.ended && !event.repeat && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      runAgain();
    }
  });
  // On a touch screen a tap ends the effect as a key does, and plays the
  // still picture; after the end, a new tap runs it again. The note's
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
    const fullscreenNow = document.fullscreenElement !== null && !touchOnly;
    if (page.holding) showHint(fullscreenNow ? "Esc leaves fullscreen; Enter or Space plays tilewave" : howToPlay);
    else showHint(fullscreenNow ? "Esc leaves fullscreen; any other key ends tilewave" : howToEnd);
  });
  // Served, the page keeps its files for visits without the network; the
  // one-file page has no manifest and nothing to keep.
  if (document.querySelector('link[rel="manifest"]') && "serviceWorker" in navigator) {
    navigator.serviceWorker.register("sw.js").catch(function () {});
  }
  return page;
})();
