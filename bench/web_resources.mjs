#!/usr/bin/env node
// Resources through the real server, and a long PDF's first page in
// Debian's chromium.
//
//   node bench/web_resources.mjs [--runs 3]
//
// Starts build/server/corvexa-server on a loopback port with a fresh data
// directory (the local page server allowed for link previews), signs up
// one account with one mind, and measures:
//   - upload: POST /core/resource of a 64 MiB file (curl, multipart),
//     against `cp` of the same file on the same disk; the server's
//     resident memory is sampled every 2 ms during the upload, and its
//     growth over the figure before the upload is reported;
//   - enrichment: GET /core/resource/enrichment of a 2 MiB page served by a
//     page server in this process (median of 20);
//   - PDF: a 200-page PDF resource's item page in chromium, from the PDF
//     frame appearing to its first page drawn (median of the runs).
// A measurement: it asserts nothing.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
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
const runs = Number(option('--runs', '3'));
const serverBin = process.env.CORVEXA_SERVER_BIN ?? path.join(repo, 'build', 'server', 'corvexa-server');
const chromiumPath = process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium';
const webDist = process.env.CORVEXA_WEB_DIR ?? path.join(repo, 'web', 'dist');
for (const file of [serverBin, path.join(webDist, 'index.html')]) {
  if (!existsSync(file)) {
    console.log(`web_resources: ${file} is missing; build the server and web/dist first`);
    process.exit(0);
  }
}
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const PASSWORD = 'resource bench password';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A PDF of `pages` pages of text (the same form as the browser tests').
function samplePdf(pages) {
  const objects = ['', ''];
  const font = objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  const kids = [];
  for (let p = 1; p <= pages; p++) {
    const text = `BT /F1 36 Tf 72 700 Td (Long report) Tj /F1 18 Tf 0 -48 Td (Page ${p} of ${pages}) Tj ET`;
    const content = objects.push(`<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
    kids.push(objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`));
  }
  objects[0] = '<< /Type /Catalog /Pages 2 0 R >>';
  objects[1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${pages} >>`;
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

// The page server: a 2 MiB article with its metadata in the head.
const head = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>A long article</title>
<meta name="description" content="Two mebibytes of text."><meta property="og:title" content="Long">
<link rel="icon" href="/favicon.ico"><script type="application/ld+json">{"@type":"Article","headline":"Long"}</script></head><body>`;
let bigPage = head;
for (let i = 0; bigPage.length < 2 * 1024 * 1024 - 200; i++) {
  bigPage += i % 50 === 0 ? `<h2>Section ${i / 50}</h2>` : `<p>Paragraph ${i}: the moths of the northern woods fly at dusk, <a href="/p/${i}">more</a>.</p>\n`;
}
bigPage += '</body></html>';
const pages = createServer((req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(bigPage) });
  res.end(bigPage);
});
await new Promise((resolve) => pages.listen(0, '127.0.0.1', resolve));
const pageUrl = `http://127.0.0.1:${pages.address().port}/article`;

const dataDir = await mkdtemp(path.join(tmpdir(), 'corvexa-bench-resources-'));
const child = spawn(serverBin, ['--port', '0', '--data-dir', dataDir, '--web-dir', webDist, '--enrichment-allow-hosts', '127.0.0.1'], {
  stdio: ['ignore', 'pipe', 'ignore'],
});
const base = await new Promise((resolve) => {
  createInterface({ input: child.stdout }).on('line', (line) => {
    const m = /listening on (http:\/\/\S+)$/.exec(line);
    if (m) resolve(m[1].replace(/\/$/, ''));
  });
});

async function core(tokens, method, route, body) {
  const headers = { Authorization: `Bearer ${tokens.idToken}` };
  if (tokens.kbToken) headers['X-Zelph-KB-Token'] = tokens.kbToken;
  if (body && !(body instanceof FormData)) headers['Content-Type'] = 'application/json';
  const response = await fetch(`${base}/core/${route}`, { method, headers, body: body instanceof FormData ? body : body && JSON.stringify(body) });
  return (await response.json()).data;
}

const email = `resource-bench-${Date.now()}@example.com`;
await fetch(`${base}/dbconnections/signup`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ client_id: 'corvexa-web', email, password: PASSWORD, connection: 'Username-Password-Authentication', user_metadata: { signup_source: 'vantrel' } }),
});
const login = await fetch(`${base}/core/auth/login`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ username: email, password: PASSWORD, application: 'vantrel' }),
});
const idToken = (await login.json()).data.id_token;
for (const key of ['CORVEXA_AI_V2', 'initial_kb_creation', 'ORGANIZE_YOUR_ITEMS_POPUP']) await core({ idToken }, 'POST', `onboarding/steps/${key}/complete`);
const mindForm = new FormData();
mindForm.append('name', 'Resource bench');
mindForm.append('public', 'false');
const mind = await core({ idToken }, 'POST', 'knowledge-base', mindForm);
const kbToken = (await core({ idToken }, 'GET', `knowledge-base/${mind.id}/token`)).kb_token;
const tokens = { idToken, kbToken };

