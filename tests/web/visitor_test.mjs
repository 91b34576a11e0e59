// The served page as visitors use it, in Debian's Chromium through
// playwright-core: run again after the end, a held key, a touch screen and a
// 320 px one, reduced motion, canvas draws against the browser's paints, the
// cursor, no JavaScript, a first visit that downloads each file once, a
// visit without the network after one with it, and a new build picked up.
// usage: node visitor_test.mjs BUILD_WEB_DIR TILEWAVE_CAPTURE
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { READ_CANVAS, canvasAgainstEffect, check, finish, framePixelsEqual, launchChromium, launchChromiumPipe,
         launchChromiumProfile, pageFiles, runsOnAfterInput, serveBuild, unjudged } from "./page_checks.mjs";

const [webDir, capture] = process.argv.slice(2);
// The load of the last minute, and whether it is at least the processors.
function busyMachine() {
  const load = readFileSync("/proc/loadavg", "utf8").split(" ")[0];
  return { busy: Number(load) >= availableParallelism(), load: `${load} on ${availableParallelism()}` };
}

// Until the page's condition (given `arg`) holds: true, or false after `ms`.
function until(page, condition, ms = 10000, arg = null) {
  return page.waitForFunction(condition, arg, { timeout: ms }).then(() => true, () => false);
}
const running = (page) => until(page, () => tilewave_page.open && tilewave_page.framesPresented > 10);

// From now on, the first canvas draw of each later run with a frame on it:
// the run, the frame's number and its 320 x 200 RGBA pixels; and the video
// memory (palette indices) of the first frame each run presents.
async function recordFirstFrames(page) {
  await page.evaluate(() => {
    window.firstFrames = { drawn: {}, presented: {} };
    const frame = document.getElementById("frame");
    const copy = document.createElement("canvas");
    copy.width = 320;
    copy.height = 200;
    const reader = copy.getContext("2d", { willReadFrequently: true });
    const drawImage = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      drawImage.apply(this, args);
      const run = tilewave_page.runs;
      if (this.canvas.id !== "screen" || tilewave_page.shownFrame < 0 || firstFrames.drawn[run]) return;
      drawImage.call(reader, frame, 0, 0);  // a copy to read, not counted as a draw of the page
      firstFrames.drawn[run] = { number: tilewave_page.shownFrame,
        rgba: Array.from(reader.getImageData(0, 0, 320, 200).data) };
    };
    const show = tilewave_page.show;
    tilewave_page.show = function (heap, video, ...rest) {
      const run = tilewave_page.runs;
      if (!firstFrames.presented[run]) {
        firstFrames.presented[run] = { number: tilewave_page.framesPresented,
                                       indices: Array.from(heap.subarray(video, video + 64000)) };
      }
      show(heap, video, ...rest);
    };
  });
}
// The first frame of run `run`, presented and drawn, against the effect's.
async function firstFramesOfRun(page, run) {
  const first = await page.evaluate((n) => firstFrames.presented[n] && firstFrames.drawn[n] &&
    { presented: firstFrames.presented[n].number, drawn: firstFrames.drawn[n].number,
      indices: firstFrames.presented[n].indices, rgba: firstFrames.drawn[n].rgba }, run);
  if (!first) return null;
  const frame0 = execFileSync(capture, ["--frame", "0", "--format", "raw", "-o", "-"]);
  const indicesEqual = first.indices.filter((v, i) => v === frame0[i]).length;
  return { presented: first.presented, drawn: first.drawn, indicesEqual,
           pixelsEqual: framePixelsEqual(first.rgba, first.drawn, capture) };
}
// A key, a click or a tap ends the run; true once the page says it ended.
async function ended(page) {
  return until(page, () => tilewave_page.ended && !tilewave_page.open, 3000);
}

// The build's page files in a folder of their own, to be changed.
function copyOfBuild() {
  const folder = mkdtempSync(join(tmpdir(), "tilewave-site-"));
  for (const path of pageFiles) {
    if (path === "/") continue;
    mkdirSync(dirname(join(folder, path)), { recursive: true });
    copyFileSync(join(webDir, path), join(folder, path));
  }
  return folder;
}

const site = await serveBuild(webDir);
const browser = await launchChromium();
const problems = [];
function watch(page) {
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") problems.push(m.text()); });
  page.on("pageerror", (error) => problems.push(String(error)));
  return page;
}

