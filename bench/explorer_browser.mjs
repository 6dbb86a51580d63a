// The explorer in Chromium over a seeded mind of 10,000 items, 300 areas,
// 30,000 memberships and 20,000 relations: the time from the explorer's
// first display to the mosaic's last simulation tick drawn, and from a click
// on a tile to the area's node map drawn, each beside the time the page spent
// in the engine (WebAssembly frames of a CPU profile) meanwhile; and whether
// 20 keystrokes in a sidebar search field make any map work.
// Needs a built server (CORVEXA_SERVER_BIN, default build/server/corvexa-server)
// and web client (CORVEXA_WEB_DIR, default web/dist).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { median, root, webPackage } from './graph_common.mjs';

const playwright = await webPackage('playwright-core');
const chromium = playwright.chromium ?? playwright.default.chromium;
const binary = process.env.CORVEXA_SERVER_BIN ?? path.join(root, 'build/server/corvexa-server');
const webDir = process.env.CORVEXA_WEB_DIR ?? path.join(root, 'web/dist');
const dataDir = mkdtempSync(path.join(tmpdir(), 'corvexa-explorer-bench-'));
const email = 'explorer-bench@example.com';
const password = 'explorer bench password';
const RUNS = Number(process.env.RUNS ?? 5);

const seeded = JSON.parse(
  execFileSync(binary, [
    'seed', '--email', email, '--password', password, '--items', '10000', '--areas', '300',
    '--memberships', '30000', '--relations', '20000', '--data-dir', dataDir,
  ]).toString(),
);
const mindId = seeded.minds[0].id;

const server = spawn(binary, ['--port', '0', '--host', '127.0.0.1', '--data-dir', dataDir, '--web-dir', webDir], {
  stdio: ['ignore', 'pipe', 'ignore'],
});
process.once('exit', () => server.kill('SIGTERM'));
const url = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('the server did not start')), 20000);
  createInterface({ input: server.stdout }).on('line', (line) => {
    const m = /^Corvexa server listening on (http:\/\/\S+)$/.exec(line);
    if (m) {
      clearTimeout(timer);
      resolve(m[1].replace(/\/$/, ''));
    }
  });
});
const login = await (
  await fetch(`${url}/core/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: email, password, application: 'vantrel' }),
  })
).json();
const tokens = login.data;
const session = JSON.stringify({
  idToken: JSON.stringify(tokens.id_token),
  accessToken: JSON.stringify(tokens.access_token),
  refreshToken: JSON.stringify(tokens.refresh_token),
  refreshTokenObtained: String(Date.now()),
  loading: 'true',
  _persist: '{"version":1,"rehydrated":true}',
});

const browser = await chromium.launch({
  executablePath: process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu'],
});

// Milliseconds of samples in WebAssembly frames of a CPU profile.
function engineMs(profile) {
  const inEngine = (f) => f.url.includes('wasm') || /^\$?wasm-function|^\$/.test(f.functionName);
  const wasm = new Set(profile.nodes.filter((n) => inEngine(n.callFrame)).map((n) => n.id));
  let us = 0;
  for (let i = 0; i < profile.samples.length; ++i) if (wasm.has(profile.samples[i])) us += profile.timeDeltas[i] ?? 0;
  return us / 1000;
}

const overview = [];
const area = [];
try {
  for (let run = 0; run < RUNS; ++run) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript((value) => localStorage.setItem('persist:session', value), session);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    // The mind is opened first (its synchronisation is not the explorer's time).
    await page.goto(`${url}/${mindId}/library`);
    await page.waitForFunction(() => !!localStorage.getItem('persist:nodes') && document.querySelector('nav'));
    await page.waitForTimeout(1000);
    await cdp.send('Profiler.start');
    const t = await page.evaluate(async () => {
      const link = [...document.querySelectorAll('nav a')].find((a) => a.getAttribute('href')?.endsWith('/explorer'));
      const t0 = performance.now();
      link.click();
      let shown = 0;
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        if (!shown && document.querySelector('[data-screen="explorer"]')) shown = performance.now();
        const m = window.__explorerMaps?.mosaic;
        if (m && document.querySelector('#explorerMap g.tile') && !m.isRunning()) break;
        if (performance.now() - t0 > 60000) throw new Error('no settled mosaic');
      }
      await new Promise((r) => requestAnimationFrame(r));
      return { fromShown: performance.now() - shown, fromClick: performance.now() - t0 };
    });
    const { profile: p1 } = await cdp.send('Profiler.stop');
    overview.push({ ...t, engine: engineMs(p1) });

    await cdp.send('Profiler.start');
    const a = await page.evaluate(async () => {
      const tile = [...document.querySelectorAll('#explorerMap g.tile')].find((g) => g.getAttribute('data-id') !== 'uncategorized');
      const id = tile.getAttribute('data-id');
      const t0 = performance.now();
      tile.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const layout = window.__explorerMaps?.orbit?.getLayout();
        if (layout && layout.centralId === id && document.querySelector('#explorerMap g.vertex')) break;
        if (performance.now() - t0 > 30000) throw new Error('no node map');
      }
      await new Promise((r) => requestAnimationFrame(r));
      return { drawn: performance.now() - t0 };
    });
    const { profile: p2 } = await cdp.send('Profiler.stop');
    area.push({ ...a, engine: engineMs(p2) });

    if (run === 0) {
      // 20 keystrokes in the area sidebar's search: no map work.
      await page.waitForSelector('[data-testid="area-sidebar"] input[type="search"]');
      await page.waitForTimeout(1500);
      const before = await page.evaluate(() => {
        const orbit = window.__explorerMaps.orbit;
        window.__mapWork = 0;
        const wrap = (name) => {
          const original = orbit[name].bind(orbit);
          orbit[name] = (...args) => {
            window.__mapWork += 1;
            return original(...args);
          };
        };
        wrap('updateData');
        wrap('updateCentralVertexOutside');
        return document.querySelectorAll('#explorerMap g.vertex').length;
      });
      await page.locator('[data-testid="area-sidebar"] input[type="search"]').first().pressSequentially('abcdefghijklmnopqrst');
      await page.waitForTimeout(500);
      const work = await page.evaluate(() => window.__mapWork);
      console.log(`20 keystrokes in the sidebar search: ${work} map updates (vertices drawn: ${before})`);
    }
    await context.close();
  }
  const fmt = (xs, key) => `${median(xs.map((x) => x[key])).toFixed(0)} ms`;
  console.log(`overview, explorer shown -> mosaic settled: ${fmt(overview, 'fromShown')} (from the click on "Explorer": ${fmt(overview, 'fromClick')}; engine ${fmt(overview, 'engine')})`);
  console.log(`area view, tile click -> node map drawn: ${fmt(area, 'drawn')} (engine ${fmt(area, 'engine')})`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
}
