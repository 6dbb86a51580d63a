#!/usr/bin/env node
// First page load to first rendered frame, in Debian's chromium.
//
// Run from the repository root after `make build` (which builds the server
// and web/dist and installs web/node_modules):
//
//   node bench/web_first_frame.mjs [--runs 20]
//
// The server is build/server/corvexa-server unless CORVEXA_SERVER_BIN names
// another; chromium is /usr/bin/chromium unless CORVEXA_CHROMIUM names another.
// Each run starts chromium with a new, empty profile (cold cache, empty local
// storage) and loads "/" from the real server on a loopback port. Two times
// are taken from the page's navigation start, each at the start of the first
// animation frame after the change:
//   - root:  the React root has replaced the preloader (the persistence gate's
//            empty element is on screen);
//   - frame: the router frame is on screen (every persisted slice rehydrated).
// When rehydration finishes before the next frame is drawn, both changes reach
// the screen in the same frame and the two times are equal.
// It prints the median and the 90th percentile of each. This is a measurement,
// not a test: it asserts nothing.
import { spawn } from 'node:child_process';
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

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

const runs = Number.parseInt(option('--runs', '20'), 10);
const serverBin = process.env.CORVEXA_SERVER_BIN ?? path.join(repo, 'build', 'server', 'corvexa-server');
const chromiumPath = process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium';
const webDist = path.join(repo, 'web', 'dist');

for (const [what, file] of [['server', serverBin], ['web build', path.join(webDist, 'index.html')]]) {
  if (!existsSync(file)) {
    console.error(`web_first_frame: no ${what} at ${file}; run "make build" first`);
    process.exit(1);
  }
}

async function startServer() {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'corvexa-bench-data-'));
  const child = spawn(serverBin, ['--port', '0', '--host', '127.0.0.1', '--data-dir', dataDir, '--web-dir', webDist], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('server did not start within 20 s')), 20_000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const ready = /^Corvexa server listening on (http:\/\/\S+)$/.exec(line);
      if (ready) {
        clearTimeout(timer);
        resolve(ready[1].replace(/\/$/, ''));
      }
    });
    child.once('exit', (code) => reject(new Error(`server exited with code ${code}`)));
  });
  return {
    url,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

// Runs in the page before its own scripts: notes the start of the first
// animation frame after the preloader is gone and after the frame appears.
function watchFirstFrames() {
  const marks = {};
  window.__firstFrames = marks;
  const mark = (name) => {
    if (name in marks) return;
    marks[name] = null;
    requestAnimationFrame((time) => {
      marks[name] = time;
    });
  };
  new MutationObserver(() => {
    const root = document.getElementById('root');
    if (!root) return;
    if (!root.querySelector('.preloader')) mark('root');
    if (root.querySelector(':scope > .frame')) mark('frame');
  }).observe(document, { childList: true, subtree: true });
}

async function measureOnce(url) {
  const profile = await mkdtemp(path.join(tmpdir(), 'corvexa-bench-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_FLAGS,
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.addInitScript(watchFirstFrames);
    await page.goto(`${url}/`);
    await page.waitForFunction(() => typeof window.__firstFrames?.frame === 'number', null, { timeout: 30_000 });
    return await page.evaluate(() => window.__firstFrames);
  } finally {
    await context.close();
    await rm(profile, { recursive: true, force: true });
  }
}

function percentile(sorted, p) {
  const index = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, index)];
}

const server = await startServer();
const samples = { root: [], frame: [] };
try {
  for (let i = 0; i < runs; i++) {
    const marks = await measureOnce(server.url);
    samples.root.push(marks.root);
    samples.frame.push(marks.frame);
  }
} finally {
  await server.stop();
}

console.log(`first page load in chromium, ${runs} runs with fresh profiles, ms from navigation start`);
for (const [name, values] of Object.entries(samples)) {
  const sorted = [...values].sort((a, b) => a - b);
  console.log(
    `${name.padEnd(6)} median ${percentile(sorted, 50).toFixed(1).padStart(7)}   p90 ${percentile(sorted, 90).toFixed(1).padStart(7)}`,
  );
}
