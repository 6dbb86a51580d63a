#!/usr/bin/env node
// Opening a large mind's library in Debian's chromium, side by side with its
// floor in the same page.
//
//   node bench/web_library_open.mjs [--runs 5] [--items 10000]
//
// Starts build/server/corvexa-server on a loopback port with a fresh data
// directory, seeds one mind (by default 10,000 items, 300 areas, 30,000
// memberships, 20,000 relations), and then, in each run, in a new chromium
// profile with a stored session:
//   - reload: the library opened once, the page reloaded; time from the
//     reload's navigation start to the first item card on screen;
//   - floor: in the same page, fetch of the same compact read + JSON.parse;
//   - longest task: the longest main-thread task (PerformanceObserver
//     "longtask") from the reload's start to the cards;
//   - wire: bytes of the compact read on the wire against its decoded size;
//   - heap: the JavaScript heap after opening (CDP Runtime.getHeapUsage),
//     against the compact read's size;
//   - search: from the search commit (500 ms after the last key) to the
//     filtered cards drawn;
//   - scroll: frames per second while the grid is scrolled end to end, one
//     step per animation frame.
// Each figure is the median of the runs. A measurement: it asserts nothing.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(repo, 'web', 'package.json'));
const { chromium } = require('playwright-core');

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', '5'));
const items = Number(option('--items', '10000'));
const scale = items / 10000;
const serverBin = process.env.CORVEXA_SERVER_BIN ?? path.join(repo, 'build', 'server', 'corvexa-server');
const chromiumPath = process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium';
const webDist = path.join(repo, 'web', 'dist');
for (const file of [serverBin, path.join(webDist, 'index.html')]) {
  if (!existsSync(file)) {
    console.log(`web_library_open: ${file} is missing; build the server and web/dist first`);
    process.exit(0);
  }
}

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const EMAIL = 'bench@example.com';
const PASSWORD = 'bench password';

const dataDir = await mkdtemp(path.join(tmpdir(), 'corvexa-bench-library-'));
const seeded = JSON.parse(
  execFileSync(serverBin, [
    'seed', '--email', EMAIL, '--password', PASSWORD, '--items', String(items), '--areas', String(Math.round(300 * scale)),
    '--memberships', String(Math.round(30000 * scale)), '--relations', String(Math.round(20000 * scale)), '--data-dir', dataDir,
  ]).toString(),
);
const mindId = seeded.minds[0].id;

const server = spawn(serverBin, ['--port', '0', '--host', '127.0.0.1', '--data-dir', dataDir, '--web-dir', webDist], { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).on('line', (line) => {
    const m = /^Corvexa server listening on (http:\/\/\S+)$/.exec(line);
    if (m) resolve(m[1].replace(/\/$/, ''));
  });
  server.once('exit', (code) => reject(new Error(`server exited (${code})`)));
});

const login = await (await fetch(`${base}/core/auth/login`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ username: EMAIL, password: PASSWORD, application: 'vantrel' }),
})).json();
const { id_token: idToken, access_token: accessToken, refresh_token: refreshToken } = login.data;
const kbToken = (await (await fetch(`${base}/core/knowledge-base/${mindId}/token`, { headers: { Authorization: `Bearer ${idToken}` } })).json()).data.kb_token;

const session = JSON.stringify({
  idToken: JSON.stringify(idToken),
  accessToken: JSON.stringify(accessToken),
  refreshToken: JSON.stringify(refreshToken),
  refreshTokenObtained: String(Date.now()),
  loading: 'true',
  _persist: '{"version":1,"rehydrated":true}',
});

// Marks, in the page, the first card on screen and every long task.
function instrument() {
  window.__bench = { longest: 0, tasks: [], cardsAt: null };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      window.__bench.tasks.push(e.duration);
      window.__bench.longest = Math.max(window.__bench.longest, e.duration);
    }
  }).observe({ type: 'longtask', buffered: true });
  const watch = () => {
    if (window.__bench.cardsAt === null && document.querySelector('.node-card')) {
      requestAnimationFrame(() => {
        window.__bench.cardsAt ??= performance.now();
      });
    }
  };
  new MutationObserver(watch).observe(document, { childList: true, subtree: true });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { reload: [], floor: [], longest: [], wire: [], decoded: [], heap: [], search: [], fps: [], worstFrame: [] };

