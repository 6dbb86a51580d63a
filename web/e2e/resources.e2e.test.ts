// Resources in chromium against the real server: files dropped into the
// new-item dialog become items of their own kind with their previews (the
// first page of a PDF, a picture, an audio player), a large upload moves
// the progress bar, and media seek through byte ranges. Screenshots at
// 1440×900 and 800×600 go to CORVEXA_SCREENSHOT_DIR (default: a folder
// under the temporary one).
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  launchFreshBrowser,
  startServer,
  type FreshBrowser,
  type RunningServer,
  SCREEN_SIZES,
  screenshotAtSizes,
  coreEnvelope,
} from './harness';
import { sampleMp3, samplePdf, samplePng } from './sampleFiles';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-resource-screenshots');
const PASSWORD = 'resource test password';

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;
let accounts = 0;

beforeAll(async () => {
  mkdirSync(screenshots, { recursive: true });
  server = await startServer();
});

afterAll(async () => {
  await server?.stop();
});

beforeEach(async () => {
  browser = await launchFreshBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize(SCREEN_SIZES[0]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && page) {
    const name = task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 60);
    await page.screenshot({ path: path.join(screenshots, `resource-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

interface Mind {
  id: string;
  idToken: string;
  kbToken: string;
  email: string;
}

async function core<T>(mind: { idToken: string; kbToken?: string }, method: string, route: string, form?: FormData) {
  return (await coreEnvelope<T>(server.url, method, route, { idToken: mind.idToken, kbToken: mind.kbToken, form }))
    .data;
}

async function newMind(): Promise<Mind> {
  accounts += 1;
  const email = `resource${accounts}-${Date.now()}@example.com`;
  const signup = await fetch(`${server.url}/dbconnections/signup`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      client_id: 'corvexa-web',
      email,
      password: PASSWORD,
      connection: 'Username-Password-Authentication',
      user_metadata: { signup_source: 'vantrel' },
    }),
  });
  expect(signup.status).toBe(200);
  const login = await fetch(`${server.url}/core/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: email, password: PASSWORD, application: 'vantrel' }),
  });
  const { data } = (await login.json()) as { data: { id_token: string } };
  const idToken = data.id_token;
  for (const key of ['CORVEXA_AI_V2', 'initial_kb_creation', 'ORGANIZE_YOUR_ITEMS_POPUP']) {
    await core({ idToken }, 'POST', `onboarding/steps/${key}/complete`);
  }
  const form = new FormData();
  form.append('name', 'Resource tests');
  form.append('public', 'false');
  const mind = await core<{ id: string }>({ idToken }, 'POST', 'knowledge-base', form);
  const { kb_token: kbToken } = await core<{ kb_token: string }>({ idToken }, 'GET', `knowledge-base/${mind.id}/token`);
  return { id: mind.id, idToken, kbToken, email };
}

const compact = (mind: Mind) =>
  core<{ nodes: { id: string; name: string; resource?: { type?: string; url?: string } }[] }>(
    mind,
    'GET',
    `knowledge-base/${mind.id}/compact`,
  );

async function signInAndOpen(email: string, address: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
  await page.goto(`${server.url}${address}`);
}

interface Sample {
  name: string;
  type: string;
  data: Buffer;
}

// Drags `file` over the body of the open new-item dialog and drops it on
// the drop zone that shows, as a person dragging from the desktop would.
async function dropIntoNewItem(file: Sample): Promise<void> {
  const dialog = page.getByTestId('new-item-dialog');
  const body = dialog.locator('.item-form__body');
  const transfer = await page.evaluateHandle(
    ({ name, type, b64 }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([bytes], name, { type }));
      return dt;
    },
    { name: file.name, type: file.type, b64: file.data.toString('base64') },
  );
  await body.dispatchEvent('dragenter', { dataTransfer: transfer });
  await body.dispatchEvent('dragover', { dataTransfer: transfer });
  await dialog.getByTestId('drop-zone').dispatchEvent('drop', { dataTransfer: transfer });
  await dialog.getByTestId('file-preview').waitFor();
}