const rss = () => {
  const status = readFileSync(`/proc/${child.pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
};

try {
  // Upload against cp.
  const size = 64 * 1024 * 1024;
  const file = path.join(dataDir, 'upload.mp4');
  const bytes = Buffer.alloc(size);
  Buffer.from('\0\0\0\x18ftypmp42', 'latin1').copy(bytes);
  for (let i = 4096; i < size; i += 4096) bytes[i] = i & 0xff;
  writeFileSync(file, bytes);
  const cpTimes = [];
  const uploadTimes = [];
  const growths = [];
  for (let r = 0; r < runs; r++) {
    let t = performance.now();
    execFileSync('cp', [file, path.join(dataDir, `copy-${r}.mp4`)]);
    cpTimes.push(performance.now() - t);
    const before = rss();
    let peak = before;
    const sampler = setInterval(() => {
      peak = Math.max(peak, rss());
    }, 2);
    t = performance.now();
    const upload = spawn('curl', ['-s', '-o', '/dev/null', '-w', '%{http_code}', '-H', `Authorization: Bearer ${idToken}`, '-H', `X-Zelph-KB-Token: ${kbToken}`,
      '-F', `file=@${file};type=video/mp4`, '-F', 'icon=YoutubeDefault', `${base}/core/resource`]);
    let code = '';
    upload.stdout.on('data', (d) => (code += d));
    await new Promise((resolve) => upload.on('exit', resolve));
    uploadTimes.push(performance.now() - t);
    clearInterval(sampler);
    peak = Math.max(peak, rss());
    growths.push(peak - before);
    if (code !== '200') console.log(`upload answered ${code}`);
  }
  const mib = size / 1024 / 1024;
  console.log(`upload 64 MiB: ${median(uploadTimes).toFixed(0)} ms (${(mib / (median(uploadTimes) / 1000)).toFixed(0)} MiB/s); cp: ${median(cpTimes).toFixed(0)} ms (${(mib / (median(cpTimes) / 1000)).toFixed(0)} MiB/s); upload/cp throughput ${((median(cpTimes) / median(uploadTimes)) * 100).toFixed(0)} %`);
  console.log(`server memory growth during the upload: ${(median(growths) / 1024 / 1024).toFixed(1)} MiB (median; largest ${(Math.max(...growths) / 1024 / 1024).toFixed(1)} MiB)`);

  // Enrichment of the 2 MiB page.
  const enrichTimes = [];
  for (let r = 0; r < 21; r++) {
    const t = performance.now();
    const page = await core(tokens, 'GET', `resource/enrichment?url=${encodeURIComponent(pageUrl)}`);
    if (r > 0) enrichTimes.push(performance.now() - t);
    if (!page?.title) console.log('enrichment gave no title');
  }
  console.log(`enrichment of a ${(Buffer.byteLength(bigPage) / 1024 / 1024).toFixed(1)} MiB page: ${median(enrichTimes).toFixed(1)} ms (median of 20, request included)`);

  // A 200-page PDF's first page in chromium.
  const pdfForm = new FormData();
  pdfForm.append('file', new Blob([samplePdf(200)], { type: 'application/pdf' }), 'long-report.pdf');
  pdfForm.append('icon', 'FileDefault');
  const pdfNode = await core(tokens, 'POST', 'resource', pdfForm);
  const browser = await chromium.launch({ executablePath: chromiumPath, args: FLAGS });
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${base}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const frame = document.querySelector('[data-testid="pdf-page"]');
      if (frame && window.pdfAppeared === undefined) window.pdfAppeared = performance.now();
      if (frame?.getAttribute('data-state') === 'shown' && window.pdfShown === undefined) window.pdfShown = performance.now();
    }).observe(document, { subtree: true, childList: true, attributes: true });
  });
  const pdfTimes = [];
  for (let r = 0; r < runs; r++) {
    await page.goto(`${base}/${mind.id}/library/${pdfNode.id}`);
    await page.locator('[data-testid="pdf-page"][data-state="shown"]').waitFor({ timeout: 30_000 });
    pdfTimes.push(await page.evaluate(() => window.pdfShown - window.pdfAppeared));
  }
  await browser.close();
  console.log(`200-page PDF, first page on screen: ${median(pdfTimes).toFixed(0)} ms (median of ${runs}, from the frame appearing)`);
} finally {
  child.kill('SIGTERM');
  await new Promise((resolve) => child.once('exit', resolve));
  pages.close();
  await rm(dataDir, { recursive: true, force: true });
}
