// The tracker's per-frame costs (the detector's features, and the frame loop's following of a
// held page) natively and in the browser, in one run on the same frames, measured the same way (one thread, warm, median): bench_web_frame_features (the
// release build) on one core, then its wasm build (the web preset's lumora-web-bench, SIMD)
// in Debian's chromium, headless, served with the isolation headers its threads need.
//
// With --server (lumora-content-server), also the web app as a phone gets it: the time from the
// page's request to its first drawn frame on loopback (a fresh browser profile each visit, so
// nothing is cached; median of five) and the module's files' size, raw and gzipped.
//
//   node bench/web/web_bench.mjs --native build/release/bench/bench_web_frame_features \
//        --web build/web [--runs 40] [--core 2] [--server build/release/lumora-content-server]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import { gzipSync } from 'node:zlib';
import http from 'node:http';
import path from 'node:path';
import { launchChromium, option, root } from '../../tests/browser/chromium.mjs';

const native = option('--native', path.join(root, 'build/release/bench/bench_web_frame_features'));
const web = option('--web', path.join(root, 'build/web'));
const runs = option('--runs', '40');
const core = option('--core', '2');
const serverProgram = option('--server', '');

const page = `<!doctype html><script>
  var Module = { arguments: ['${runs}'], print: (text) => { window.result = text; } };
</script><script src="lumora-web-bench.js"></script>`;
const types = { '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const headers = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
  if (request.url === '/') {
    response.writeHead(200, { ...headers, 'Content-Type': 'text/html' });
    return response.end(page);
  }
  const name = path.basename(request.url);
  if (!name.startsWith('lumora-web-bench.')) { response.writeHead(404); return response.end(); }
  response.writeHead(200, { ...headers, 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
  response.end(readFileSync(path.join(web, name)));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

function startContentServer(dataDir) {
  const child = spawn(serverProgram, ['--content', path.join(root, 'demo/tenant'), '--data', dataDir,
                                      '--web-app', web], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let settings = '';
    child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
    child.stdout.on('data', (chunk) => {
      settings += chunk;
      try { resolve({ child, content: JSON.parse(settings).content_server }); } catch { /* more */ }
    });
  });
}

async function measureWebApp(browser) {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), 'lumora-web-bench-'));
  const content = await startContentServer(dataDir);
  try {
    const firsts = [];
    for (let visit = 0; visit < 5; ++visit) {
      const context = await browser.newContext({ ignoreHTTPSErrors: true, viewport: { width: 390, height: 844 } });
      const tab = await context.newPage();
      await tab.goto(`${content.content}app/`);
      await tab.waitForFunction(() => window.lumora && window.lumora._lumora_frames_drawn() > 0, null, { timeout: 60000 });
      // From the start of the page's request (the navigation's time origin) to now.
      firsts.push(await tab.evaluate(() => performance.now()));
      await context.close();
    }
    firsts.sort((a, b) => a - b);
    const files = ['lumora.wasm', 'lumora.data', 'lumora.js', 'lumora.worker.js'];
    const raw = files.reduce((sum, name) => sum + readFileSync(path.join(web, name)).length, 0);
    const gzipped = files.reduce((sum, name) => sum + gzipSync(readFileSync(path.join(web, name)), { level: 9 }).length, 0);
    return { first_frame_ms_median: Math.round(firsts[2]), first_frame_ms_all: firsts.map(Math.round),
             module_mb: Number((raw / 1e6).toFixed(2)), module_gzip_mb: Number((gzipped / 1e6).toFixed(2)) };
  } finally {
    content.child.removeAllListeners('exit');
    content.child.kill('SIGTERM');
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const nativeResult = JSON.parse(execFileSync('taskset', ['-c', core, native, runs]).toString());
const browser = await launchChromium(['--ignore-certificate-errors']);
try {
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.result, null, { timeout: 300000 });
  const webResult = JSON.parse(await tab.evaluate(() => window.result));
  const version = browser.version();
  const report = { native: nativeResult, wasm_simd_in_chromium: { ...webResult, chromium: version },
                   ratio: Number((webResult.median_ms / nativeResult.median_ms).toFixed(2)),
                   follow_ratio: Number((webResult.follow_median_ms / nativeResult.follow_median_ms).toFixed(2)),
                   load_average: os.loadavg().map((value) => Number(value.toFixed(1))) };
  if (serverProgram) report.web_app = await measureWebApp(browser);
  console.log(JSON.stringify(report, null, 1));
} finally {
  await browser.close();
  server.close();
}
