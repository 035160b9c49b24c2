// The tracker's per-frame feature cost natively and in the browser, in one run on the same
// frame, measured the same way (one thread, warm, median): bench_web_frame_features (the
// release build) on one core, then its wasm build (the web preset's lumora-web-bench, SIMD)
// in Debian's chromium, headless, served with the isolation headers its threads need.
//
//   node bench/web/web_bench.mjs --native build/release/bench/bench_web_frame_features \
//        --web build/web [--runs 40] [--core 2]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchChromium, option, root } from '../../tests/browser/chromium.mjs';

const native = option('--native', path.join(root, 'build/release/bench/bench_web_frame_features'));
const web = option('--web', path.join(root, 'build/web'));
const runs = option('--runs', '40');
const core = option('--core', '2');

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

const nativeResult = JSON.parse(execFileSync('taskset', ['-c', core, native, runs]).toString());
const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.result, null, { timeout: 300000 });
  const webResult = JSON.parse(await tab.evaluate(() => window.result));
  const version = browser.version();
  console.log(JSON.stringify({ native: nativeResult, wasm_simd_in_chromium: { ...webResult, chromium: version },
                               ratio: Number((webResult.median_ms / nativeResult.median_ms).toFixed(2)) }, null, 1));
} finally {
  await browser.close();
  server.close();
}