try {
  // ---- Run again, on a desktop ----
  {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    check(await running(page), "the page runs");
    const cursor = () => page.evaluate(() => getComputedStyle(document.body).cursor);
    const hiddenCursor = await cursor();
    await page.mouse.move(300, 300);
    await page.mouse.move(310, 305);
    const movedCursor = await cursor();
    const hiddenAgain = await until(page, () => getComputedStyle(document.body).cursor === "none", 10000);
    check(hiddenCursor === "none" && movedCursor !== "none" && hiddenAgain,
          `the cursor is hidden while it runs (${hiddenCursor}), back when the mouse moves (${movedCursor}), ` +
          `hidden again when it rests (${hiddenAgain})`);
    const note = await page.evaluate(() => document.getElementById("note").innerText);
    check(/^Any key ends tilewave; Alt\+Enter or a double click goes fullscreen/.test(note) && /Fullscreen$/.test(note),
          `the note at the start names the ways to fullscreen that do not end it: "${note}"`);
    // A double click: fullscreen, and the effect runs on.
    await page.mouse.dblclick(640, 360);
    const doubleFull = await until(page, () => document.fullscreenElement !== null, 3000);
    const doubleRunsOn = await runsOnAfterInput(page);
    await page.evaluate(() => document.exitFullscreen());
    check(doubleFull && doubleRunsOn, `a double click asks for fullscreen (${doubleFull}) and the effect runs on (${doubleRunsOn})`);

    await recordFirstFrames(page);
    // Enter ends it; the same key held down, its repeats as the browser sends
    // them (keydown with repeat set), does not run it again.
    await page.keyboard.down("Enter");
    const endedByKey = await ended(page);
    for (let i = 0; i < 3; i++) await page.keyboard.down("Enter");
    const after = await page.evaluate(() => ({ open: tilewave_page.open, runs: tilewave_page.runs,
      offer: document.getElementById("text").innerText, cursor: getComputedStyle(document.body).cursor }));
    await page.keyboard.up("Enter");
    check(endedByKey && !after.open && after.runs === 1 && /Run it again/.test(after.offer) && after.cursor !== "none",
          `a key ends it, the page offers to run it again ("${after.offer.replace(/\n+/g, " ")}"), ` +
          `with the cursor back, and the key held down, repeating, does not`);

    // Again by Space, by the button, by Enter: each from the first frame.
    // Enter stays down, repeating, and does not end the new run.
    const ways = [["Space", () => page.keyboard.press("Space")],
                  ["the button", () => page.click("#again")],
                  ["Enter", () => page.keyboard.down("Enter")]];
    for (const [index, [how, start]] of ways.entries()) {
      const run = index + 2;
      await start();
      const again = await until(page, (n) => tilewave_page.runs === n && tilewave_page.framesPresented > 70, 10000, run);
      const first = await firstFramesOfRun(page, run);
      const { number, equal } = await canvasAgainstEffect(page, capture);
      check(again && first && first.presented === 0 && first.indicesEqual === 64000 &&
            first.pixelsEqual === 64000 && first.drawn === 0 && number > 70 && equal === 64000,
            `${how} runs it again from the first frame: presented frame ${first?.presented} is frame 0 ` +
            `(${first?.indicesEqual} of 64000 indices), the canvas shows frame ${first?.drawn} first ` +
            `(${first?.pixelsEqual} of 64000 pixels) and then frame ${number} (${equal} of 64000)`);
      if (how === "Enter") {
        for (let i = 0; i < 3; i++) await page.keyboard.down("Enter");
        check(await runsOnAfterInput(page), "Enter held down after it ran it again: its repeats do not end the new run");
        await page.keyboard.up("Enter");
      }
      await page.keyboard.press("q");
      check(await ended(page), `a key ends run ${run}`);
    }
    await context.close();
  }

  // ---- Canvas draws against the browser's paints ----
  {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    await running(page);
    const counts = await page.evaluate(async () => {
      const c = { paints: 0, draws: 0, puts: 0, presented: -tilewave_page.framesPresented };
      const drawImage = CanvasRenderingContext2D.prototype.drawImage;
      const putImageData = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.drawImage = function (...args) { c.draws++; drawImage.apply(this, args); };
      CanvasRenderingContext2D.prototype.putImageData = function (...args) { c.puts++; putImageData.apply(this, args); };
      let counting = true;
      (function paint() { if (counting) { c.paints++; requestAnimationFrame(paint); } })();
      const start = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 3000));
      counting = false;
      c.presented += tilewave_page.framesPresented;
      c.seconds = (performance.now() - start) / 1000;
      return c;
    });
    const perSecond = (n) => (n / counts.seconds).toFixed(1);
    check(counts.draws > 0 && counts.draws <= counts.paints + 1 && counts.puts <= counts.paints + 1 &&
          counts.draws <= counts.presented,
          `canvas drawn only when the browser paints: ${perSecond(counts.draws)} draws and ` +
          `${perSecond(counts.puts)} frame copies a second, ${perSecond(counts.paints)} paints, ` +
          `${perSecond(counts.presented)} frames presented`);
    await context.close();
  }

  // ---- A touch screen ----
  {
    const context = await browser.newContext({ viewport: { width: 915, height: 412 }, hasTouch: true, isMobile: true });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    const started = await running(page);
    const note = await page.evaluate(() => ({ text: document.getElementById("note-text").innerText,
      shown: getComputedStyle(document.getElementById("note")).display !== "none",
      fullscreen: !document.getElementById("fullscreen").hidden }));
    check(started && note.shown && /Tap to end|a tap ends/.test(note.text) && note.fullscreen,
          `on a touch screen the note says "${note.text}" and offers fullscreen (${note.fullscreen})`);
    await page.tap("#fullscreen");
    const full = await until(page, () => document.fullscreenElement !== null, 3000);
    const stillRunning = await runsOnAfterInput(page);
    check(full && stillRunning, `a tap on the note's button asks for fullscreen (${full}) and the effect runs on (${stillRunning})`);
    await page.touchscreen.tap(400, 200);
    const endedByTap = await ended(page);
    await page.waitForTimeout(300);
    const runs = await page.evaluate(() => tilewave_page.runs);
    check(endedByTap && runs === 1, "a tap ends it, and that tap does not run it again");
    await page.touchscreen.tap(400, 200);
    const again = await until(page, () => tilewave_page.runs === 2 && tilewave_page.framesPresented > 10);
    const { number, equal } = await canvasAgainstEffect(page, capture);
    check(again && equal === 64000, `a new tap runs it again: frame ${number} (${equal} of 64000 pixels)`);
    await context.close();
  }

  // ---- A 320 px wide phone ----
  {
    const context = await browser.newContext({ viewport: { width: 320, height: 568 }, hasTouch: true, isMobile: true });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    const started = await running(page);
    const box = (id) => page.evaluate((i) => {
      const r = document.getElementById(i).getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    }, id);
    const note = await box("note");
    await page.touchscreen.tap(160, 200);
    const endedByTap = await ended(page);
    const button = await box("again");
    const words = await box("again-how");
    const how = await page.evaluate(() => document.getElementById("again-how").textContent);
    const fits = (b) => b.left >= 0 && b.right <= 320;
    // One line: the words beside the button, level with it, within the screen.
    check(started && endedByTap && fits(note) && fits(button) && fits(words) && words.left >= button.right &&
          words.top >= button.top && words.bottom <= button.bottom,
          `at 320 px the note fits (${note.left.toFixed(0)} to ${note.right.toFixed(0)}) and "${how}" stands beside ` +
          `its button: button ${JSON.stringify(button)}, words ${JSON.stringify(words)}`);
    await context.close();
  }

  // ---- Reduced motion ----
  {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, reducedMotion: "reduce" });
    // Every draw of the canvas, from the page's first: the run and the frame.
    await context.addInitScript(() => {
      window.drawnFrames = [];
      const drawImage = CanvasRenderingContext2D.prototype.drawImage;
      CanvasRenderingContext2D.prototype.drawImage = function (...args) {
        drawImage.apply(this, args);
        if (this.canvas.id === "screen") drawnFrames.push([tilewave_page.runs, tilewave_page.shownFrame]);
      };
    });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    const playShown = () => getComputedStyle(document.getElementById("play")).display !== "none";
    // The picture held still, on run `run`: the frame, against the effect's,
    // its greys, and what the note says.
    const heldStill = async (run) => {
      const still = await until(page, (n) => tilewave_page.runs === n && tilewave_page.shownFrame >= 0 &&
        getComputedStyle(document.getElementById("play")).display !== "none", 10000, run);
      await page.waitForTimeout(1500);
      const state = await page.evaluate((n) => ({
        presented: tilewave_page.framesPresented, drawn: drawnFrames.filter(([r, f]) => r === n && f >= 0).map(([, f]) => f),
        note: document.getElementById("note").innerText,
        noteShown: getComputedStyle(document.getElementById("note")).display !== "none" }), run);
      const shot = await page.evaluate(READ_CANVAS);
      const greys = new Set(shot.rgba.filter((_, i) => i % 4 === 0)).size;
      const equal = framePixelsEqual(shot.rgba, shot.number, capture);
      const held = still && state.drawn.length > 0 && state.drawn.every((f) => f === shot.number) &&
                   state.presented === shot.number + 1;
      return { held, number: shot.number, greys, equal, ...state };
    };
    // Frame 0 is two greys, black tiles in white frames: the still picture
    // shows the pattern, in many of the 64 the DAC has.
    const first = await heldStill(1);
    check(first.held && first.equal === 64000 && first.greys >= 32,
          `with reduced motion one frame stands still, with a play control: frame ${first.number} ` +
          `(${first.equal} of 64000 pixels), the only one drawn (${first.drawn.length} draws), nothing made after it ` +
          `in 1.5 s (${first.presented} presented); it shows the pattern in ${first.greys} greys`);
    check(first.noteShown && /^Enter or Space plays tilewave; Alt\+Enter or a double click goes fullscreen/.test(first.note) &&
          !/ends/.test(first.note), `while it holds, the note says how to play: "${first.note}"`);

    // Tab moves focus as on any page, to the play control, and ends nothing.
    const focus = [];
    for (let i = 0; i < 2; i++) {
      await page.keyboard.press("Tab");
      focus.push(await page.evaluate(() => document.activeElement.id));
    }
    const afterTab = await page.evaluate(() => ({ runs: tilewave_page.runs, presented: tilewave_page.framesPresented,
                                                  open: tilewave_page.open }));
    check(focus.includes("play") && afterTab.runs === 1 && afterTab.open && afterTab.presented === first.presented,
          `Tab moves focus (${focus.join(", ")}) and the picture holds (run ${afterTab.runs}, ` +
          `${afterTab.presented} frames presented)`);

    // Enter on the play control plays from the first frame; held down, its
    // repeats do not end it.
    await recordFirstFrames(page);
    await page.keyboard.down("Enter");
    const playing = await until(page, () => tilewave_page.runs === 2 && tilewave_page.framesPresented > 70 &&
      getComputedStyle(document.getElementById("play")).display === "none");
    for (let i = 0; i < 3; i++) await page.keyboard.down("Enter");
    const repeatsRunOn = await runsOnAfterInput(page);
    await page.keyboard.up("Enter");
    const played = await firstFramesOfRun(page, 2);
    const { number, equal } = await canvasAgainstEffect(page, capture);
    const note = await page.evaluate(() => document.getElementById("note").innerText);
    check(playing && played && played.presented === 0 && played.indicesEqual === 64000 && played.drawn === 0 &&
          played.pixelsEqual === 64000 && equal === 64000 && repeatsRunOn && /^Any key ends tilewave/.test(note),
          `Enter plays it from the first frame: frame ${played?.presented} presented first (${played?.indicesEqual} ` +
          `of 64000 indices), frame ${played?.drawn} drawn first (${played?.pixelsEqual} of 64000 pixels), then frame ` +
          `${number} (${equal} of 64000); the key's repeats do not end it (${repeatsRunOn}); the note: "${note}"`);

    // A run again holds still again, and plays by its control.
    await page.keyboard.press("q");
    check(await ended(page), "a key ends it");
    await page.keyboard.press("Enter");
    const second = await heldStill(3);
    check(second.held && second.number === first.number && second.equal === 64000 && /plays/.test(second.note),
          `run again, it holds frame ${second.number} still again (${second.equal} of 64000 pixels, ` +
          `${second.presented} presented), the note "${second.note}"`);
    await page.click("#play");
    const again = await until(page, () => tilewave_page.runs === 4 && tilewave_page.framesPresented > 70);
    const replayed = await firstFramesOfRun(page, 4);
    check(again && replayed?.drawn === 0 && replayed?.pixelsEqual === 64000 && !(await page.evaluate(playShown)),
          `its play control plays it from frame ${replayed?.drawn} (${replayed?.pixelsEqual} of 64000 pixels)`);
    await context.close();
  }

  // ---- Reduced motion on a touch screen ----
  {
    const context = await browser.newContext({ viewport: { width: 915, height: 412 }, hasTouch: true, isMobile: true,
                                               reducedMotion: "reduce" });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    const held = await until(page, () => tilewave_page.shownFrame >= 0 &&
      getComputedStyle(document.getElementById("play")).display !== "none");
    const note = await page.evaluate(() => document.getElementById("note-text").textContent);
    await page.touchscreen.tap(100, 100);
    const played = await until(page, () => tilewave_page.runs === 2 && tilewave_page.framesPresented > 10);
    const runsOn = played && await runsOnAfterInput(page);
    const playing = await page.evaluate(() => document.getElementById("note-text").textContent);
    check(held && note === "Tap to play" && played && runsOn && playing === "Tap to end",
          `with reduced motion on a touch screen the still picture's note says "${note}", and a tap plays it ` +
          `(${played}, running on: ${runsOn}), the note then "${playing}"`);
    await context.close();
  }

  // ---- No JavaScript ----
  {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(site.url);
    const words = await page.evaluate(() => document.body.innerText).catch(() => null) ??
                  await page.locator("body").innerText();
    check(/JavaScript/.test(words), `without JavaScript the page says so: "${words.trim()}"`);
    await context.close();
  }

  // ---- Offline after one visit, installable, and a new build ----
  {
    const folder = copyOfBuild();
    const own = await serveBuild(folder);
    // A profile of its own, as a visitor's browser has (a context without
    // one is a private window, where nothing is installed).
    const profile = mkdtempSync(join(tmpdir(), "tilewave-profile-"));
    const context = await launchChromiumProfile(profile, { viewport: { width: 1280, height: 720 } });
    const page = watch(context.pages()[0] ?? await context.newPage());
    const kept = () => page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      const names = (await caches.keys()).filter((name) => name.startsWith("tilewave-"));
      const cache = await caches.open(names[0]);
      const files = (await cache.keys()).map((r) => new URL(r.url).pathname);
      return { active: registration.active !== null, names, files,
               page: await (await cache.match("index.html")).text() };
    });
    await page.goto(own.url);
    await running(page);
    const first = await kept();
    // The first visit downloads each file once: the worker keeps the copies
    // the page has just fetched, and fetches only the others.
    const asked = {};
    for (const path of own.sent) asked[path] = (asked[path] ?? 0) + 1;
    const twice = Object.entries(asked).filter(([, n]) => n > 1);
    const listed = [...pageFiles].filter((f) => f !== "/sw.js");
    check(first.active && listed.every((f) => first.files.includes(f)) && twice.length === 0,
          `a service worker keeps the page's files (${first.files.join(" ")}), each sent once on the first ` +
          `visit (${own.served.length} requests): ${Object.entries(asked).map(([f, n]) => `${f} ${n}`).join(", ")}`);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send("Page.getAppManifest");
    const installability = await cdp.send("Page.getInstallabilityErrors");
    const errors = installability.installabilityErrors.map((e) => e.errorId);
    check(manifest.errors.length === 0 && errors.length === 0,
          `the browser can install it: manifest errors ${JSON.stringify(manifest.errors)}, ` +
          `installability errors ${JSON.stringify(errors)}`);

    await context.setOffline(true);
    own.refuse = true;
    await page.reload();
    const offline = await running(page);
    const { number, equal } = await canvasAgainstEffect(page, capture);
    check(offline && equal === 64000 && own.refused.length === 0,
          `without the network a reload shows the effect: frame ${number} (${equal} of 64000 pixels); ` +
          `${own.refused.length} requests reached the server`);
    own.refuse = false;
    await context.close();
    own.close();
    rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
    rmSync(folder, { recursive: true, force: true });
  }

  // ---- A new build ----
  // Over Chromium's DevTools pipe alone: under playwright the worker's update
  // waits a minute for it.
  {
    const folder = copyOfBuild();
    const own = await serveBuild(folder);
    const pipe = launchChromiumPipe();
    try {
      const { targetInfos } = await pipe.send("Target.getTargets");
      const tab = targetInfos.find((target) => target.type === "page");
      const { sessionId } = await pipe.send("Target.attachToTarget", { targetId: tab.targetId, flatten: true });
      // An expression of the page, its promise awaited, its value returned.
      const evaluate = async (expression) => {
        const { result, exceptionDetails } = await pipe.send("Runtime.evaluate",
          { expression, awaitPromise: true, returnByValue: true }, sessionId);
        if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
        return result.value;
      };
      // Until the page's condition (an expression that may await) holds.
      const holds = (condition, ms = 30000) => evaluate(`(async () => {
        const start = performance.now();
        while (!(await (async () => { try { return ${condition}; } catch { return false; } })())) {
          if (performance.now() - start > ${ms}) return false;
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return true;
      })()`);
      // A new visit: the page left behind is marked, so that the checks read
      // the new one.
      const visit = async () => {
        await evaluate("window.left = true");
        await pipe.send("Page.navigate", { url: own.url }, sessionId);
        const runs = await holds("!window.left && tilewave_page.framesPresented > 10");
        return runs && evaluate("document.title");
      };
      const first = await visit();
      const kept = await holds("navigator.serviceWorker.controller !== null");
      // Another page, and a worker with its new cache name, as a new build
      // gives.
      const index = readFileSync(join(folder, "index.html"), "utf8");
      writeFileSync(join(folder, "index.html"), index.replace("<title>tilewave</title>", "<title>tilewave, rebuilt</title>"));
      const worker = readFileSync(join(folder, "sw.js"), "utf8");
      const oldName = worker.match(/tilewave-[0-9a-f]{16}/)[0];
      const newName = oldName === "tilewave-0123456789abcdef" ? "tilewave-fedcba9876543210" : "tilewave-0123456789abcdef";
      writeFileSync(join(folder, "sw.js"), worker.replace(oldName, newName));
      // The next visit shows the kept build, and the browser fetches the new
      // one, which takes the old one's place; the visit after shows it.
      const servedBefore = own.served.length;
      const next = await visit();
      const newOnly = `(await caches.keys()).filter((n) => n.startsWith("tilewave-")).join() === "${newName}"`;
      let replaced = await holds(newOnly);
      // When the browser checks for a new worker is its own affair: Chromium
      // waits for the page's network to be quiet, which a machine busier than
      // its cores can put off past the wait. Where it has not even asked for
      // sw.js by then, that wait is left unjudged, and the check is asked for
      // (registration.update()): what the page's worker then does is judged
      // as before.
      if (!replaced && !own.served.slice(servedBefore).includes("/sw.js")) {
        const { busy, load } = busyMachine();
        if (busy) {
          unjudged(`the browser's own check for a new worker within 30 s of the visit: it never asked ` +
                      `for sw.js, on a machine busier than its cores (load ${load}); the check asked for instead`);
          await evaluate("navigator.serviceWorker.getRegistration().then((r) => r.update())");
          replaced = await holds(newOnly);
        }
      }
      // Where the update stands, for a failure to name.
      const workers = await evaluate(`(async () => {
        const r = await navigator.serviceWorker.getRegistration();
        const state = (w) => w ? w.state : "none";
        return \`installing \${state(r?.installing)}, waiting \${state(r?.waiting)}, active \${state(r?.active)}, \` +
               \`caches \${(await caches.keys()).join(" ")}\`;
      })()`);
      const asked = own.served.slice(servedBefore).join(" ");
      const after = await visit();
      check(first === "tilewave" && kept && next === "tilewave" && replaced && after === "tilewave, rebuilt",
            `a new build: the first visit shows "${first}" and keeps it (${kept}), the next "${next}" and fetches ` +
            `the new build into ${newName} in place of ${oldName} (${replaced}), the visit after "${after}"` +
            (replaced ? "" : `; after the next visit: ${workers}; asked for since: ${asked}`));
    } finally {
      await pipe.close();
      own.close();
      rmSync(folder, { recursive: true, force: true });
    }
  }

  check(problems.length === 0, `no console errors or warnings${problems.length ? ": " + problems.join(" | ") : ""}`);
} catch (error) {
  check(false, `visitor test stopped: ${error.message}`);
} finally {
  await browser.close();
  site.close();
}
finish("visitor");
