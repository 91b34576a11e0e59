// What both page tests share: Debian's Chromium started the same way, and the
// page's 320 x 200 canvas compared with the effect's frame.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try { return execFileSync("which", [name]).toString().trim(); } catch { /* next */ }
  }
  throw new Error("no chromium on PATH");
}

// Headless, with nothing of its own on the network (this machine has none).
export function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// The canvas and the number of the frame on it, read in one turn of the
// page, between two paints, against that frame as tilewave-capture composes
// it: the frame's number and how many of its 64000 pixels show the right
// grey.
export async function canvasAgainstEffect(page, capture) {
  const shot = await page.evaluate(() => {
    const data = document.getElementById("frame").getContext("2d").getImageData(0, 0, 320, 200).data;
    return { number: tilewave_page.shownFrame, rgba: Array.from(data) };
  });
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
