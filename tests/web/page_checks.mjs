// What the page tests share: checks counted as the shell tests count them,
// Debian's Chromium started the same way, the page's 320 x 200 canvas
// compared with the effect's frame, and the build served as a web host
// serves it.
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { chromium } from "playwright-core";

// Each check prints "ok: WHAT" or "FAILED: WHAT"; a check a busy machine
// leaves unjudged prints "not judged: WHAT".
const counts = { passed: 0, failed: 0, unjudged: 0 };
export function check(ok, what) {
  if (ok) { counts.passed++; console.log(`ok: ${what}`); } else { counts.failed++; console.log(`FAILED: ${what}`); }
}
export function unjudged(what) {
  counts.unjudged++;
  console.log(`not judged: ${what}`);
}
// "P passed, F failed", with ", U skipped" where a check was left unjudged.
export function summary() {
  return `${counts.passed} passed, ${counts.failed} failed${counts.unjudged ? `, ${counts.unjudged} skipped` : ""}`;
}
// Prints "NAME: " and the summary, and exits: 1 where a check failed, else
// 77 (skipped, as the shell tests' summary says it) where one was left
// unjudged, else 0.
export function finish(name) {
  console.log(`${name}: ${summary()}`);
  process.exit(counts.failed !== 0 ? 1 : counts.unjudged !== 0 ? 77 : 0);
}

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try { return execFileSync("which", [name]).toString().trim(); } catch { /* next */ }
  }
  throw new Error("no chromium on PATH");
}

// Headless, with nothing of its own on the network (this machine has none).
const chromiumArgs = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync"];
export function launchChromium() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: chromiumArgs });
}

// The same with a profile in `folder`, as a visitor's browser has, where
// pages can be installed: a browser context (playwright's options) of its own.
export function launchChromiumProfile(folder, options = {}) {
  return chromium.launchPersistentContext(folder, { executablePath: chromiumPath(), headless: true,
                                                    args: chromiumArgs, ...options });
}

// The page's expression for the canvas and the number of the frame on it,
// read in one turn of the page, between two paints: { number, rgba }. It
// reads through a copy of the test's own, made for reading, so that the
// page's canvas is never read back.
export const READ_CANVAS = `(() => {
  const copy = document.createElement("canvas");
  copy.width = 320;
  copy.height = 200;
  const context = copy.getContext("2d", { willReadFrequently: true });
  context.drawImage(document.getElementById("frame"), 0, 0);
  return { number: tilewave_page.shownFrame, rgba: Array.from(context.getImageData(0, 0, 320, 200).data) };
})()`;

// The canvas read with READ_CANVAS against its frame as tilewave-capture
// composes it: the frame's number and how many of its 64000 pixels show the
// right grey.
export async function canvasAgainstEffect(page, capture) {
  const shot = await page.evaluate(READ_CANVAS);
  return { number: shot.number, equal: framePixelsEqual(shot.rgba, shot.number, capture) };
}

// How many of the 64000 pixels of `rgba` (320 x 200 RGBA values) show the
// grey of frame `number` as tilewave-capture composes it.
export function framePixelsEqual(rgba, number, capture) {
  if (!(number >= 0)) return 0;  // no frame yet
  const indices = execFileSync(capture, ["--frame", String(number), "--format", "raw", "-o", "-"]);
  let equal = 0;
  for (let i = 0; i < 64000; i++) {
    const level = Math.floor(63 * indices[i] / 255);
    const grey = (level << 2) | (level >> 4);
    const [r, g, b, a] = rgba.slice(4 * i, 4 * i + 4);
    if (r === grey && g === grey && b === grey && a === 255) equal++;
  }
  return equal;
}

// After an input: until the program has made two more frames in this run,
// so that it has looked for a key since (each frame's look comes before the
// frame), or its run has ended; then whether it runs on.
export async function runsOnAfterInput(page) {
  const now = await page.evaluate(() => ({ frames: tilewave_page.framesPresented, run: tilewave_page.runs }));
  return page.waitForFunction((n) => tilewave_page.ended || tilewave_page.runs !== n.run ||
                                     tilewave_page.framesPresented >= n.frames + 2, now, { timeout: 10000 })
    .then(() => page.evaluate((n) => tilewave_page.open && !tilewave_page.ended && tilewave_page.runs === n.run, now),
          () => false);
}

// build-web/ served on 127.0.0.1 (a free port) as a web host would serve it:
// only the page's own files, each with its type and a tag of its contents,
// and "not modified" to a browser that holds that version. `served`
// lists the paths asked for, `sent` those sent whole; with `refuse` set the
// server answers nothing, as when the network is gone, and lists what it
// refused.
export const pageFiles = new Set(["/", "/index.html", "/tilewave.js", "/tilewave.wasm", "/sw.js",
                                  "/tilewave.webmanifest", "/icons/tilewave-32.png",
                                  "/icons/tilewave-192.png", "/icons/tilewave-512.png"]);
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".webmanifest": "application/manifest+json", ".png": "image/png" };
export async function serveBuild(webDir) {
  const site = { served: [], sent: [], refused: [], refuse: false };
  site.server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (site.refuse) { site.refused.push(path); request.socket.destroy(); return; }
    site.served.push(path);
    if (!pageFiles.has(path)) { response.writeHead(404); response.end(); return; }
    const file = join(webDir, path === "/" ? "index.html" : path.slice(1));
    const body = readFileSync(file);
    const tag = `"${createHash("sha256").update(body).digest("hex").slice(0, 16)}"`;
    if (request.headers["if-none-match"] === tag) { response.writeHead(304, { ETag: tag }); response.end(); return; }
    site.sent.push(path);
    response.writeHead(200, { "Content-Type": types[extname(file)], ETag: tag });
    response.end(body);
  });
  await new Promise((resolve) => site.server.listen(0, "127.0.0.1", resolve));
  site.url = `http://127.0.0.1:${site.server.address().port}/`;
  site.close = () => { site.server.closeAllConnections(); site.server.close(); };
  return site;
}

// Chromium driven over its DevTools pipe alone, without playwright: a page
// that playwright attaches to is kept visible whatever its tab does (its
// focus emulation counts as a capture), so a test of the hidden page speaks
// to the browser itself. send(method, params, sessionId) answers with the
// result, or throws the protocol's error.
export function launchChromiumPipe() {
  const profile = mkdtempSync(join(tmpdir(), "tilewave-chromium-"));
  const child = spawn(chromiumPath(), ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                       "--no-first-run", "--disable-background-networking",
                                       "--disable-component-update", "--disable-sync",
                                       "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank"],
                      { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  const waiting = new Map();
  let next = 0;
  let buffered = Buffer.alloc(0);
  fromBrowser.on("data", (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    for (let end = buffered.indexOf(0); end !== -1; end = buffered.indexOf(0)) {
      const message = JSON.parse(buffered.subarray(0, end).toString());
      buffered = buffered.subarray(end + 1);
      const answer = waiting.get(message.id);
      if (answer === undefined) continue;
      waiting.delete(message.id);
      if (message.error) answer.reject(new Error(`${answer.method}: ${message.error.message}`));
      else answer.resolve(message.result);
    }
  });
  return {
    send(method, params = {}, sessionId = undefined) {
      const id = ++next;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject, method });
        toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
      });
    },
    // The browser closed by its own command (killed if it has not gone in
    // five seconds), then its profile removed.
    async close() {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      this.send("Browser.close").catch(() => {});
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await ended;
      clearTimeout(timer);
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}
