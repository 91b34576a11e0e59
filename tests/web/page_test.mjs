// The browser build in Debian's Chromium, driven by playwright-core, against
// the page served on 127.0.0.1.
// usage: node page_test.mjs BUILD_WEB_DIR TILEWAVE_CAPTURE OUTPUT_DIR
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { extname, join } from "node:path";
import { chromium } from "playwright-core";

const [webDir, capture, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const REFRESH_HZ = 25175000 / (800 * 449);
let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) { passed++; console.log(`ok: ${what}`); } else { failed++; console.log(`FAILED: ${what}`); }
}

const pageFiles = new Set(["/", "/index.html", "/tilewave.js", "/tilewave.wasm"]);
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const served = [];
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  served.push(path);
  if (!pageFiles.has(path)) { response.writeHead(404); response.end(); return; }
  const file = path === "/" ? "index.html" : path.slice(1);
  response.writeHead(200, { "Content-Type": types[extname(file)] });
  response.end(readFileSync(join(webDir, file)));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try { return execFileSync("which", [name]).toString().trim(); } catch { /* next */ }
  }
  throw new Error("no chromium on PATH");
}
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  headless: true,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
const problems = [];
const foreign = [];
page.on("console", (message) => { if (message.type() === "error" || message.type() === "warning") problems.push(message.text()); });
page.on("pageerror", (error) => problems.push(String(error)));
page.on("request", (request) => { if (!request.url().startsWith(url)) foreign.push(request.url()); });

try {
  await page.goto(url);
  await page.waitForFunction(() => tilewave_page.framesPresented > 10, null, { timeout: 10000 });

  // One frame: the 320 x 200 canvas and the count of frames shown, read in
  // one turn of the page, between two frames.
  const shot = await page.evaluate(() => {
    const data = document.getElementById("frame").getContext("2d").getImageData(0, 0, 320, 200).data;
    return { frames: tilewave_page.framesPresented, rgba: Array.from(data) };
  });
  const number = shot.frames - 1;
  const indices = execFileSync(capture, ["--frame", String(number), "--format", "raw", "-o", "-"]);
  let equal = 0;
  for (let i = 0; i < 64000; i++) {
    const level = Math.floor(63 * indices[i] / 255);
    const grey = (level << 2) | (level >> 4);
    const [r, g, b, a] = shot.rgba.slice(4 * i, 4 * i + 4);
    if (r === grey && g === grey && b === grey && a === 255) equal++;
  }
  check(equal === 64000, `canvas equals frame ${number} of the effect's composition: ${equal} of 64000 pixels`);

  const rate = await page.evaluate(async () => {
    const frames0 = tilewave_page.framesPresented, t0 = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 2000));
    return (tilewave_page.framesPresented - frames0) * 1000 / (performance.now() - t0);
  });
  check(Math.abs(rate / REFRESH_HZ - 1) <= 0.02, `frame rate over two seconds ${rate.toFixed(2)} Hz (${REFRESH_HZ.toFixed(3)} within 2 %)`);

  await page.screenshot({ path: join(outDir, "page.png") });
  const box = await page.evaluate(() => {
    const r = document.getElementById("screen").getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, bg: getComputedStyle(document.body).backgroundColor };
  });
  check(box.w === 960 && box.h === 720 && box.x === 160 && box.y === 0 && box.bg === "rgb(0, 0, 0)",
        `picture 4:3 at ${box.w}x${box.h}+${box.x}+${box.y} on a black page (screenshot in ${outDir}/page.png)`);

  const before = await page.evaluate(() => tilewave_page.framesPresented);
  await page.keyboard.press("Shift");
  await page.waitForTimeout(300);
  const after = await page.evaluate(() => ({ frames: tilewave_page.framesPresented, ended: tilewave_page.ended }));
  check(!after.ended && after.frames > before, "Shift alone does not end it");

  await page.keyboard.press("q");
  await page.waitForFunction(() => tilewave_page.ended, null, { timeout: 2000 });
  const text = await page.evaluate(() => document.getElementById("text").innerText);
  const stopped = await page.evaluate(() => tilewave_page.framesPresented);
  await page.waitForTimeout(200);
  const still = await page.evaluate(() => tilewave_page.framesPresented);
  await page.screenshot({ path: join(outDir, "ended.png") });
  check(/ended/.test(text) && /Reload/.test(text) && still === stopped, `a key ends it and the page says so: "${text.replace(/\n+/g, " ")}"`);

  check(problems.length === 0, `no console errors or warnings${problems.length ? ": " + problems.join(" | ") : ""}`);
  check(foreign.length === 0 && served.every((p) => pageFiles.has(p)),
        `requests only for the page's own files: ${[...new Set(served)].join(" ")}${foreign.length ? " and " + foreign.join(" ") : ""}`);
} catch (error) {
  check(false, `page test stopped: ${error.message}`);
} finally {
  await browser.close();
  server.close();
}
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