for (let run = 0; run < runs; run++) {
  const profile = await mkdtemp(path.join(tmpdir(), 'corvexa-bench-profile-'));
  const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath, headless: true, args: FLAGS });
  const page = await context.newPage();
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.addInitScript((stored) => {
    if (!sessionStorage.getItem('bench:seeded')) {
      sessionStorage.setItem('bench:seeded', '1');
      localStorage.setItem('persist:session', stored);
    }
  }, session);
  await page.addInitScript(instrument);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  const wire = new Map();
  cdp.on('Network.responseReceived', (e) => {
    if (e.response.url.endsWith('/compact')) wire.set(e.requestId, 0);
  });
  cdp.on('Network.loadingFinished', (e) => {
    if (wire.has(e.requestId)) wire.set(e.requestId, e.encodedDataLength);
  });

  const phase = (what) => process.stderr.write(`run ${run + 1}: ${what}\n`);
  phase('first open');
  await page.goto(`${base}/${mindId}/library`);
  await page.waitForFunction(() => window.__bench?.cardsAt !== null, null, { timeout: 120_000 });
  await page.waitForTimeout(1000);
  wire.clear();
  phase('reload');
  await page.reload();
  await page.waitForFunction(() => window.__bench?.cardsAt !== null, null, { timeout: 120_000 });
  const opened = await page.evaluate(() => ({ cardsAt: window.__bench.cardsAt, longest: window.__bench.longest }));
  if (process.env.BENCH_TIMELINE) {
    const timeline = await page.evaluate(() => ({
      tasks: window.__bench.tasks.map((t) => Math.round(t)),
      resources: performance
        .getEntriesByType('resource')
        .map((e) => `${e.name.replace(/^.*\/\/[^/]+/, '').slice(0, 60)} ${Math.round(e.startTime)}-${Math.round(e.responseEnd)}`),
      cards: Math.round(window.__bench.cardsAt),
    }));
    console.error(JSON.stringify(timeline, null, 1));
  }
  results.reload.push(opened.cardsAt);
  results.longest.push(opened.longest);
  await page.waitForTimeout(1500);
  results.wire.push([...wire.values()].pop() ?? 0);

  await cdp.send('HeapProfiler.collectGarbage');
  results.heap.push((await cdp.send('Runtime.getHeapUsage')).usedSize);

  const floor = await page.evaluate(
    async ({ url, idToken: id, kbToken: kb }) => {
      const start = performance.now();
      const response = await fetch(url, { headers: { Authorization: `Bearer ${id}`, 'X-Zelph-KB-Token': kb } });
      const text = await response.text();
      JSON.parse(text);
      return { ms: performance.now() - start, size: text.length };
    },
    { url: `${base}/core/knowledge-base/${mindId}/compact`, idToken, kbToken },
  );
  results.floor.push(floor.ms);
  results.decoded.push(floor.size);

  phase('search');
  // Search: type a name, then time from the commit to the filtered cards.
  const search = page.getByTestId('library-search');
  await search.click();
  const searchMs = await page.evaluate(async () => {
    const input = document.querySelector('[data-testid="library-search"]');
    const grid = document.querySelector('.library-overview');
    // A word of the third card's name: a search that keeps some cards.
    const word = document.querySelectorAll('.node-card__name')[2].textContent.split(' ')[0];
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    let typedAt = 0;
    const drawn = new Promise((resolve) => {
      new MutationObserver((_, observer) => {
        if (performance.now() - typedAt < 500) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now()));
      }).observe(grid, { childList: true, subtree: true });
      setTimeout(() => resolve(Number.NaN), 10_000);
    });
    setValue.call(input, word);
    typedAt = performance.now();
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return (await drawn) - typedAt - 500;
  });
  results.search.push(searchMs);
  await page.getByRole('button', { name: 'Clear search' }).click();
  await page.waitForTimeout(800);

  phase('scroll');
  // Scroll the grid end to end, one step per frame.
  const scroll = await page.evaluate(async () => {
    const grid = document.querySelector('[data-testid="node-grid"]');
    const end = grid.scrollHeight - grid.clientHeight;
    const steps = 600;
    const times = [];
    await new Promise((resolve) => {
      let i = 0;
      const step = (t) => {
        times.push(t);
        grid.scrollTop = (end * i) / steps;
        i += 1;
        if (i <= steps) requestAnimationFrame(step);
        else resolve();
      };
      requestAnimationFrame(step);
    });
    const gaps = times.slice(1).map((t, k) => t - times[k]);
    return { fps: (1000 * gaps.length) / (times[times.length - 1] - times[0]), worst: Math.max(...gaps) };
  });
  results.fps.push(scroll.fps);
  results.worstFrame.push(scroll.worst);

  await context.close();
  await rm(profile, { recursive: true, force: true });
}

server.kill('SIGTERM');
await new Promise((resolve) => server.once('exit', resolve));
await rm(dataDir, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(0)} ms`;
const mb = (v) => `${(v / 1e6).toFixed(1)} MB`;
const reload = median(results.reload);
const floor = median(results.floor);
console.log(`library open, ${items} items, median of ${runs} runs (chromium ${chromiumPath})`);
console.log(`reload to cards on screen   ${ms(reload)}   floor (fetch + JSON.parse) ${ms(floor)}   ratio ${(reload / floor).toFixed(2)}`);
console.log(`longest main-thread task    ${ms(median(results.longest))}`);
console.log(`compact read on the wire    ${mb(median(results.wire))} of ${mb(median(results.decoded))} (${((100 * median(results.wire)) / median(results.decoded)).toFixed(1)} %)`);
console.log(`JavaScript heap after open  ${mb(median(results.heap))} (${(median(results.heap) / median(results.decoded)).toFixed(2)}x the compact read)`);
console.log(`search commit to cards      ${ms(median(results.search))}`);
console.log(`grid scroll end to end      ${median(results.fps).toFixed(1)} frames/s, worst frame ${ms(median(results.worstFrame))}`);
