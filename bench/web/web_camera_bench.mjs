// The reader's app scanning in Chromium: the fake camera plays the test's feed of a demo page
// (640 x 480, 30 fps, from lumora-make-camera-feed), the scanner is opened as a reader opens it,
// and after a warm-up the app's own counts are read over `--seconds`: the camera's pictures
// delivered a second, those dropped (replaced before the tracker read them) and the tracker's
// time per picture on the page's thread (read out as grey and RGB, pyramid, following the
// page, handing the frame to detection; detection itself runs on a worker thread), and the
// frames the app drew a second. Both ways of copying the camera's pictures are measured in the
// same run, one visit each: the canvas's RGBA (the default), and VideoFrames in the camera's own
// planes.
//
//   node bench/web/web_camera_bench.mjs --server build/dev/lumora-content-server \
//        --feed-maker build/dev/lumora-make-camera-feed --web build/web [--seconds 10]
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { option, root } from '../../tests/browser/chromium.mjs';
import { makeCameraFeed, openScanner, phoneWithCamera, startServer } from '../../tests/web/web_server.mjs';

const serverProgram = option('--server', path.join(root, 'build/dev/lumora-content-server'));
const feedMaker = option('--feed-maker', path.join(root, 'build/dev/lumora-make-camera-feed'));
const web = option('--web', path.join(root, 'build/web'));
const seconds = Number(option('--seconds', '10'));

const stats = (page) => page.evaluate(() => JSON.parse(window.lumora.UTF8ToString(window.lumora._lumora_camera_stats())));
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

// One visit: the scanner open on the fake camera, counted over `seconds` after a warm-up.
// `byFrames` makes the page copy the camera's VideoFrames in their own 4:2:0 planes rather than
// the <video>'s pictures through a canvas as RGBA (the default).
async function measure(feed, server, byFrames) {
  const { browser, page } = await phoneWithCamera(feed, server);
  try {
    if (byFrames) await page.addInitScript(() => { globalThis.lumoraCameraFrames = true; });
    await page.goto(`${server.content}app/`);
    await openScanner(page);
    await page.waitForFunction(() => window.lumora._lumora_camera_frames() > 30);
    await page.waitForTimeout(2000);  // warm: the page found, its video playing
    const before = await stats(page);
    const drawnBefore = await page.evaluate(() => window.lumora._lumora_frames_drawn());
    const started = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const after = await stats(page);
    const drawnAfter = await page.evaluate(() => window.lumora._lumora_frames_drawn());
    const elapsed = (Date.now() - started) / 1000;
    const times = after.tracker_ms.slice(-(after.read - before.read)).sort((a, b) => a - b);
    const reads = after.read_ms.slice(-(after.read - before.read)).sort((a, b) => a - b);
    return {
      camera_fps: Number(((after.delivered - before.delivered) / elapsed).toFixed(1)),
      read_fps: Number(((after.read - before.read) / elapsed).toFixed(1)),
      drawn_fps: Number(((drawnAfter - drawnBefore) / elapsed).toFixed(1)),
      dropped: after.dropped - before.dropped,
      tracker_ms_median: Number(quantile(times, 0.5).toFixed(2)),
      tracker_ms_p95: Number(quantile(times, 0.95).toFixed(2)),
      read_ms_median: Number(quantile(reads, 0.5).toFixed(2)),
    };
  } finally {
    await browser.close();
  }
}

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-web-camera-bench-'));
let server;
try {
  const feed = makeCameraFeed(feedMaker, dataDir);
  server = await startServer(serverProgram, web, dataDir);
  const canvas = await measure(feed, server, false);
  const frames = await measure(feed, server, true);
  console.log(JSON.stringify({ seconds, video_frames: frames, canvas_rgba: canvas,
                               load_average: os.loadavg().map((value) => Number(value.toFixed(1))) }));
} finally {
  if (server) {
    server.child.removeAllListeners('exit');
    server.child.kill('SIGTERM');
  }
  rmSync(dataDir, { recursive: true, force: true });
}
