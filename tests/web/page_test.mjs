// The browser build in Debian's Chromium, driven by playwright-core, against
// the page served on 127.0.0.1: its frames and their timing, fullscreen, the
// end, what a screen reader is given, a program that does not load, and the
// README's figure for the .wasm.
// usage: node page_test.mjs BUILD_WEB_DIR TILEWAVE_CAPTURE OUTPUT_DIR
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { availableParallelism } from "node:os";
import { canvasAgainstEffect, check, finish, launchChromium, pageFiles, runsOnAfterInput, serveBuild, unjudged } from "./page_checks.mjs";

const [webDir, capture, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const REFRESH_HZ = 25175000 / (800 * 449);
// A busy machine may leave Chromium short of time for some refreshes: a
// slightly slow reading there says nothing of the page, so it is left
// unjudged when the load is over half the cores (tests run beside it).
function busyMachine() {
  return Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]) > availableParallelism() / 2;
}

const site = await serveBuild(webDir);
const { served, url } = site;

const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
const problems = [];
const foreign = [];
page.on("console", (message) => { if (message.type() === "error" || message.type() === "warning") problems.push(message.text()); });
page.on("pageerror", (error) => problems.push(String(error)));
page.on("request", (request) => { if (!request.url().startsWith(url)) foreign.push(request.url()); });

// Alt+Enter, then the hint's text once fullscreen has begun and the page has
// heard of it (the change event comes after fullscreenElement is set), or
// false when no hint shows within two seconds.
async function fullscreenWithHint() {
  await page.keyboard.press("Alt+Enter");
  return page.waitForFunction(() => {
    const hint = document.getElementById("hint");
    return document.fullscreenElement !== null && getComputedStyle(hint).display !== "none" && hint.textContent;
  }, null, { timeout: 2000 }).then((handle) => handle.jsonValue(), () => false);
}