describe('files dropped into the client', () => {
  it('become a PDF, a picture and an audio item, each with its preview', async () => {
    const mind = await newMind();
    await signInAndOpen(mind.email, `/${mind.id}/library`);
    const samples: (Sample & { kind: string })[] = [
      { name: 'moth-survey.pdf', type: 'application/pdf', data: samplePdf(3), kind: 'PDF' },
      { name: 'dusk-gradient.png', type: 'image/png', data: samplePng(), kind: 'Image' },
      { name: 'night-silence.mp3', type: 'audio/mpeg', data: sampleMp3(6), kind: 'Audio' },
    ];
    for (const sample of samples) {
      await page.goto(`${server.url}/${mind.id}/library?new=item`);
      const dialog = page.getByTestId('new-item-dialog');
      await dialog.waitFor({ timeout: 20_000 });
      await dropIntoNewItem(sample);
      expect(await page.getByTestId('new-item-name').inputValue()).toBe(sample.name);
      await dialog.getByTestId('new-item-save').click();
      await page.waitForURL((url) => /\/library\/[^/]+$/.test(url.pathname), { timeout: 15_000 });
      const preview = page.getByTestId('resource-preview');
      await preview.waitFor({ timeout: 15_000 });
      if (sample.kind === 'PDF') {
        await page.locator('[data-testid="pdf-page"][data-state="shown"]').waitFor({ timeout: 15_000 });
        // The page was drawn: its canvas holds more than one colour.
        const inked = await page
          .getByTestId('pdf-page')
          .locator('canvas')
          .evaluate((c: HTMLCanvasElement) => {
            const { data } = c.getContext('2d')!.getImageData(0, 0, c.width, c.height);
            let dark = 0;
            for (let i = 0; i < data.length; i += 4) if (data[i] < 128) dark++;
            return dark;
          });
        expect(inked).toBeGreaterThan(100);
      } else if (sample.kind === 'Image') {
        const width = await preview
          .locator('img.item-preview__image')
          .evaluate(async (img: HTMLImageElement) => (await img.decode().then(() => img.naturalWidth)) as number);
        expect(width).toBe(480);
      } else {
        const ready = await preview.locator('audio').evaluate(
          (audio: HTMLAudioElement) =>
            new Promise<number>((resolve) => {
              if (audio.readyState >= 1) resolve(audio.duration);
              audio.addEventListener('loadedmetadata', () => resolve(audio.duration), { once: true });
              audio.load();
            }),
        );
        expect(ready).toBeGreaterThan(5);
      }
      await screenshotAtSizes(page, screenshots, `resource-${sample.kind.toLowerCase()}`);
    }
    const nodes = (await compact(mind)).nodes;
    for (const sample of samples) {
      expect(nodes.find((n) => n.name === sample.name)?.resource?.type, sample.name).toBe(sample.kind);
    }
    await page.goto(`${server.url}/${mind.id}/library`);
    await page.getByText('moth-survey.pdf').first().waitFor({ timeout: 15_000 });
    // The cards' own previews, with the display explanation put away.
    await page.getByRole('button', { name: 'Got It' }).click();
    await page.locator('.node-card__preview audio').waitFor();
    await page.locator('.node-card').first().scrollIntoViewIfNeeded();
    await screenshotAtSizes(page, screenshots, 'resource-library', 800);
  });

  it('moves the progress bar while a large file is sent', async () => {
    const mind = await newMind();
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    // 40 MiB that the server takes for an MP4 video.
    const big = path.join(tmpdir(), `resource-e2e-${Date.now()}.mp4`);
    const bytes = Buffer.alloc(40 * 1024 * 1024);
    Buffer.from('\0\0\0\x18ftypmp42', 'latin1').copy(bytes);
    writeFileSync(big, bytes);
    try {
      await page.getByTestId('new-item-file').setInputFiles(big);
      await dialog.getByTestId('file-preview').waitFor();
      // Send slowly enough for the bar to be seen moving.
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false,
        latency: 0,
        downloadThroughput: -1,
        uploadThroughput: 16 * 1024 * 1024,
      });
      await page.evaluate(() => {
        const seen: number[] = [];
        (window as unknown as { seenProgress: number[] }).seenProgress = seen;
        new MutationObserver(() => {
          const bar = document.querySelector('[data-testid="upload-progress"]');
          const value = Number(bar?.getAttribute('aria-valuenow') ?? NaN);
          if (!Number.isNaN(value) && seen[seen.length - 1] !== value) seen.push(value);
        }).observe(document.body, { subtree: true, childList: true, attributes: true });
      });
      await dialog.getByTestId('new-item-save').click();
      await page.getByTestId('upload-progress').waitFor();
      await expect
        .poll(async () => Number(await page.getByTestId('upload-progress').getAttribute('aria-valuenow')), {
          timeout: 20_000,
        })
        .toBeGreaterThan(20);
      await screenshotAtSizes(page, screenshots, 'resource-upload-progress', 100);
      await page.waitForURL((url) => /\/library\/[^/]+$/.test(url.pathname), { timeout: 60_000 });
      const seen = await page.evaluate(() => (window as unknown as { seenProgress: number[] }).seenProgress);
      const between = seen.filter((v) => v > 0 && v < 100);
      expect(between.length, JSON.stringify(seen)).toBeGreaterThanOrEqual(3);
      expect([...between].sort((a, b) => a - b)).toEqual(between);
      expect((await compact(mind)).nodes.find((n) => n.name === path.basename(big))?.resource?.type).toBe('Video');
    } finally {
      rmSync(big, { force: true });
    }
  });

  it('says so when a PDF cannot be read', async () => {
    const mind = await newMind();
    const form = new FormData();
    form.append('file', new Blob(['%PDF-1.7\nnot really a document\n'], { type: 'application/pdf' }), 'broken.pdf');
    form.append('icon', 'FileDefault');
    const node = await core<{ id: string }>(mind, 'POST', 'resource', form);
    await signInAndOpen(mind.email, `/${mind.id}/library/${node.id}`);
    await page.locator('[data-testid="pdf-page"][data-state="failed"]').waitFor({ timeout: 20_000 });
    await page.getByText('Failed to load pdf').waitFor();
    await page.getByTestId('pdf-preview').getByText('broken.pdf').waitFor();
  });

  it('seeks in a media file through byte ranges', async () => {
    const mind = await newMind();
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(sampleMp3(60))], { type: 'audio/mpeg' }), 'long-silence.mp3');
    form.append('icon', 'LinkDefault');
    const node = await core<{ id: string }>(mind, 'POST', 'resource', form);
    const statuses: number[] = [];
    page.on('response', (r) => {
      if (r.url().includes('/files/')) statuses.push(r.status());
    });
    await signInAndOpen(mind.email, `/${mind.id}/library/${node.id}`);
    const audio = page.getByTestId('resource-preview').locator('audio');
    await audio.waitFor({ timeout: 20_000 });
    const position = await audio.evaluate(
      (a: HTMLAudioElement) =>
        new Promise<number>((resolve, reject) => {
          const seek = () => {
            a.addEventListener('seeked', () => resolve(a.currentTime), { once: true });
            a.currentTime = 45;
          };
          if (a.readyState >= 1) seek();
          else a.addEventListener('loadedmetadata', seek, { once: true });
          a.addEventListener('error', () => reject(new Error('media error')), { once: true });
        }),
    );
    expect(position).toBeGreaterThan(44);
    expect(statuses).toContain(206);
    expect(statuses.filter((s) => s >= 400)).toEqual([]);
  });
});
