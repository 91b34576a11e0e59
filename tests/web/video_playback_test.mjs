// The default MP4 and WebM of tilewave-capture, and both with AV1, in
// Debian's Chromium, served the way a plain server serves files: whole, with
// no byte ranges, here at 20 Mbit/s. Each clip shows its metadata from its
// first quarter, with the rest held back until then (an MP4 with its index at
// the end would wait for the whole file), plays to its end, and a paused last
// frame matches the effect's frame at that time.
// usage: node video_playback_test.mjs TILEWAVE_CAPTURE OUTPUT_DIR
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { check, finish, launchChromium, summary } from "./page_checks.mjs";

const [capture, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });

const EFFECT_FRAMES = 211; // 3 s of the effect: 180 frames at 60 a second
const WIDTH = 1440;
const HEIGHT = 1080;
const RATE = 60;
const BYTES_PER_SECOND = 20e6 / 8;
const CHUNK = 65536;
// One refresh lasts 14368000000 / 1007 ns (a 25.175 MHz dot clock over
// 800 x 449); output frame k shows the refresh that started last before
// k / 60 s.
const effectFrame = (k) => (BigInt(k) * 1_000_000_000n * 1007n) / (BigInt(RATE) * 14_368_000_000n);

// The default codecs, and AV1 in both containers.
const clips = {};
for (const [name, codec] of [["clip.mp4", []], ["clip.webm", []], ["av1.mp4", ["--codec", "av1"]],
  ["av1.webm", ["--codec", "av1"]]]) {
  execFileSync(capture, ["--count", String(EFFECT_FRAMES), ...codec, "-o", join(outDir, name)]);
  clips[name] = readFileSync(join(outDir, name));
}
// /frame/K.png: the effect's frame that output frame K shows, as the scaled
// grey PNG of the same size.
function framePng(k) {
  const path = join(outDir, `frame-${k}.png`);
  execFileSync(capture, ["--frame", String(effectFrame(k)), "--size", `${WIDTH}x${HEIGHT}`, "-o", path]);
  return readFileSync(path);
}

// Whole files only: a Range header is ignored, as Python's http.server does.
const sent = {}; // bytes of each clip sent so far, by its latest request
const held = {}; // bytes of each clip past which sending waits, until deleted
const types = { ".mp4": "video/mp4", ".webm": "video/webm" };
const page = `<!doctype html><video id="v" muted playsinline></video>`;
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  const clip = clips[path.slice(1)];
  if (path === "/") {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(page);
  } else if (/^\/frame\/[0-9]+\.png$/.test(path)) {
    response.writeHead(200, { "Content-Type": "image/png" });
    response.end(framePng(Number(path.slice(7, -4))));
  } else if (clip !== undefined) {
    response.writeHead(200, { "Content-Type": types[path.slice(path.lastIndexOf("."))],
      "Content-Length": clip.length });
    sent[path] = 0;
    const timer = setInterval(() => {
      if (sent[path] >= clip.length) { clearInterval(timer); response.end(); return; }
      const end = Math.min(clip.length, sent[path] + CHUNK, held[path] ?? Infinity);
      if (end <= sent[path]) return;
      response.write(clip.subarray(sent[path], end));
      sent[path] = end;
    }, (CHUNK / BYTES_PER_SECOND) * 1000);
    response.on("close", () => clearInterval(timer));
  } else {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// In the page: the element played from its start at `playbackRate` until
// "ended", for a minute at most.
const playToEnd = (playbackRate) => new Promise((resolve) => {
  const v = document.getElementById("v");
  const timeout = setTimeout(() => resolve({ ended: false, at: v.currentTime }), 60000);
  v.onended = () => { clearTimeout(timeout); resolve({ ended: true, at: v.currentTime }); };
  v.playbackRate = playbackRate;
  v.play().catch((error) => resolve({ ended: false, error: String(error) }));
});

// In the page: what the element at its end shows, against the effect's frame
// for the clip's last output frame.
const lastFrame = async ({ width, height, rate }) => {
  const v = document.getElementById("v");
  // At its end the element is paused on its last frame, which it shows
  // for as long as it stays there (a pause mid-play may already hold the
  // next frame decoded).
  const k = Math.round(v.duration * rate) - 1;
  const image = new Image();
  image.src = `/frame/${k}.png`;
  await image.decode();
  const draw = (source) => {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(source, 0, 0, width, height);
    return context.getImageData(0, 0, width, height).data;
  };
  const expected = draw(image);
  const psnrOf = (shown) => {
    let squared = 0;
    for (let i = 0; i < shown.length; i += 4) {
      const grey = (shown[i] + shown[i + 1] + shown[i + 2]) / 3;
      squared += (grey - expected[i]) ** 2;
    }
    return 10 * Math.log10((255 * 255) / (squared / (width * height)));
  };
  // On a loaded machine the last frame can reach the element well after
  // "ended" (until then it can show black): what it shows is looked at each
  // 100 ms until it is that frame, for 20 s at most.
  let psnr = psnrOf(draw(v));
  for (const start = performance.now(); psnr < 30 && performance.now() - start < 20000;) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    psnr = psnrOf(draw(v));
  }
  const quality = v.getVideoPlaybackQuality();
  return { psnr, k, at: v.currentTime, paused: v.paused, frames: quality.totalVideoFrames,
           dropped: quality.droppedVideoFrames };
};

