// The reader's fingers in a phone's browser: touches sent through the browser's own touch
// input (CDP Input.dispatchTouchEvent) reach the app as a phone's do. In markerless placement:
// one finger taps "Place a model" and a model in the catalogue, taps the floor (the model stands
// there), drags the model across the floor, and two fingers turn it (its front, with the red
// badge, turns away). A tap that slides off a control does not press it. The model's usage
// report carries the browser's location.
//
//   node tests/web/web_touch_test.mjs --server build/dev/lumora-content-server --web-app build/web
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { option, root } from '../browser/chromium.mjs';
import { phone, pixelsOf, regionOf, screenOf, startServer, waitForTexts } from './web_server.mjs';

const serverProgram = option('--server');
const webApp = option('--web-app', path.join(root, 'build/web'));
const screenshots = option('--screenshots', '');

// The robot model's blue body and the red badge on its front, as the renderer shades them.
const kBody = [0x30, 0x58, 0xa0];
const kBadge = [0xb8, 0x20, 0x28];

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-web-touch-'));
const server = await startServer(serverProgram, webApp, dataDir);
let browser;
try {
  // The phone's location, which the model's usage report carries.
  const opened = await phone([], { geolocation: { latitude: 48.8584, longitude: 2.2945 } });
  browser = opened.browser;
  const { context, page, problems, log } = opened;
  await context.grantPermissions(['geolocation'], { origin: new URL(server.content).origin });
  const cdp = await context.newCDPSession(page);

  // Fingers: [[x, y], ...] per step; the first step puts them down, the last lifts them.
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 })) });
  async function gesture(steps) {
    await touch('touchStart', steps[0]);
    for (const points of steps.slice(1)) {
      await page.waitForTimeout(40);
      await touch('touchMove', points);
    }
    await page.waitForTimeout(60);
    await touch('touchEnd', []);
    await page.waitForTimeout(60);
  }
  const tapAt = (x, y) => gesture([[[x, y]]]);
  const centreOf = (control) => [control.x + control.width / 2, control.y + control.height / 2];
  const control = async (label) => {
    const found = (await screenOf(page)).controls.find((c) => c.label === label);
    assert.ok(found, `"${label}" is shown: ${JSON.stringify(await screenOf(page))}`);
    return found;
  };
  async function shot(name) {
    const picture = await page.screenshot();
    if (screenshots) writeFileSync(path.join(screenshots, `web-touch-${name}.png`), picture);
    const pixels = await pixelsOf(page, picture);
    return { body: regionOf(pixels, kBody, 30, 0.04), badge: regionOf(pixels, kBadge, 40, 0.01) };
  }

  await page.goto(`${server.content}app/`);
  await waitForTexts(page, ['Place a model']);
  await page.waitForFunction(() => window.lumora._lumora_frames_drawn() > 10);

  // A finger that goes down on an entry and slides off it before lifting presses nothing.
  const [px, py] = centreOf(await control('Place a model'));
  await gesture([[[px, py]], [[px + 60, py + 120]], [[px + 60, py + 260]]]);
  await page.waitForTimeout(500);
  assert.ok((await screenOf(page)).texts.includes('Place a model'), 'still on the main menu');

  // The app asked the browser where the phone is (3 s after its start), and read the answer
  // (at its next check, a second later).
  await page.waitForFunction(() => window.lumora.lumoraLocation && window.lumora.lumoraLocation.watch !== undefined);
  await page.waitForTimeout(1500);

  // One finger: the entry, then a model of the catalogue.
  await tapAt(...centreOf(await control('Place a model')));
  await waitForTexts(page, ['Robot']);
  await tapAt(...centreOf(await control('Robot')));
  await page.waitForFunction(() => JSON.parse(window.lumora.UTF8ToString(window.lumora._lumora_describe_screen()))
    .texts.some((text) => text.includes('Tap to place')));

  // A tap on the open floor places the model there, its front to the reader (tapped again
  // until the model has downloaded and the floor is found).
  const placedNow = () => page.evaluate(() => JSON.parse(window.lumora.UTF8ToString(window.lumora._lumora_describe_screen()))
    .texts.some((text) => text.includes('Two fingers to rotate')));
  for (let tries = 0; !(await placedNow()); ++tries) {
    assert.ok(tries < 40, `not placed: ${log.slice(-15).join('\n')}`);
    await tapAt(195, 450);
    await page.waitForTimeout(500);
  }
  await page.waitForTimeout(300);
  const placed = await shot('placed');
  assert.ok(placed.body, 'the model stands on the floor');
  assert.ok(placed.badge, 'its front to the reader');
  const middle = (box) => (box.left + box.right) / 2;

  // One finger drags it to the right across the floor.
  const from = [middle(placed.body), (placed.body.top + placed.body.bottom) / 2];
  await gesture(Array.from({ length: 8 }, (_, i) => [[from[0] + i * 10, from[1]]]));
  await page.waitForTimeout(300);
  const dragged = await shot('dragged');
  assert.ok(dragged.body, 'the model is still shown');
  assert.ok(middle(dragged.body) > middle(placed.body) + 25,
            `dragged right: ${JSON.stringify(placed.body)} -> ${JSON.stringify(dragged.body)}`);

  // Two fingers turn about the model: the model turns with them, its badge away from view.
  const pivot = [middle(dragged.body), (dragged.body.top + dragged.body.bottom) / 2];
  const turn = Array.from({ length: 9 }, (_, i) => {
    const angle = (i * 5 * Math.PI) / 180;
    const arm = [Math.cos(angle) * 70, Math.sin(angle) * 70];
    return [[pivot[0] - arm[0], pivot[1] - arm[1]], [pivot[0] + arm[0], pivot[1] + arm[1]]];
  });
  await gesture(turn);
  await page.waitForTimeout(300);
  const turned = await shot('turned');
  assert.ok(turned.body, 'the turned model is still shown');
  assert.equal(turned.badge, null, `its front turned away: ${JSON.stringify(turned)}`);
  // The placed model's usage report says where the phone is (the browser's geolocation).
  const reports = readFileSync(path.join(dataDir, 'access.log'), 'utf8').split('\n')
    .filter((line) => line.includes('registerUser.php') && line.includes('type=markerless'));
  assert.ok(reports.length > 0, 'the model is reported');
  assert.match(reports.at(-1), /lat=48\.858[0-9]*&long=2\.294[0-9]*/);
  assert.deepEqual(problems, []);
  console.log('web touch browser test: passed');
} finally {
  if (browser) await browser.close();
  server.child.removeAllListeners('exit');
  server.child.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
