// lumora-content-server started for a browser test: an author added, the dashboard on a free
// port; resolves once the server prints its settings (standard output, JSON) and the
// dashboard's URL (standard error).
import { spawn, execFileSync } from 'node:child_process';

export function startDashboardServer(program, { dataDir, contentDir, author, password }) {
  execFileSync(program, ['add-author', '--data', dataDir, '--name', author],
               { input: `${password}\n` });
  const child = spawn(program, ['--content', contentDir, '--data', dataDir, '--dashboard', '127.0.0.1:0'],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let settings = '';
    let notes = '';
    const ready = () => {
      const dashboard = notes.match(/dashboard\s+(\S+)/);
      let parsed;
      try { parsed = JSON.parse(settings); } catch { return; }
      if (dashboard) {
        resolve({ child, settings, content: parsed.content_server, ca: parsed.ca_file, dashboard: dashboard[1] });
      }
    };
    child.on('exit', (code) => reject(new Error(`server exited with ${code}: ${notes}`)));
    child.stdout.on('data', (chunk) => { settings += chunk; ready(); });
    child.stderr.on('data', (chunk) => { notes += chunk; ready(); });
  });
}