try {
  await page.goto(url);
  await page.waitForFunction(() => tilewave_page.framesPresented > 10, null, { timeout: 10000 });

  // One frame of the canvas against the effect's.
  const { number, equal } = await canvasAgainstEffect(page, capture);
  check(equal === 64000, `canvas equals frame ${number} of the effect's composition: ${equal} of 64000 pixels`);

  // Every frame as the program scheduled it: the refresh it waited for, when
  // that refresh began, and when the page showed it, until the frames span
  // five seconds of refreshes. A busy machine may hold Chromium back for a
  // second at a time, so the span is counted in refreshes, not waited for on
  // the clock; a page that stops showing frames ends it at 30 s.
  const SPAN_MS = 5000;
  const timeline = await page.evaluate(async (spanMs) => {
    const frames = [];
    const show = tilewave_page.show;
    await new Promise((resolve) => {
      const deadline = setTimeout(resolve, 30000);
      tilewave_page.show = function (heap, video, colors, refresh, refreshMs) {
        frames.push([refresh, refreshMs, performance.now()]);
        show(heap, video, colors, refresh, refreshMs);
        if (refreshMs - frames[0][1] >= spanMs) {
          clearTimeout(deadline);
          resolve();
        }
      };
    });
    tilewave_page.show = show;
    return frames;
  }, SPAN_MS);
  const periodMs = 1000 / REFRESH_HZ;
  const [k0, t0] = timeline[0] ?? [0, 0];
  const [kn, tn, shownLast] = timeline[timeline.length - 1] ?? [0, 0, 0];
  const offGrid = timeline.filter(([k, t]) => Math.abs(t - t0 - (k - k0) * periodMs) > 0.01).length;
  const backwards = timeline.filter(([k], i) => i > 0 && k <= timeline[i - 1][0]).length;
  const early = timeline.filter(([, t, shown]) => shown < t).length;
  const rate = (timeline.length - 1) * 1000 / (tn - t0);
  const shownRate = (timeline.length - 1) * 1000 / (shownLast - timeline[0]?.[2]);
  const lateness = timeline.map(([, t, shown]) => shown - t).sort((a, b) => a - b);
  const figures = `${timeline.length} frames for refreshes ${k0} to ${kn} over ${((tn - t0) / 1000).toFixed(3)} s: ` +
    `${rate.toFixed(2)} Hz as scheduled, ${shownRate.toFixed(2)} Hz as shown; ${kn - k0 + 1 - timeline.length} refreshes without a frame; ` +
    `shown after the refresh began by ${lateness[lateness.length >> 1]?.toFixed(2)} ms (median), ${lateness[lateness.length - 1]?.toFixed(2)} ms (most)`;
  check(tn - t0 >= SPAN_MS && offGrid === 0 && backwards === 0 && early === 0,
        `each frame waits for a later refresh of the ${REFRESH_HZ.toFixed(3)} Hz clock and is not shown before it begins ` +
        `(${offGrid} off the clock, ${backwards} not later, ${early} early): ${figures}`);
  const rateLine = `frame rate ${rate.toFixed(2)} Hz (${REFRESH_HZ.toFixed(3)} within 2 %): ${figures}`;
  // Below three quarters of the refresh is a page that skips refreshes of
  // its own accord (every other one gives a half), on any machine.
  if (rate / REFRESH_HZ < 0.98 && rate / REFRESH_HZ >= 0.75 && busyMachine()) {
    unjudged(`${rateLine}, on a machine with a load over half its cores`);
  } else {
    check(Math.abs(rate / REFRESH_HZ - 1) <= 0.02, rateLine);
  }

  // Past the note's four seconds, a screen reader has the picture alone,
  // named for what it shows.
  const running = await page.locator("body").ariaSnapshot();
  check(/^- '?img "tilewave: [^"]*tiles[^"]*interference pattern[^"]*"'?$/m.test(running) && !/button/.test(running),
        `running, a screen reader is given the picture, named: ${JSON.stringify(running)}`);

  await page.screenshot({ path: join(outDir, "page.png") });
  const box = await page.evaluate(() => {
    const r = document.getElementById("screen").getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, bg: getComputedStyle(document.body).backgroundColor };
  });
  check(box.w === 960 && box.h === 720 && box.x === 160 && box.y === 0 && box.bg === "rgb(0, 0, 0)",
        `picture 4:3 at ${box.w}x${box.h}+${box.x}+${box.y} on a black page (screenshot in ${outDir}/page.png)`);

  await page.keyboard.press("Shift");
  check(await runsOnAfterInput(page), "Shift alone does not end it");

  // Fullscreen: the browser leaves it on Esc and keeps the key, so the page
  // says that the next key ends the effect. Here the browser's part is
  // exitFullscreen without a key event.
  const entered = await fullscreenWithHint();
  check(/Esc leaves fullscreen/.test(entered), `Alt+Enter: fullscreen, with the hint "${entered}"`);
  await page.evaluate(() => document.exitFullscreen());
  const leftHint = await page.waitForFunction(() => {
    const hint = document.getElementById("hint");
    return document.fullscreenElement === null && /^Any key ends/.test(hint.textContent) && hint.textContent;
  }, null, { timeout: 2000 }).then((handle) => handle.jsonValue(), () => false);
  const runsOn = await runsOnAfterInput(page);
  check(runsOn && leftHint !== false,
        `out of fullscreen without a key the effect runs on (${runsOn}), with the hint "${leftHint}"`);

  await page.keyboard.press("q");
  const ended = await page.waitForFunction(() => tilewave_page.ended, null, { timeout: 2000 })
    .then(() => true, () => false);
  const text = await page.evaluate(() => document.getElementById("text").innerText);
  const stopped = await page.evaluate(() => tilewave_page.framesPresented);
  await page.waitForTimeout(200);
  const still = await page.evaluate(() => ({ frames: tilewave_page.framesPresented,
                                             hint: getComputedStyle(document.getElementById("hint")).display }));
  await page.screenshot({ path: join(outDir, "ended.png") });
  check(ended && /ended/.test(text) && /Run it again/.test(text) && still.frames === stopped && still.hint === "none",
        `the next key ends it and the page says so, without the hint: "${text.replace(/\n+/g, " ")}"`);
  // The end is a status, which a screen reader reads out when it changes,
  // with the control that runs it again.
  const endedTree = await page.locator("body").ariaSnapshot();
  check(/^- status:\n  - text: tilewave has ended\.\n  - button "Run it again"\n  - text: or Enter or Space$/m.test(endedTree) &&
        !/img/.test(endedTree),
        `at the end a screen reader is told so in a status, with the run-again control: ${JSON.stringify(endedTree)}`);

  // An Escape the page does get (here the headless browser passes it on)
  // ends the effect and leaves fullscreen.
  await page.reload();
  await page.waitForFunction(() => tilewave_page.framesPresented > 10, null, { timeout: 10000 });
  await fullscreenWithHint();
  await page.keyboard.press("Escape");
  const escaped = await page.waitForFunction(() => tilewave_page.ended && document.fullscreenElement === null,
                                             null, { timeout: 2000 }).then(() => true, () => false);
  check(escaped, "an Escape the page gets in fullscreen ends it and leaves fullscreen");

  // The hint goes by itself.
  await page.reload();
  await page.waitForFunction(() => tilewave_page.framesPresented > 10, null, { timeout: 10000 });
  const shown = await fullscreenWithHint() !== false;
  const gone = await page.evaluate(async () => {
    const hint = document.getElementById("hint");
    const start = performance.now();
    while (getComputedStyle(hint).display !== "none" && performance.now() - start < 15000) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return { after: performance.now() - start, hidden: getComputedStyle(hint).display === "none" };
  });
  check(shown && gone.hidden, `the hint goes by itself: shown at first ${shown}, ` +
        `gone ${(gone.after / 1000).toFixed(1)} s later (4 s set, 15 s allowed)`);

  check(problems.length === 0, `no console errors or warnings${problems.length ? ": " + problems.join(" | ") : ""}`);
  check(foreign.length === 0 && served.every((p) => pageFiles.has(p)),
        `requests only for the page's own files: ${[...new Set(served)].join(" ")}${foreign.length ? " and " + foreign.join(" ") : ""}`);

  // A program that does not load: the page says so, in its status, instead
  // of a black screen. The WebAssembly missing (the host does not serve it),
  // its request failing, bytes that are no module, a module that does not
  // link into an instance (it asks for an import the program lacks), and the
  // program's script missing.
  const notLinking = Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 4, 1, 0x60, 0, 0,
                                  2, 8, 1, 1, 0x61, 2, 0x7a, 0x7a, 0, 0]);
  const faults = [
    ["the .wasm not found", "**/tilewave.wasm", (route) => route.fulfill({ status: 404, body: "" })],
    ["the .wasm's request failing", "**/tilewave.wasm", (route) => route.abort("failed")],
    ["a .wasm that is no module", "**/tilewave.wasm",
     (route) => route.fulfill({ status: 200, contentType: "application/wasm", body: Buffer.from("\0asm\x01\0\0\0tilewave") })],
    ["a .wasm that does not link", "**/tilewave.wasm",
     (route) => route.fulfill({ status: 200, contentType: "application/wasm", body: notLinking })],
    ["tilewave.js not found", "**/tilewave.js", (route) => route.fulfill({ status: 404, body: "" })],
  ];
  for (const [how, pattern, answer] of faults) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, serviceWorkers: "block" });
    const failing = await context.newPage();
    await context.route(pattern, answer);
    await failing.goto(url);
    const said = await failing.waitForFunction(() => document.getElementById("message").textContent, null,
                                               { timeout: 10000 }).then((h) => h.jsonValue(), () => "");
    const shown = await failing.evaluate(() => getComputedStyle(document.getElementById("screen")).display);
    const tree = await failing.locator("body").ariaSnapshot();
    check(said === "tilewave could not be loaded." && shown === "none" &&
          tree === "- status: tilewave could not be loaded.",
          `${how}: the page says "${said}" (canvas ${shown}), to a screen reader too: ${JSON.stringify(tree)}`);
    await context.close();
  }

  // The README's figure for the .wasm, in KB of 1024 bytes, rounded.
  const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const figure = Number(readme.match(/a (\d+) KB `\.wasm`/)?.[1]);
  const bytes = statSync(join(webDir, "tilewave.wasm")).size;
  check(figure === Math.round(bytes / 1024),
        `the README's "${figure} KB .wasm" is the built one's ${bytes} bytes (${(bytes / 1024).toFixed(2)} KB)`);
} catch (error) {
  check(false, `page test stopped: ${error.message}`);
} finally {
  await browser.close();
  site.close();
}
finish("web");
