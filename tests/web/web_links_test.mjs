// Links in a phone's browser: a main-menu entry that is a web page opens in the in-app browser,
// a frame over the app under a bar with the entry's back button; the frame shows the share's
// page, and pressing back closes it, the app's menu in reach again. A call-in lead that wants
// the phone's own browser opens its page in a new tab.
//
//   node tests/web/web_links_test.mjs --server build/dev/lumora-content-server \
//     --feed-maker build/dev/lumora-make-camera-feed --web-app build/web
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { option, root } from '../browser/chromium.mjs';
import { makeCameraFeed, openScanner, phone, phoneWithCamera, screenOf, startServer, waitForTexts } from './web_server.mjs';

const serverProgram = option('--server');
const feedMaker = option('--feed-maker');
const webApp = option('--web-app', path.join(root, 'build/web'));
const screenshots = option('--screenshots', '');

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-web-links-'));
const server = await startServer(serverProgram, webApp, dataDir);
let browser;
try {
  const opened = await phone();
  browser = opened.browser;
  const { page, problems } = opened;
  const centre = (control) => [control.x + control.width / 2, control.y + control.height / 2];
  const entry = async (label) => (await screenOf(page)).controls.find((control) => control.label === label);

  await page.goto(`${server.content}app/`);
  await waitForTexts(page, ['Getting started']);
  await page.waitForFunction(() => window.lumora._lumora_frames_drawn() > 10);
  await page.touchscreen.tap(...centre(await entry('Getting started')));

  // The page in a frame over the app, under the bar.
  const overlay = page.locator('#lumora-browser');
  await overlay.waitFor();
  const frame = overlay.locator('iframe');
  assert.match(await frame.getAttribute('src'), /\/Getting-Started\.php$/);
  const back = overlay.locator('button[name=back]');
  assert.equal(await back.textContent(), 'Back');
  const shown = page.frames().find((f) => f.url().endsWith('/Getting-Started.php'));
  assert.ok(shown, `the frame loaded the page: ${page.frames().map((f) => f.url())}`);
  await shown.waitForLoadState();
  assert.ok((await shown.locator('body').innerText()).trim().length > 0, 'the frame shows the page');
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'web-in-app-browser.png') });

  // Back: the frame goes, and the app's menu takes touches again. The phone's own back closes
  // the frame too.
  await back.tap();
  await overlay.waitFor({ state: 'detached' });
  await page.touchscreen.tap(...centre(await entry('Getting started')));
  await overlay.waitFor();
  await page.goBack();
  await overlay.waitFor({ state: 'detached' });
  await page.touchscreen.tap(...centre(await entry('Place a model')));
  await waitForTexts(page, ['Product Placement']);
  assert.deepEqual(problems, []);
  await browser.close();

  // The call-in lead of a page, offered when the page leaves the camera: its "Open" hands the
  // publisher's site to the phone's browser, a tab of its own (answered here, never fetched).
  const feed = makeCameraFeed(feedMaker, dataDir, { name: 'callin_web_external', seconds: 6 });
  let camera;
  ({ browser, page: camera } = await phoneWithCamera(feed, server));
  await camera.context().route('https://lumora.example/**', (route) => route.fulfill({ body: 'books' }));
  await camera.goto(`${server.content}app/`);
  await openScanner(camera);
  await waitForTexts(camera, ["Open the publisher's site."]).catch(async (error) => {
    throw new Error(`no call-in offered: ${JSON.stringify(await screenOf(camera))}\n${error}`);
  });
  const open = (await screenOf(camera)).controls.find((control) => control.label === 'Open');
  assert.ok(open, `"Open" is shown: ${JSON.stringify(await screenOf(camera))}`);
  const tab = camera.context().waitForEvent('page');
  await camera.touchscreen.tap(...centre(open));
  const newTab = await tab;
  await newTab.waitForLoadState();
  assert.equal(newTab.url(), 'https://lumora.example/books');
  assert.equal(await newTab.evaluate(() => window.opener), null, 'the site cannot reach back into the app');
  console.log('web links browser test: passed');
} finally {
  if (browser) await browser.close();
  server.child.removeAllListeners('exit');
  server.child.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
