// The served page as visitors use it, in Debian's Chromium through
// playwright-core: run again after the end, a touch screen, reduced motion,
// canvas draws against the browser's paints, the cursor, no JavaScript, and
// a visit without the network after one with it.
// usage: node visitor_test.mjs BUILD_WEB_DIR TILEWAVE_CAPTURE
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { canvasAgainstEffect, framePixelsEqual, launchChromium, launchChromiumProfile, serveBuild }
  from "./page_checks.mjs";

const [webDir, capture] = process.argv.slice(2);
let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) { passed++; console.log(`ok: ${what}`); } else { failed++; console.log(`FAILED: ${what}`); }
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
    check(/^Any key ends tilewave/.test(note) && /Fullscreen/.test(note), `the note at the start: "${note}"`);

    await recordFirstFrames(page);
    // Enter ends it; the same key held down does not run it again.
    await page.keyboard.down("Enter");
    const endedByKey = await ended(page);
    await page.waitForTimeout(300);
    await page.keyboard.up("Enter");
    const after = await page.evaluate(() => ({ open: tilewave_page.open, runs: tilewave_page.runs,
      offer: document.getElementById("text").innerText, cursor: getComputedStyle(document.body).cursor }));
    check(endedByKey && !after.open && after.runs === 1 && /Run it again/.test(after.offer) && after.cursor !== "none",
          `a key ends it, the page offers to run it again ("${after.offer.replace(/\n+/g, " ")}"), ` +
          `with the cursor back, and the key held down does not`);

    // Again by Space, by the button, by Enter: each from the first frame.
    const ways = [["Space", () => page.keyboard.press("Space")],
                  ["the button", () => page.click("#again")],
                  ["Enter", () => page.keyboard.press("Enter")]];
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
    const stillRunning = await page.evaluate(() => tilewave_page.open);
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

  // ---- Reduced motion ----
  {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, reducedMotion: "reduce" });
    const page = watch(await context.newPage());
    await page.goto(site.url);
    const still = await until(page, () => tilewave_page.shownFrame === 0 &&
      getComputedStyle(document.getElementById("play")).display !== "none");
    await page.waitForTimeout(1500);
    const held = await page.evaluate(() => ({ presented: tilewave_page.framesPresented, drawn: tilewave_page.shownFrame }));
    const first = await canvasAgainstEffect(page, capture);
    check(still && held.presented === 1 && held.drawn === 0 && first.number === 0 && first.equal === 64000,
          `with reduced motion the first frame stands still with a play control: ${held.presented} frame ` +
          `presented in 1.5 s, the canvas frame ${first.number} (${first.equal} of 64000 pixels)`);
    await page.click("#play");
    const playing = await until(page, () => tilewave_page.framesPresented > 70 &&
      getComputedStyle(document.getElementById("play")).display === "none");
    const { number, equal } = await canvasAgainstEffect(page, capture);
    check(playing && equal === 64000 && number > 0,
          `play runs it: frame ${number} (${equal} of 64000 pixels), the control gone`);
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

  // ---- Offline after one visit, and installable ----
  {
    // A profile of its own, as a visitor's browser has (a context without
    // one is a private window, where nothing is installed).
    const profile = mkdtempSync(join(tmpdir(), "tilewave-profile-"));
    const context = await launchChromiumProfile(profile, { viewport: { width: 1280, height: 720 } });
    const page = watch(context.pages()[0] ?? await context.newPage());
    await page.goto(site.url);
    await running(page);
    const kept = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      const cache = (await caches.keys()).find((name) => name.startsWith("tilewave-"));
      const files = cache ? (await (await caches.open(cache)).keys()).map((r) => new URL(r.url).pathname) : [];
      return { active: registration.active !== null, files };
    });
    check(kept.active && ["/", "/index.html", "/tilewave.js", "/tilewave.wasm"].every((f) => kept.files.includes(f)),
          `a service worker keeps the page's files: ${kept.files.join(" ")}`);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send("Page.getAppManifest");
    const installability = await cdp.send("Page.getInstallabilityErrors");
    const errors = installability.installabilityErrors.map((e) => e.errorId);
    check(manifest.errors.length === 0 && errors.length === 0,
          `the browser can install it: manifest errors ${JSON.stringify(manifest.errors)}, ` +
          `installability errors ${JSON.stringify(errors)}`);

    await context.setOffline(true);
    site.refuse = true;
    await page.reload();
    const offline = await running(page);
    const { number, equal } = await canvasAgainstEffect(page, capture);
    check(offline && equal === 64000 && site.refused.length === 0,
          `without the network a reload shows the effect: frame ${number} (${equal} of 64000 pixels); ` +
          `${site.refused.length} requests reached the server`);
    site.refuse = false;
    await context.close();
    rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  }

  check(problems.length === 0, `no console errors or warnings${problems.length ? ": " + problems.join(" | ") : ""}`);
} catch (error) {
  check(false, `visitor test stopped: ${error.message}`);
} finally {
  await browser.close();
  site.close();
}
console.log(`visitor: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
