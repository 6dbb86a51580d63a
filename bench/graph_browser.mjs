// The maps in Chromium, measured end to end on the map test page (/__maps):
// one re-layout of the node map with 20 and with 100 children of the centre
// (engine layout, text measurement and the SVG update, then the next frame),
// and the frame rate of a re-centring animation with about 500 vertices drawn.
// Needs a built server (CORVEXA_SERVER_BIN, default build/server/corvexa-server)
// and web client (CORVEXA_WEB_DIR, default web/dist).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { median, root, webPackage } from './graph_common.mjs';

const playwright = await webPackage('playwright-core');
const chromium = playwright.chromium ?? playwright.default.chromium;
const binary = process.env.CORVEXA_SERVER_BIN ?? path.join(root, 'build/server/corvexa-server');
const webDir = process.env.CORVEXA_WEB_DIR ?? path.join(root, 'web/dist');
const dataDir = mkdtempSync(path.join(tmpdir(), 'corvexa-graph-bench-'));
const server = spawn(binary, ['--port', '0', '--host', '127.0.0.1', '--data-dir', dataDir, '--web-dir', webDir], {
  stdio: ['ignore', 'pipe', 'ignore'],
});
server.once('error', (error) => console.error(error));
const stopServer = () => {
  server.kill('SIGTERM');
  rmSync(dataDir, { recursive: true, force: true });
};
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
const browser = await chromium.launch({
  executablePath: process.env.CORVEXA_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu'],
});

try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 1500 } });
  await page.goto(`${url}/__maps?tree=8,0,0`);
  await page.waitForFunction(() => window.__maps?.orbit?.getLayout());
  await page.waitForTimeout(1500);
  for (const children of [20, 100]) {
    const runs = await page.evaluate(async (k) => {
      const times = [];
      for (let r = 0; r < 7; ++r) {
        const { nodes, relations } = window.__maps.tree(k, r % 2 ? 4 : 3, 0);
        const t0 = performance.now();
        await window.__maps.orbit.updateData(nodes, relations, { id: 'g' });
        const t1 = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        times.push([t1 - t0, performance.now() - t0]);
        await new Promise((resolve) => setTimeout(resolve, 1200));
      }
      return times;
    }, children);
    const drawn = await page.evaluate(() => window.__maps.orbit.getLayout().vertices.length);
    console.log(
      `re-layout, ${children} children of the centre (${drawn} vertices drawn): ` +
        `${median(runs.map((r) => r[0])).toFixed(1)} ms to the updated SVG, ` +
        `${median(runs.map((r) => r[1])).toFixed(1)} ms to the next frame`,
    );
  }

  await page.goto(`${url}/__maps?tree=20,6,5`);
  await page.waitForFunction(() => window.__maps?.orbit?.getLayout());
  await page.waitForTimeout(2500);
  // The main thread's busy time over the animation: the frame rate stops at
  // the display's 60 frames, this says how much of each frame the work took.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const ms = (name) => metrics.find((m) => m.name === name).value * 1000;
    return { task: ms('TaskDuration'), script: ms('ScriptDuration') };
  };
  const busyBefore = await busy();
  const animation = await page.evaluate(async () => {
    const drawn = window.__maps.orbit.getLayout().vertices.length;
    const intervals = [];
    let last = performance.now();
    const done = new Promise((resolve) => {
      const start = last;
      const step = (now) => {
        intervals.push(now - last);
        last = now;
        if (now - start < 1500) requestAnimationFrame(step);
        else resolve();
      };
      requestAnimationFrame(step);
    });
    void window.__maps.orbit.updateCentralVertexOutside('g1');
    await done;
    intervals.sort((a, b) => a - b);
    return {
      drawn,
      frames: intervals.length,
      fps: (intervals.length * 1000) / intervals.reduce((a, b) => a + b, 0),
      p95: intervals[Math.floor(intervals.length * 0.95)],
    };
  });
  const busyAfter = await busy();
  const busyMs = busyAfter.task - busyBefore.task;
  const scriptMs = busyAfter.script - busyBefore.script;
  console.log(
    `re-centring animation with ${animation.drawn} vertices drawn: ${animation.fps.toFixed(1)} frames/s, ` +
      `95th percentile frame ${animation.p95.toFixed(1)} ms, ` +
      `main thread busy ${(busyMs / animation.frames).toFixed(1)} ms a frame ` +
      `(${(scriptMs / animation.frames).toFixed(1)} ms of it in scripts) over ${animation.frames} frames`,
  );
} finally {
  await browser.close();
  stopServer();
}
