// What the browser tests of the reader's app share: the content server serving the web build,
// and what the module says it shows.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchChromium, root } from '../browser/chromium.mjs';

// A demo page (its picture is the one the feed maker generates for the name; "page_video_loop"
// unless `name` says), square on to the camera at 38 units, filling the middle of a 640 x 480
// frame for the feed's first 2 seconds; the feed lasts `seconds` (the camera shows an empty
// desk after the page) and the fake camera plays it in a loop.
export function makeCameraFeed(feedMaker, dir, { name = 'page_video_loop', seconds = 2 } = {}) {
  const script = { width: 640, height: 480, fps: 30, seconds, fov: 60, seed: 1, noise: 1,
                   pages: [{ name, size: [20, 28.28],
                             keys: [{ t: 0, x: 0, y: 0, z: 38 }, { t: 2, x: 0, y: 0, z: 38 }] }] };
  writeFileSync(path.join(dir, 'feed.json'), JSON.stringify(script));
  execFileSync(feedMaker, [path.join(dir, 'feed.json'), path.join(dir, 'feed.mp4'), path.join(dir, 'truth.jsonl')]);
  // Chromium's fake camera plays raw 4:2:0 video (and loops it).
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', path.join(dir, 'feed.mp4'), '-pix_fmt', 'yuv420p',
                          path.join(dir, 'feed.y4m')]);
  return path.join(dir, 'feed.y4m');
}

export function startServer(serverProgram, webApp, dataDir) {
  if (!existsSync(path.join(webApp, 'lumora.wasm')))
    throw new Error(`no web build in ${webApp}: cmake --preset web && cmake --build --preset web`);
  const child = spawn(serverProgram, ['--content', path.join(root, 'demo/tenant'), '--data', dataDir,
                                      '--web-app', webApp, '--access-log', path.join(dataDir, 'access.log')],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  // Standard output carries the app's settings file (JSON).
  return new Promise((resolve, reject) => {
    let settings = '';
    let notes = '';
    child.on('exit', (code) => reject(new Error(`server exited with ${code}: ${notes}`)));
    child.stdout.on('data', (chunk) => {
      settings += chunk;
      try { resolve({ child, content: JSON.parse(settings).content_server }); } catch { /* more */ }
    });
    child.stderr.on('data', (chunk) => { notes += chunk; });
  });
}

// What the app shows, as the module lists it: controls with their places, and texts.
export async function screenOf(page) {
  return page.evaluate(() => JSON.parse(window.lumora.UTF8ToString(window.lumora._lumora_describe_screen())));
}

export async function waitForTexts(page, texts) {
  await page.waitForFunction((wanted) => {
    if (!window.lumora) return false;
    const shown = JSON.parse(window.lumora.UTF8ToString(window.lumora._lumora_describe_screen()));
    return wanted.every((text) => (shown.texts || []).includes(text));
  }, texts, { timeout: 20000 });
}

// The colours of a screenshot's pixels, as [r, g, b] rows.
export async function pixelsOf(page, picture) {
  return page.evaluate(async (data) => {
    const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { width: image.width, height: image.height,
             data: Array.from(context.getImageData(0, 0, image.width, image.height).data) };
  }, picture.toString('base64'));
}

// The box of the rows and columns in which more than `share` of the pixels are within
// `tolerance` of `rgb` on every channel: where a plain region of that colour stands (null when
// none).
export function regionOf({ width, height, data }, rgb, tolerance, share) {
  const near = (x, y) => rgb.every((value, c) => Math.abs(data[(y * width + x) * 4 + c] - value) <= tolerance);
  const rows = [];
  for (let y = 0; y < height; ++y) {
    let count = 0;
    for (let x = 0; x < width; ++x) count += near(x, y) ? 1 : 0;
    if (count > width * share) rows.push(y);
  }
  const columns = [];
  for (let x = 0; x < width; ++x) {
    let count = 0;
    for (let y = 0; y < height; ++y) count += near(x, y) ? 1 : 0;
    if (count > height * share) columns.push(x);
  }
  if (!rows.length || !columns.length) return null;
  return { left: columns[0], right: columns.at(-1), top: rows[0], bottom: rows.at(-1) };
}

async function tap(page, control) {
  await page.touchscreen.tap(control.x + control.width / 2, control.y + control.height / 2);
}

// A reader's first scan: "Scan a page" tapped on the main menu, then the registration form and
// the login panel it offers on a first start closed. `log` (the page's console lines) goes
// into the error when a step does not come.
export async function openScanner(page, log = []) {
  await waitForTexts(page, ['Scan a page']);
  let shown = await screenOf(page);
  await tap(page, shown.controls.find((control) => control.label === 'Scan a page'));
  for (const panel of ['Register', 'Log in']) {
    await page.waitForFunction((label) => JSON.parse(window.lumora.UTF8ToString(window.lumora._lumora_describe_screen()))
      .controls.some((control) => control.label === label), panel)
      .catch(async (error) => { throw new Error(`no "${panel}": ${JSON.stringify(await screenOf(page))}\n${log.join('\n')}\n${error}`); });
    shown = await screenOf(page);
    await tap(page, shown.controls.find((control) => control.name === 'btnClose'));
  }
}

// Chromium as a phone: a 390 x 844 touch screen, the demo's certificate trusted, software GL;
// `chromiumArgs` and `contextOptions` add to that. `problems` collects the page's uncaught
// errors and `log` its console lines: { browser, context, page, problems, log }.
export async function phone(chromiumArgs = [], contextOptions = {}) {
  const browser = await launchChromium(['--ignore-certificate-errors', '--enable-unsafe-swiftshader', ...chromiumArgs]);
  const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 390, height: 844 },
                                             deviceScaleFactor: 1, isMobile: true, hasTouch: true,
                                             ...contextOptions });
  const page = await context.newPage();
  page.setDefaultTimeout(20000);
  const problems = [];
  const log = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => log.push(message.text()));
  return { browser, context, page, problems, log };
}

// The phone whose camera plays `feed` (a y4m file), allowed to use it on the server's origin
// (or, with `allowed` false, refused it as a reader would refuse): as phone() gives.
export async function phoneWithCamera(feed, server, allowed = true) {
  const opened = await phone(['--use-fake-device-for-media-stream',
                              ...(allowed ? ['--use-fake-ui-for-media-stream'] : []),
                              `--use-file-for-fake-video-capture=${feed}`]);
  if (allowed) await opened.context.grantPermissions(['camera'], { origin: new URL(server.content).origin });
  opened.page.setDefaultTimeout(30000);
  return opened;
}
