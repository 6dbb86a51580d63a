#!/usr/bin/env node
// Opening an item from the library of a large mind in Debian's chromium.
//
//   node bench/web_item_open.mjs [--runs 10] [--items 10000]
//
// Starts build/server/corvexa-server on a loopback port with a fresh data
// directory, seeds one mind (by default 10,000 items, 300 areas, 30,000
// memberships, 20,000 relations), opens its library with a stored session
// and one item open, and then, in each run, clicks the other of two rows of
// the library's list (so each run switches between two items):
//   - open: from the click to the clicked item's body editable on the page
//     (its name in the heading, the editor's surface contenteditable);
//   - list changes: DOM changes inside the library's list during the
//     switch (childList and attribute records of a MutationObserver); the
//     open row's highlight moving accounts for the attribute changes;
//   - list renders: React components inside the list that rendered during
//     the switch, against all of them (read from React's commits through
//     the developer-tools hook, installed before the page's scripts: a
//     fiber that did work in a commit counts as rendered).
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
const runs = Number(option('--runs', '10'));
const items = Number(option('--items', '10000'));
const scale = items / 10000;
const serverBin = process.env.CORVEXA_SERVER_BIN ?? path.join(repo, 'build', 'server', 'corvexa-server');
const chromiumPath = process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium';
const webDist = process.env.CORVEXA_WEB_DIR ?? path.join(repo, 'web', 'dist');
for (const file of [serverBin, path.join(webDist, 'index.html')]) {
  if (!existsSync(file)) {
    console.log(`web_item_open: ${file} is missing; build the server and web/dist first`);
    process.exit(0);
  }
}

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const EMAIL = 'item-bench@example.com';
const PASSWORD = 'item bench password';

const dataDir = await mkdtemp(path.join(tmpdir(), 'corvexa-bench-item-'));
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
// The one-time explanations are behind this user, as for anyone who has
// used the client a while.
for (const key of ['CORVEXA_AI_V2', 'initial_kb_creation', 'ORGANIZE_YOUR_ITEMS_POPUP', 'GET_TO_KNOW_CORVEXA', 'SEE_CONNECTIONS']) {
  await fetch(`${base}/core/onboarding/steps/${key}/complete`, { method: 'POST', headers: { Authorization: `Bearer ${idToken}` } });
}
const session = JSON.stringify({
  idToken: JSON.stringify(idToken),
  accessToken: JSON.stringify(accessToken),
  refreshToken: JSON.stringify(refreshToken),
  refreshTokenObtained: String(Date.now()),
  loading: 'true',
  _persist: '{"version":1,"rehydrated":true}',
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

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
// React reports every commit to this hook when it exists at start-up.
await page.addInitScript(() => {
  const PERFORMED_WORK = 1;
  window.__benchRenders = { rendered: 0, total: 0, on: false };
  // The fibers of the list after the last commit: a fiber that rendered in
  // a commit is a fresh work-in-progress object (its flags start empty and
  // get PerformedWork when its function runs); a fiber of a skipped subtree
  // is the same object as before, with the flags of an older commit.
  let before = new WeakSet();
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(renderer) {
      this.renderers.set(1, renderer);
      return 1;
    },
    onCommitFiberRoot(_id, root) {
      const counts = window.__benchRenders;
      // The list's host fiber, then every component fiber under it.
      const stack = [root.current];
      let list = null;
      while (stack.length && !list) {
        const f = stack.pop();
        if (f.stateNode instanceof HTMLElement && f.stateNode.dataset?.testid === 'library-rows') list = f;
        if (f.child) stack.push(f.child);
        if (f.sibling) stack.push(f.sibling);
      }
      if (!list) return;
      const seen = new WeakSet();
      let rendered = 0;
      let total = 0;
      const under = [list.child].filter(Boolean);
      while (under.length) {
        const f = under.pop();
        seen.add(f);
        if (typeof f.type === 'function' || typeof f.type === 'object') {
          total += 1;
          if (!before.has(f) && f.flags & PERFORMED_WORK) rendered += 1;
        }
        if (f.child) under.push(f.child);
        if (f.sibling) under.push(f.sibling);
      }
      before = seen;
      if (!counts.on) return;
      counts.rendered += rendered;
      counts.total = Math.max(counts.total, total);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    checkDCE() {},
  };
});
await page.goto(`${base}/${mindId}/library`);
await page.locator('[data-testid="library-rows"] .library-row').nth(1).waitFor({ timeout: 120_000 });
await page.locator('[data-testid="library-rows"] .library-row').first().click();
await page.locator('[data-testid="item-body-editor"][contenteditable="true"]').waitFor({ timeout: 60_000 });
await page.waitForTimeout(1500);

const open = [];
const childChanges = [];
const attributeChanges = [];
const renders = [];
const components = [];
for (let run = 0; run < runs; run++) {
  const row = run % 2 === 0 ? 1 : 0;
  const figures = await page.evaluate(async (index) => {
    const list = document.querySelector('[data-testid="library-rows"]');
    const target = list.querySelectorAll('.library-row')[index];
    const name = target.querySelector('.library-row__name').textContent;
    let children = 0;
    let attributes = 0;
    const observer = new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === 'childList') children += 1;
        else attributes += 1;
      }
    });
    observer.observe(list, { childList: true, subtree: true, attributes: true, characterData: true });
    window.__benchRenders = { rendered: 0, total: 0, on: true };
    const editable = () => {
      const field = document.querySelector('[data-testid="item-page"] [data-testid="item-name"]');
      const body = document.querySelector('[data-testid="item-page"] [data-testid="item-body-editor"]');
      return field && field.value === name && body && body.getAttribute('contenteditable') === 'true';
    };
    const start = performance.now();
    target.click();
    const at = await new Promise((resolve) => {
      const check = () => {
        if (editable()) resolve(performance.now());
        else if (performance.now() - start > 20_000) resolve(Number.NaN);
        else requestAnimationFrame(check);
      };
      check();
    });
    // Let what the switch set off settle before the count is read.
    await new Promise((resolve) => setTimeout(resolve, 500));
    observer.disconnect();
    window.__benchRenders.on = false;
    const { rendered, total } = window.__benchRenders;
    return { ms: at - start, children, attributes, rendered, total };
  }, row);
  open.push(figures.ms);
  childChanges.push(figures.children);
  attributeChanges.push(figures.attributes);
  renders.push(figures.rendered);
  components.push(figures.total);
  process.stderr.write(`run ${run + 1}: ${figures.ms.toFixed(1)} ms, list ${figures.children} childList / ${figures.attributes} attribute records, ${figures.rendered} of ${figures.total} components rendered\n`);
  await page.waitForTimeout(300);
}

await context.close();
await rm(profile, { recursive: true, force: true });
server.kill('SIGTERM');
await new Promise((resolve) => server.once('exit', resolve));
await rm(dataDir, { recursive: true, force: true });

console.log(`item open from the library, ${items} items, median of ${runs} runs (chromium ${chromiumPath})`);
console.log(`click to the body editable   ${median(open).toFixed(0)} ms   (min ${Math.min(...open).toFixed(0)}, max ${Math.max(...open).toFixed(0)})`);
console.log(`library list during a switch ${median(childChanges)} childList and ${median(attributeChanges)} attribute records`);
console.log(`list components rendered    ${median(renders)} of ${median(components)} (summed over the switch's commits)`);
