// The author's whole road in a real headless browser (Debian's chromium driven by
// playwright-core): sign in, upload a page, see its score and feature picture, publish it to
// the device database, attach a video, see the page's preview on its card; then a reader's app
// (`lumora run`) watching a camera
// feed of that page (made with lumora-make-camera-feed) finds it and loads its video.
//
//   node tests/browser/publish_test.mjs --server build/dev/lumora-content-server \
//        --lumora build/dev/lumora --feed build/dev/lumora-make-camera-feed \
//        [--screenshot docs/images/dashboard-pages.png]
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { launchChromium, option, root } from './chromium.mjs';
import { startDashboardServer } from './dashboard_server.mjs';

const serverProgram = option('--server');
const lumoraProgram = option('--lumora');
const feedProgram = option('--feed');
const screenshot = option('--screenshot', '');
const author = 'ada';
const password = 'correct horse battery';
const pageName = 'chapter one';

const scratch = mkdtempSync(path.join(os.tmpdir(), 'lumora-publish-'));
const contentDir = path.join(scratch, 'tenant');
cpSync(path.join(root, 'demo/tenant'), contentDir, { recursive: true });
const picture = path.join(scratch, 'page.png');
execFileSync(feedProgram, ['--page', pageName, picture]);
const server = await startDashboardServer(serverProgram, { dataDir: path.join(scratch, 'data'), contentDir, author, password });
let browser;
try {
  browser = await launchChromium();
  const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 1280, height: 1600 } });
  const page = await context.newPage();
  page.setDefaultTimeout(30000);
  await page.goto(server.dashboard);
  await page.fill('#name', author);
  await page.fill('#password', password);
  await page.click('#sign-in');
  await page.waitForURL(server.dashboard);
  await page.click('a[href="/pages"]');
  await page.waitForURL(/\/pages$/);

  await page.fill('#page-name', pageName);
  await page.fill('#page-width', '20');
  await page.selectOption('#page-home', 'device');
  await page.setInputFiles('#page-picture', picture);
  await page.click('#check-page');
  await page.waitForSelector('#page-quality:not([hidden])');
  assert.ok(Number(await page.textContent('#page-score')) >= 70, 'a printed-looking page scores 70 or more');
  await page.waitForFunction(() => document.querySelector('#feature-picture').naturalWidth === 600);

  await page.click('#publish-page');
  await page.waitForFunction((name) => document.querySelector('#page-message').textContent === `${name}: published.`, pageName);
  await page.waitForSelector(`#published tr[data-page="${pageName}"]`);

  await page.fill('#content-name', pageName);
  await page.setInputFiles('#content-video', path.join(root, 'demo/tenant/Video/page_video_loop.mp4'));
  await page.click('#attach-video');
  await page.waitForFunction(() => document.querySelector('#content-message').textContent.startsWith('The video is attached'));
  assert.match(await page.inputValue('#content-record'), /"active": 1/);
  // The video on the page rather than on the screen, then the page's preview on its card: the
  // reader's screen drawn by the app.
  await page.fill('#content-record', (await page.inputValue('#content-record'))
    .replace('"video_mapping_set": false', '"video_mapping_set": true'));
  await page.click('#save-record');
  await page.waitForFunction(() => document.querySelector('#content-message').textContent === 'The record is saved.');
  await page.evaluate(() => { document.querySelector('#page-message').textContent = ''; });
  await page.click(`#published tr[data-page="${pageName}"] button:text("Preview")`);
  await page.waitForFunction(() => {
    const text = document.querySelector('#page-message').textContent;
    return text !== '' && !text.endsWith('…');
  }, null, { timeout: 180000 });
  assert.equal(await page.textContent('#page-message'), `${pageName}: preview drawn.`);
  await page.waitForFunction((name) => {
    const shown = document.querySelector(`#published tr[data-page="${name}"] img.preview`);
    return shown && !shown.hidden && shown.naturalWidth === 540;
  }, pageName);
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  // A reader's app, started afresh, fetches the new device database and sees the page.
  const script = {
    width: 640, height: 480, fps: 15, seconds: 2,
    pages: [{ name: pageName, picture, size: [20, 28.28],
              keys: [{ t: 0, x: -60, y: 0, z: 55 }, { t: 1, x: 0, y: 0, z: 55 }, { t: 2, x: 0, y: 0, z: 55 }] }],
  };
  writeFileSync(path.join(scratch, 'feed.json'), JSON.stringify(script));
  const feed = path.join(scratch, 'feed.mp4');
  execFileSync(feedProgram, [path.join(scratch, 'feed.json'), feed, path.join(scratch, 'truth.jsonl')]);
  const scenario = { name: 'scan-a-published-page', steps: [
    { video: { url: '{{content_server}}Video/chapter%20one.mp4', ready_after: 0.5 } },
    { wait: 1.0 },
    { call: 'MainMenu.LoadScanner' },
    { wait: 2.0 },
    { camera: { source: `file:${feed}`, fps: 15 } },
    { wait: 2.5 },
    { expect: { log: `OnTrackingFound: ${pageName}` } },
    { expect: { video: 'Load {{content_server}}Video/chapter%20one.mp4' } },
  ] };
  writeFileSync(path.join(scratch, 'scenario.json'), JSON.stringify(scenario));
  writeFileSync(path.join(scratch, 'settings.json'), server.settings);
  const transcript = execFileSync(lumoraProgram, ['run', path.join(scratch, 'scenario.json'),
                                                  '--settings', path.join(scratch, 'settings.json')]).toString();
  assert.match(transcript, /OnTrackingFound: chapter one/);
  console.log('publish browser test: passed');
} finally {
  if (browser) await browser.close();
  server.child.removeAllListeners('exit');
  server.child.kill('SIGTERM');
  rmSync(scratch, { recursive: true, force: true });
}
