// The page in a tab that goes to the background for five seconds and comes
// back, in Debian's Chromium over its DevTools pipe (a second tab brought to
// the front, then the page's tab again): while hidden nothing is presented
// or drawn and the program does not run; on return it goes on from the frame
// it showed, at its own rate, the canvas showing the effect's frames.
// usage: node hidden_test.mjs BUILD_WEB_DIR TILEWAVE_CAPTURE
import { READ_CANVAS, check, finish, framePixelsEqual, launchChromiumPipe, serveBuild } from "./page_checks.mjs";

const [webDir, capture] = process.argv.slice(2);
const REFRESH_HZ = 25175000 / (800 * 449);
const HIDDEN_MS = 5000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const site = await serveBuild(webDir);
const browser = launchChromiumPipe();
try {
  const { targetInfos } = await browser.send("Target.getTargets");
  const tab = targetInfos.find((target) => target.type === "page");
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId: tab.targetId, flatten: true });
  // An expression of the page, its promise awaited, its value returned.
  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await browser.send("Runtime.evaluate",
      { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  };
  // Until the page's condition holds (true), or false after `ms`.
  const until = (condition, ms) => evaluate(`(async () => {
    const start = performance.now();
    while (!(typeof tilewave_page !== "undefined" && (${condition}))) {
      if (performance.now() - start > ${ms}) return false;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return true;
  })()`);

  await browser.send("Page.navigate", { url: site.url }, sessionId);
  check(await until("tilewave_page.framesPresented > 10", 10000), "the page runs in a tab of its own");

  // Every frame presented, every canvas draw, every check the program makes
  // of whether it may run, and each paint of the browser, with whether the
  // page was hidden then.
  await evaluate(`(() => {
    const log = { shows: [], draws: [], checks: [], paints: [], changes: [] };
    window.hiddenLog = log;
    const show = tilewave_page.show;
    tilewave_page.show = function (...args) {
      log.shows.push([tilewave_page.framesPresented, document.hidden, performance.now()]);
      show(...args);
    };
    const mayRun = tilewave_page.mayRun;
    tilewave_page.mayRun = function () {
      log.checks.push([document.hidden, performance.now()]);
      return mayRun();
    };
    const drawImage = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      drawImage.apply(this, args);
      if (this.canvas.id === "screen") log.draws.push([tilewave_page.shownFrame, document.hidden, performance.now()]);
    };
    (function paint() { log.paints.push([document.hidden, performance.now()]); requestAnimationFrame(paint); })();
    // Captured at the window, before the page's own listeners hear of it.
    window.addEventListener("visibilitychange", () => log.changes.push([document.hidden, performance.now()]), true);
  })()`);
  await sleep(500);

  const other = await browser.send("Target.createTarget", { url: "about:blank", newWindow: false, background: false });
  const hidden = await until("document.hidden", 5000);
  await sleep(HIDDEN_MS);
  await browser.send("Target.activateTarget", { targetId: tab.targetId });
  const shown = await until("!document.hidden", 5000);
  await sleep(1000);
  const log = await evaluate("hiddenLog");
  const shot = await evaluate(READ_CANVAS);
  await browser.send("Target.closeTarget", { targetId: other.targetId });

  const hiddenAt = log.changes.find(([isHidden]) => isHidden)?.[1] ?? Infinity;
  const shownAt = log.changes.find(([isHidden, t]) => !isHidden && t > hiddenAt)?.[1] ?? -Infinity;
  check(hidden && shown && shownAt - hiddenAt >= HIDDEN_MS,
        `the tab was hidden for ${((shownAt - hiddenAt) / 1000).toFixed(2)} s behind a second tab, then shown again`);

  if (process.env.DEBUG_HIDDEN) console.log(JSON.stringify({ hiddenAt, shownAt, shows: log.shows.filter(([, , t]) => Math.abs(t - hiddenAt) < 100 || Math.abs(t - shownAt) < 100), checks: log.checks.filter(([, t]) => Math.abs(t - hiddenAt) < 200 || t > hiddenAt && t < shownAt + 50), changes: log.changes }));
  const during = (t) => t > hiddenAt && t < shownAt;
  const showsHidden = log.shows.filter(([, isHidden, t]) => isHidden || during(t)).length;
  const drawsHidden = log.draws.filter(([, isHidden, t]) => isHidden || during(t)).length;
  const paintsHidden = log.paints.filter(([isHidden, t]) => isHidden || during(t)).length;
  const checksHidden = log.checks.filter(([isHidden, t]) => isHidden || during(t)).length;
  // The program may look once more when its sleep ends, and the page once
  // as it is shown again; then it waits without a timer.
  check(showsHidden === 0 && drawsHidden === 0 && checksHidden <= 3,
        `nothing while hidden: ${showsHidden} frames presented, ${drawsHidden} canvas draws, ` +
        `${checksHidden} checks of the program (3 allowed); the browser painted ${paintsHidden} times`);

  const before = log.shows.filter(([, , t]) => t < hiddenAt);
  const after = log.shows.filter(([, , t]) => t > shownAt);
  const lastShown = before[before.length - 1]?.[0];
  const firstAfter = after[0]?.[0];
  const drawnBefore = log.draws.filter(([number, , t]) => t < hiddenAt && number >= 0);
  const drawnAfter = log.draws.filter(([number, , t]) => t > shownAt && number >= 0);
  const lastDrawn = drawnBefore[drawnBefore.length - 1]?.[0];
  const firstDrawn = drawnAfter[0]?.[0];
  // The last frame presented before may not have been painted yet when the
  // tab went: then it is the first one drawn on return. The first frame
  // presented after is drawn too.
  const firstUndrawn = lastDrawn === lastShown ? lastShown + 1 : lastShown;
  check(firstAfter === lastShown + 1 && firstDrawn === firstUndrawn &&
        drawnAfter.some(([number]) => number === firstAfter),
        `it goes on from the frame it showed: frame ${lastShown} presented last before (${lastDrawn} drawn), ` +
        `frame ${firstAfter} presented first after; drawn after: ${drawnAfter.slice(0, 3).map(([n]) => n).join(", ")}`);

  // No catching up: in the first half second after, at most the frames of
  // half a second at 70.086 Hz (and one for the frame that waited).
  const burst = after.filter(([, , t]) => t < shownAt + 500).length;
  check(burst <= Math.ceil(REFRESH_HZ / 2) + 1,
        `no frames made up on return: ${burst} in its first half second (${Math.ceil(REFRESH_HZ / 2) + 1} at most)`);

  const equal = framePixelsEqual(shot.rgba, shot.number, capture);
  check(equal === 64000 && shot.number > lastShown,
        `a second after, the canvas equals frame ${shot.number} of the effect's composition: ${equal} of 64000 pixels`);
} catch (error) {
  check(false, `hidden-tab test stopped: ${error.message}`);
} finally {
  await browser.close();
  site.close();
}
finish("hidden");
