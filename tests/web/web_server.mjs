// What the browser tests of the reader's app share: the content server serving the web build,
// and what the module says it shows.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { root } from '../browser/chromium.mjs';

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
