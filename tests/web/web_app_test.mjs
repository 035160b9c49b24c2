// The reader's app in a phone's browser: lumora-content-server serves the web build at /app/,
// Debian's chromium (driven by playwright-core) opens it on a phone-sized screen, and the test
// looks at what a reader sees: the main menu drawn from the tenant's menu, in its colours, in
// portrait and in landscape (every entry on the turned screen, the app told which way the
// phone turned); the headers the module's threads and a phone's cache rely on; and
// a reload keeping what the app stored (the device database is not fetched again); and a push
// sent with the server's command shown.
//
//   node tests/web/web_app_test.mjs --server build/dev/lumora-content-server --web-app build/web
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { option, root } from '../browser/chromium.mjs';
import { phone, screenOf, startServer, waitForTexts } from './web_server.mjs';

const serverProgram = option('--server');
const webApp = option('--web-app', path.join(root, 'build/web'));
const screenshots = option('--screenshots', '');

// The colour drawn at the middle of a control, from a screenshot of the page.
async function colourAt(page, control) {
  const x = Math.round(control.x + control.width / 2);
  const y = Math.round(control.y + control.height * 0.85);
  const picture = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  return page.evaluate(async (data) => {
    const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
    const canvas = new OffscreenCanvas(1, 1);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(0, 0, 1, 1).data.slice(0, 3));
  }, picture.toString('base64'));
}

