// The one-file page opened from disk (file://) in Debian's Chromium, alone
// in a folder: it shows the effect's frames and asks for nothing else.
// usage: node standalone_test.mjs STANDALONE_HTML TILEWAVE_CAPTURE OUTPUT_DIR
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { canvasAgainstEffect, check, finish, launchChromium } from "./page_checks.mjs";

const [standalone, capture, outDir] = process.argv.slice(2);
const alone = join(resolve(outDir), "alone");
rmSync(alone, { recursive: true, force: true });
mkdirSync(alone, { recursive: true });
const file = join(alone, "tilewave-standalone.html");
copyFileSync(standalone, file);
const url = pathToFileURL(file).href;

const browser = await launchChromium();
const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
const problems = [];
const requests = [];
page.on("console", (message) => { if (message.type() === "error" || message.type() === "warning") problems.push(message.text()); });
page.on("pageerror", (error) => problems.push(String(error)));
page.on("request", (request) => requests.push(request.url()));

try {
  await page.goto(url);
  await page.waitForFunction(() => tilewave_page.framesPresented > 10, null, { timeout: 10000 });
  const { number, equal } = await canvasAgainstEffect(page, capture);
  check(equal === 64000, `canvas equals frame ${number} of the effect's composition: ${equal} of 64000 pixels`);
  await page.screenshot({ path: join(outDir, "standalone.png") });

  await page.keyboard.press("q");
  const ended = await page.waitForFunction(() => tilewave_page.ended, null, { timeout: 2000 })
    .then(() => true, () => false);
  check(ended, "a key ends it");
  // Run again: a new instance of the program inside the page, from the start.
  await page.keyboard.press("Enter");
  const again = await page.waitForFunction(() => tilewave_page.runs === 2 && tilewave_page.framesPresented > 10,
                                           null, { timeout: 10000 }).then(() => true, () => false);
  const second = await canvasAgainstEffect(page, capture);
  check(again && second.equal === 64000 && second.number < 200,
        `Enter runs it again: frame ${second.number} of the new run, ${second.equal} of 64000 pixels`);
  check(problems.length === 0, `no console errors or warnings${problems.length ? ": " + problems.join(" | ") : ""}`);
  // The page itself, and data: URIs at most (the module inside it).
  const others = requests.filter((r) => r !== url && !r.startsWith("data:"));
  check(requests.includes(url) && others.length === 0,
        `nothing requested but the page itself (${requests.length} requests)${others.length ? ": " + others.join(" ") : ""}`);
} catch (error) {
  check(false, `standalone page test stopped: ${error.message}`);
} finally {
  await browser.close();
}
finish("standalone");