const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  for (const name of Object.keys(clips)) {
    await tab.goto(url);
    const size = clips[name].length;
    // The first quarter only, until the metadata shows: however slowly a
    // busy machine reads it, the rest cannot have helped.
    held[`/${name}`] = Math.floor(size / 4);
    const metadata = await tab.evaluate((src) => new Promise((resolve) => {
      const v = document.getElementById("v");
      const start = performance.now();
      const timeout = setTimeout(() => resolve({ error: "no metadata within 20 s" }), 20000);
      v.onloadedmetadata = () => {
        clearTimeout(timeout);
        resolve({ ms: performance.now() - start, duration: v.duration, width: v.videoWidth, height: v.videoHeight });
      };
      v.onerror = () => resolve({ error: `${v.error?.code} ${v.error?.message}` });
      v.src = src;
    }), `/${name}`);
    const bytesBefore = sent[`/${name}`];
    delete held[`/${name}`];
    check(metadata.error === undefined && bytesBefore <= size / 4,
      `${name}: Chromium reads its metadata from the first quarter, the rest held back` +
      `${metadata.error ? `: ${metadata.error}` : ` (after ${metadata.ms.toFixed(0)} ms)`}, ` +
      `${bytesBefore} of ${size} bytes sent by then`);
    if (metadata.error !== undefined) continue;
    check(metadata.width === WIDTH && metadata.height === HEIGHT,
      `${name}: ${metadata.width} x ${metadata.height}`);
    check(Math.abs(metadata.duration - 3.0) < 1.5 / RATE, `${name}: lasts ${metadata.duration} s (3 s)`);

    const ended = await tab.evaluate(playToEnd, 1);
    check(ended.ended && Math.abs(ended.at - metadata.duration) < 0.05,
      `${name}: plays on to its end (${ended.at} s${ended.error ? `, ${ended.error}` : ""})`);

    // Paused on its last frame, against the effect's frame that this output
    // frame shows. A machine too busy for Chromium can leave the element
    // black after "ended", with most frames dropped on the way: the clip is
    // then played once more, at a quarter of the speed, and its end looked
    // at again.
    const frameSize = { width: WIDTH, height: HEIGHT, rate: RATE };
    let compared = await tab.evaluate(lastFrame, frameSize);
    let second = "";
    if (compared.psnr < 30 && ended.ended) {
      const first = compared;
      const slow = await tab.evaluate(playToEnd, 0.25);
      if (slow.ended) compared = await tab.evaluate(lastFrame, frameSize);
      second = ` (${first.psnr.toFixed(1)} dB after the first play, ${first.dropped} of ${first.frames} frames ` +
        `dropped; played again at a quarter of the speed${slow.ended ? "" : ", it did not end"})`;
    }
    check(compared.paused && compared.psnr >= 30, `${name}: paused at ${compared.at.toFixed(3)} s on output frame ` +
      `${compared.k}, ${compared.psnr.toFixed(1)} dB against effect frame ${effectFrame(compared.k)} (at least 30)${second}`);
  }
} finally {
  await browser.close();
  server.close();
}
writeFileSync(join(outDir, "video_playback.txt"), `${summary()}\n`);
finish("video playback");
