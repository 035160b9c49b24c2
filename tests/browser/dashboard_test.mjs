// The author's dashboard in a real headless browser (Debian's chromium driven by
// playwright-core): sign in, see the overview's plot drawn and its numbers equal to what
// readers' devices sent, open a marker's page, export a CSV and compare it.
//
//   node tests/browser/dashboard_test.mjs --server build/dev/lumora-content-server \
//        [--screenshot docs/images/dashboard-overview.png]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { launchChromium, option, root } from './chromium.mjs';
import { startDashboardServer } from './dashboard_server.mjs';

const serverProgram = option('--server');
const screenshot = option('--screenshot', '');
const author = 'ada';
const password = 'correct horse battery';

// What a reader's app sends, over HTTPS trusting only the server's CA.
function appGet(server, script, query) {
  const url = `${server.content}AppAPIV6.17/${script}?${new URLSearchParams(query)}`;
  return new Promise((resolve, reject) => {
    https.get(url, { ca: readFileSync(server.ca) }, (response) => {
      response.resume();
      response.on('end', () => (response.statusCode === 200 ? resolve() : reject(new Error(`${url}: ${response.statusCode}`))));
    }).on('error', reject);
  });
}

async function seed(server) {
  const device = { rebrand_id: 'Lumora', lat: '48.137', long: '11.575', t: '0.5' };
  for (let i = 0; i < 5; ++i) await appGet(server, 'get-marker-info.php', { marker_name: 'page_video_loop', ud_id: `dev${i}`, ...device });
  for (let i = 0; i < 2; ++i) await appGet(server, 'get-marker-info.php', { marker_name: 'robot_3d', ud_id: `dev${i}`, ...device });
  const usage = { unique_id: 'dev1', rebrand_id: 'Lumora', version: '2.5', lat: '48.137', long: '11.575', t: '0.1' };
  for (let i = 0; i < 3; ++i) await appGet(server, 'registerUser.php', { Model: 'page_video_loop', type: 'Video', os: 'Android', ...usage });
  await appGet(server, 'registerUser.php', { Model: 'robot_3d', type: 'markerless', os: 'ios', ...usage });
  await appGet(server, 'action.php', { marker_name: 'page_video_loop', unique_id: 'dev1', rebrand_id: 'Lumora', email: 'reader@lumora.example', phone: '', iscallin: '0', t: '0.3' });
  await appGet(server, 'action.php', { marker_name: 'robot_3d', unique_id: 'dev2', rebrand_id: 'Lumora', email: '', phone: '', iscallin: '1', t: '0.4', socialID: 'facebook' });
}

async function cards(page) {
  await page.waitForSelector('#totals .card');
  return page.$$eval('#totals .card', (all) => Object.fromEntries(
    all.map((card) => [card.querySelector('.label').textContent, Number(card.querySelector('.value').textContent)])));
}

async function paintedPixels(page, selector) {
  return page.$eval(selector, (canvas) => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let painted = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) ++painted;
    return painted;
  });
}

const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-dashboard-'));
const server = await startDashboardServer(serverProgram, { dataDir, contentDir: path.join(root, 'demo/tenant'), author, password });
let browser;
try {
  await seed(server);
  browser = await launchChromium();
  const context = await browser.newContext({ ignoreHTTPSErrors: true, acceptDownloads: true,
                                             timezoneId: 'UTC', viewport: { width: 1280, height: 1400 } });
  const page = await context.newPage();
  page.setDefaultTimeout(15000);

  // Nothing but the login page without a session.
  await page.goto(server.dashboard);
  assert.match(page.url(), /\/login$/);
  await page.fill('#name', author);
  await page.fill('#password', 'not the password');
  await page.click('#sign-in');
  assert.equal((await page.textContent('#message')).trim(), 'Wrong name or password.');
  await page.fill('#name', author);
  await page.fill('#password', password);
  await page.click('#sign-in');
  await page.waitForURL(server.dashboard);

  assert.deepEqual(await cards(page), {
    'scans': 7, 'video plays': 3, '3D views': 1, 'lead forms': 1, 'social clicks': 1,
    'sign-ups': 0, 'registrations': 0,
  });
  await page.waitForFunction(() => document.querySelector('#scans-chart').width > 0);
  assert.ok(await paintedPixels(page, '#scans-chart') > 500, 'the scans plot is drawn');
  assert.deepEqual(await page.$$eval('#top_pages tbody tr', (rows) => rows.map((row) => row.innerText.split('\t'))),
                   [['page_video_loop', '5'], ['robot_3d', '2']]);
  if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

  const [download] = await Promise.all([page.waitForEvent('download'),
                                        page.click('a.export[data-table="top_pages"]')]);
  assert.equal(readFileSync(await download.path(), 'utf8'), 'marker,scans\r\npage_video_loop,5\r\nrobot_3d,2\r\n');

  await page.click('#show-leads');
  await page.waitForSelector('#leads tbody tr');
  assert.ok((await page.textContent('#leads')).includes('reader@lumora.example'));

  await page.click('#top_pages a:text("page_video_loop")');
  await page.waitForURL(/\/marker\?/);
  assert.equal(await page.textContent('#marker-name'), 'page_video_loop');
  const marker = await cards(page);
  assert.equal(marker.scans, 5);
  assert.equal(marker['video plays'], 3);
  assert.ok((await page.$$('#recent tbody tr')).length >= 5);
  console.log('dashboard browser test: passed');
} finally {
  if (browser) await browser.close();
  server.child.removeAllListeners('exit');
  server.child.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
