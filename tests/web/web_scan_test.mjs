// The reader's app scanning a page in a phone's browser: chromium's fake camera plays a feed
// made by lumora-make-camera-feed from a demo page (the page held still in front of the
// camera), the reader taps "Scan a page" and closes the offered forms, the tracker in the wasm
// module finds the page in the browser's camera frames, and the server is asked for the
// page's marker info; the page's video plays on the page, in front of the camera's picture. The
// page is found in the camera's VideoFrames too. A reader who refuses the camera is told so
// while the scanner is open.
//
//   node tests/web/web_scan_test.mjs --server build/dev/lumora-content-server \
//     --feed-maker build/dev/lumora-make-camera-feed --web-app build/web
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { option, root } from '../browser/chromium.mjs';
import { makeCameraFeed, openScanner, phoneWithCamera, pixelsOf, regionOf, screenOf, startServer } from './web_server.mjs';

const serverProgram = option('--server');
const feedMaker = option('--feed-maker');
const webApp = option('--web-app', path.join(root, 'build/web'));
const screenshots = option('--screenshots', '');

const centre = (control) => [control.x + control.width / 2, control.y + control.height / 2];

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-web-scan-'));
let browser;
let server;
try {
  const feed = makeCameraFeed(feedMaker, dataDir);
  server = await startServer(serverProgram, webApp, dataDir);
  let page;
  ({ browser, page } = await phoneWithCamera(feed, server));
  const problems = [];
  const log = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => log.push(message.text()));

  await page.goto(`${server.content}app/`);
  await openScanner(page, log);

  // The page is found in the camera's frames and its marker info asked for.
  const markerInfo = () => readFileSync(path.join(dataDir, 'access.log'), 'utf8').split('\n')
    .filter((line) => line.includes('get-marker-info.php') && line.includes('page_video_loop'));
  const deadline = Date.now() + 30000;
  while (markerInfo().length === 0) {
    assert.ok(Date.now() < deadline, `no marker info asked for; the page said:\n${log.join('\n')}`);
    await page.waitForTimeout(200);
  }
  assert.ok(await page.evaluate(() => window.lumora._lumora_camera_frames() > 0), 'the camera delivered frames');

  // The camera's picture behind the interface, and the page's video playing on the page: the
  // white page where the feed holds it, in the middle of the screen, and the video (its dark
  // blue ground, 0x203060) across it, inside the page.
  let page_box;
  let video_box;
  for (let tries = 0; tries < 60; ++tries) {
    const picture = await page.screenshot();
    if (screenshots) writeFileSync(path.join(screenshots, 'web-scan.png'), picture);
    const pixels = await pixelsOf(page, picture);
    page_box = regionOf(pixels, [235, 235, 235], 40, 0.3);
    video_box = regionOf(pixels, [0x20, 0x30, 0x60], 20, 0.15);
    if (page_box && video_box) break;
    await page.waitForTimeout(250);
  }
  assert.ok(page_box, 'the camera shows the page');
  assert.ok(video_box, `the video plays on it; the page said:\n${log.join('\n')}`);
  const middle = (box) => [(box.left + box.right) / 2, (box.top + box.bottom) / 2];
  assert.ok(Math.abs(middle(page_box)[0] - 390 / 2) < 390 * 0.05, `page at ${JSON.stringify(page_box)}`);
  assert.ok(Math.abs(middle(page_box)[1] - 844 / 2) < 844 * 0.1, `page at ${JSON.stringify(page_box)}`);
  assert.ok(video_box.left >= page_box.left - 8 && video_box.right <= page_box.right + 8, 'the video is on the page');
  assert.ok(video_box.top > page_box.top && video_box.bottom < page_box.bottom, 'the video is on the page');
  assert.ok(video_box.right - video_box.left > (page_box.right - page_box.left) * 0.8, 'across the page');
  assert.ok(Math.abs(middle(video_box)[1] - middle(page_box)[1]) < 844 * 0.1, 'in the middle of the page');
  assert.deepEqual(problems, []);
  await browser.close();

  // A page that asks for the camera's VideoFrames gets its pictures in the camera's own 4:2:0
  // planes: the page is found in those too.
  ({ browser, page } = await phoneWithCamera(feed, server));
  await page.addInitScript(() => { globalThis.lumoraCameraFrames = true; });
  const askedBefore = markerInfo().length;
  await page.goto(`${server.content}app/`);
  await openScanner(page, log);
  const framesDeadline = Date.now() + 30000;
  while (markerInfo().length === askedBefore) {
    assert.ok(Date.now() < framesDeadline, `no marker info asked for through the VideoFrames:\n${log.join('\n')}`);
    await page.waitForTimeout(200);
  }
  await browser.close();

  // A reader who refuses the camera is told so on the scanner's screen, and no longer once the
  // scanner is left for the main menu.
  ({ browser, page } = await phoneWithCamera(feed, server, false));
  await page.goto(`${server.content}app/`);
  await openScanner(page, log);
  const notice = page.locator('#camera-notice');
  await notice.waitFor();
  assert.match(await notice.textContent(), /Lumora may not use the camera/);
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'web-camera-refused.png') });
  const home = (await screenOf(page)).controls.find((control) => control.name === 'btnMainMenu');
  await page.touchscreen.tap(...centre(home));
  await notice.waitFor({ state: 'detached' });
  console.log('web scan browser test: passed');
} finally {
  if (browser) await browser.close();
  if (server) {
    server.child.removeAllListeners('exit');
    server.child.kill('SIGTERM');
  }
  rmSync(dataDir, { recursive: true, force: true });
}