function near(actual, wanted, tolerance = 40) {
  return actual.every((value, i) => Math.abs(value - wanted[i]) <= tolerance);
}

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-web-'));
const server = await startServer(serverProgram, webApp, dataDir);
let browser;
try {
  const appUrl = `${server.content}app/`;
  // Headers first, as a phone's browser gets them.
  const opened = await phone();
  browser = opened.browser;
  const { context, page, problems, log } = opened;
  const reply = await page.goto(appUrl);
  const headers = reply.headers();
  assert.equal(headers['cross-origin-opener-policy'], 'same-origin');
  assert.equal(headers['cross-origin-embedder-policy'], 'require-corp');
  assert.equal(headers['cache-control'], 'no-cache');
  const files = await page.evaluate(() => window.lumoraPage.files);
  assert.match(files['lumora.wasm'], /^lumora\.[0-9a-f]{16}\.wasm$/);
  const wasm = await page.request.get(appUrl + files['lumora.wasm']);
  assert.equal(wasm.headers()['cache-control'], 'public, max-age=31536000, immutable');
  assert.equal(wasm.headers()['content-type'], 'application/wasm');
  assert.equal((await page.request.get(appUrl + 'lumora.wasm')).status(), 404, 'only hashed names are served');
  const manifest = await (await page.request.get(appUrl + 'manifest.webmanifest')).json();
  assert.equal(manifest.name, 'Lumora AR');
  assert.ok(await page.evaluate(() => crossOriginIsolated), 'the page may use threads');

  // Portrait: the tenant's main menu, its entries in their colours.
  await waitForTexts(page, ['Scan a page', 'Place a model', 'How it works', 'Getting started']);
  await page.waitForFunction(() => window.lumora._lumora_frames_drawn() > 10);
  let shown = await screenOf(page);
  const entry = (label) => shown.controls.find((control) => control.label === label);
  const scan = entry('Scan a page');
  assert.ok(scan, `"Scan a page" is a control: ${JSON.stringify(shown.controls)}`);
  assert.ok(scan.x >= 0 && scan.x + scan.width <= 390 && scan.y + scan.height <= 844, 'on the screen');
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'web-main-menu-portrait.png') });
  assert.ok(near(await colourAt(page, scan), [0x00, 0xad, 0xef]), 'the entry in its colour');

  // Landscape: the canvas follows the viewport and the menu is laid out again.
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForFunction(() => document.getElementById('canvas').width === 844);
  await page.waitForTimeout(300);
  shown = await screenOf(page);
  for (const label of ['Scan a page', 'Place a model', 'How it works', 'Getting started']) {
    const turned = entry(label);
    assert.ok(turned && turned.x >= 0 && turned.y >= 0 && turned.x + turned.width <= 844 &&
              turned.y + turned.height <= 390, `"${label}" on the turned screen: ${JSON.stringify(turned)}`);
  }
  if (screenshots) await page.screenshot({ path: path.join(screenshots, 'web-main-menu-landscape.png') });
  // The app hears which way the phone turned: landscape left (the browser's landscape-primary),
  // then right (landscape-secondary), and back to portrait.
  const turnedTo = async (words) => {
    const deadline = Date.now() + 10000;
    while (!log.includes(`Device turned to ${words}`)) {
      assert.ok(Date.now() < deadline, `no "Device turned to ${words}":\n${log.join('\n')}`);
      await page.waitForTimeout(100);
    }
  };
  await turnedTo('landscape left');
  const cdp = await context.newCDPSession(page);
  const metrics = { width: 844, height: 390, deviceScaleFactor: 1, mobile: true };
  await cdp.send('Emulation.setDeviceMetricsOverride', { ...metrics, screenOrientation: { type: 'landscapeSecondary', angle: 270 } });
  await turnedTo('landscape right');
  await cdp.send('Emulation.setDeviceMetricsOverride', { ...metrics, width: 390, height: 844, screenOrientation: { type: 'portraitPrimary', angle: 0 } });
  await page.setViewportSize({ width: 390, height: 844 });
  await turnedTo('portrait');

  // A reload (the phone's browser reopening the app) finds what the app stored: the device
  // database's timestamp, so the database is downloaded once over both visits.
  const requests = (wanted) => readFileSync(path.join(dataDir, 'access.log'), 'utf8')
    .split('\n').filter((line) => line.includes(` GET /Shared/Rebrand/Lumora/${wanted}`)).length;
  await page.waitForFunction(() => window.lumora._lumora_frames_drawn() > 200);
  assert.equal(requests('KorvexDeviceData.dat'), 1);
  const idBefore = await page.evaluate(() => window.lumora.FS.readFile('/data/device_id', { encoding: 'utf8' }));
  const pushTokenBefore = (await page.evaluate(() => window.lumora.FS.readFile('/data/push-token', { encoding: 'utf8' }))).trim();
  await page.reload();
  await waitForTexts(page, ['Scan a page']);
  await page.waitForFunction(() => window.lumora._lumora_frames_drawn() > 120);
  assert.equal(requests('getTimeStamp.php'), 2, 'the second visit asks for the timestamp');
  assert.equal(requests('KorvexDeviceData.dat'), 1, 'and keeps the stored database');
  assert.equal(await page.evaluate(() => window.lumora.FS.readFile('/data/device_id', { encoding: 'utf8' })), idBefore);

  // A push sent with the server's command reaches the app over its stream: the popup shows
  // the message's title.
  const token = (await page.evaluate(() => window.lumora.FS.readFile('/data/push-token', { encoding: 'utf8' }))).trim();
  assert.match(token, /^[0-9a-f]{64}$/);
  assert.equal(token, pushTokenBefore, 'the push token is kept across visits');
  assert.ok(!log.some((line) => line.includes(token)), 'the token is not logged');
  const sent = { status: 1 };
  for (let tries = 0; tries < 50 && sent.status !== 0; ++tries) {
    // The command is refused until the page's stream is open.
    Object.assign(sent, spawnSync(serverProgram, ['push', '--data', dataDir, '--token', token, '--title', 'New chapter',
                                                  '--body', 'Chapter 4 has a video', '--data-json', '{"datetime": "2027-01-02 10:00"}']));
    if (sent.status !== 0) await page.waitForTimeout(200);
  }
  assert.equal(sent.status, 0, `push sent: ${sent.stderr}`);
  await waitForTexts(page, ['New chapter']);
  assert.deepEqual(problems, []);
  console.log('web app browser test: passed');
} finally {
  if (browser) await browser.close();
  server.child.removeAllListeners('exit');
  server.child.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
