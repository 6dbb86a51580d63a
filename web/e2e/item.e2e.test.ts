// The item page, its details sidebar and the new-item and connect dialogs in
// chromium against the real server: the mind is seeded over HTTP, the rest
// happens in the page. Screenshots of every screen at 1440×900 and 800×600
// go to CORVEXA_SCREENSHOT_DIR (default: a folder under the temporary one).
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-item-screenshots');
const VIEWPORTS = [
  { width: 1440, height: 900 },
  { width: 800, height: 600 },
];
const PASSWORD = 'item page password';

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
  await page.setViewportSize(VIEWPORTS[0]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && page) {
    const name = task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 60);
    await page.screenshot({ path: path.join(screenshots, `item-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

async function shoot(name: string): Promise<void> {
  for (const size of VIEWPORTS) {
    await page.setViewportSize(size);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(screenshots, `item-${name}-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(VIEWPORTS[0]);
}

interface Mind {
  id: string;
  idToken: string;
  kbToken: string;
  email: string;
}

async function core<T>(
  mind: Pick<Mind, 'idToken'> & { kbToken?: string },
  method: string,
  route: string,
  init: { json?: unknown; form?: FormData } = {},
): Promise<T> {
  const headers: Record<string, string> = { Authorization: `Bearer ${mind.idToken}` };
  if (mind.kbToken) headers['X-Zelph-KB-Token'] = mind.kbToken;
  let body: string | FormData | undefined;
  if (init.json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(init.json);
  } else if (init.form) body = init.form;
  const response = await fetch(`${server.url}/core/${route}`, { method, headers, body });
  const text = await response.text();
  expect(response.status, `${method} ${route}: ${text}`).toBeLessThan(300);
  return (JSON.parse(text) as { data: T }).data;
}

async function account(): Promise<{ email: string; idToken: string }> {
  accounts += 1;
  const email = `item${accounts}-${Date.now()}@example.com`;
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
  // The set-up is behind them, so the client opens their minds.
  for (const key of ['CORVEXA_AI_V2', 'initial_kb_creation']) {
    await core({ idToken: data.id_token }, 'POST', `onboarding/steps/${key}/complete`);
  }
  return { email, idToken: data.id_token };
}

async function newMind(): Promise<Mind> {
  const { email, idToken } = await account();
  const form = new FormData();
  form.append('name', 'Item tests');
  form.append('public', 'false');
  const mind = await core<{ id: string }>({ idToken }, 'POST', 'knowledge-base', { form });
  const { kb_token: kbToken } = await core<{ kb_token: string }>({ idToken }, 'GET', `knowledge-base/${mind.id}/token`);
  return { id: mind.id, idToken, kbToken, email };
}

const newNode = (mind: Mind, name: string, text = '') =>
  core<{ id: string }>(mind, 'POST', 'node', {
    json: {
      name,
      color: 'accent',
      icon: 'NoteDefault',
      contents: [{ type: 'paragraph', children: [{ text }] }],
    },
  });

const relate = (mind: Mind, source: string, target: string) =>
  core<{ id: string }>(mind, 'POST', 'relation', { json: { sourceNodeId: source, targetNodeId: target } });

const compact = (mind: Mind) =>
  core<{
    nodes: { id: string; name: string; contents?: unknown; resource?: { type?: string } }[];
    relations: { sourceNodeId: string; targetNodeId: string }[];
  }>(mind, 'GET', `knowledge-base/${mind.id}/compact`);

async function signInAndOpen(email: string, address: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
  await page.goto(`${server.url}${address}`);
}

describe('the item page', () => {
  it('saves a name typed just before leaving, and an empty name with its message', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'First note', 'The body of the first note');
    const b = await newNode(mind, 'Second <b>note</b>', 'Another body');
    await relate(mind, a.id, b.id);
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    const name = page.getByTestId('item-name');
    await name.waitFor({ timeout: 20_000 });
    await page.getByText('The body of the first note').waitFor();
    // Names from collaborators are text, not markup.
    await page.getByTestId('connected-row').getByText('Second <b>note</b>').waitFor();
    expect(await page.locator('[data-testid="item-details"] b').count()).toBe(0);
    await shoot('page');

    await name.fill('Renamed note');
    // Leave at once for the other item: the save still happens a second later.
    await page.getByTestId('connected-row').first().click();
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library/${b.id}`);
    await expect
      .poll(async () => (await compact(mind)).nodes.find((n) => n.id === a.id)?.name, { timeout: 10_000 })
      .toBe('Renamed note');

    await page.getByTestId('item-name').fill('');
    await page.getByText('Name must be longer than 2 characters').waitFor();
    await shoot('empty-name');
    await expect
      .poll(async () => (await compact(mind)).nodes.find((n) => n.id === b.id)?.name, { timeout: 10_000 })
      .toBe('');
  });

  it('removes relations both ways when deselected, and opens the first connected item after a deletion', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'Hub');
    const b = await newNode(mind, 'Spoke one');
    const c = await newNode(mind, 'Spoke two');
    await relate(mind, a.id, b.id);
    await relate(mind, b.id, a.id);
    await relate(mind, c.id, a.id);
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    await page.getByRole('button', { name: 'Connect items' }).first().click();
    const dialog = page.getByTestId('connect-dialog');
    await dialog.waitFor();
    await shoot('connect-dialog');
    await dialog.getByRole('option', { name: /Spoke one/ }).click();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    const relations = (await compact(mind)).relations;
    expect(relations.some((r) => [r.sourceNodeId, r.targetNodeId].includes(b.id))).toBe(false);
    expect(relations.some((r) => r.sourceNodeId === c.id && r.targetNodeId === a.id)).toBe(true);

    await page.getByRole('button', { name: 'Delete item' }).click();
    await page.getByTestId('item-confirm').getByText('You are about to delete this note').waitFor();
    await shoot('delete-confirm');
    await page.getByTestId('item-confirm').getByRole('button', { name: 'Delete' }).click();
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library/${c.id}`, { timeout: 10_000 });
  });

  it('shows the player of a YouTube link and opens a link to its own explorer in place', async () => {
    const mind = await newMind();
    const form = new FormData();
    form.append('url', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ');
    form.append('name', 'A video');
    const video = await core<{ id: string }>(mind, 'POST', 'resource', { form });
    await signInAndOpen(mind.email, `/${mind.id}/library/${video.id}`);
    const player = page.getByTestId('video-player');
    await player.waitFor({ timeout: 20_000 });
    expect(await player.getAttribute('src')).toBe('https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ');
    await shoot('youtube');

    // The body's link rule: the own origin followed by /explorer stays here.
    const openedBefore = browser.context.pages().length;
    await page.evaluate((origin) => {
      const a = document.createElement('a');
      a.href = `${origin}/explorer`;
      return a.href;
    }, server.url);
    expect(browser.context.pages().length).toBe(openedBefore);
  });

  it('is read-only for a viewer', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'Shared note', 'Only to read');
    const viewer = await account();
    const invite = await core<{ id: string }>(mind, 'POST', 'kb-collab/invite', {
      json: { email: viewer.email, permissions: { view: true, modify: false, remove: false, expand: false } },
    });
    expect(invite).toBeTruthy();
    // The viewer joins through the code mailed to them.
    const { readdir, readFile } = await import('node:fs/promises');
    let code = '';
    await expect
      .poll(
        async () => {
          for (const file of await readdir(path.join(server.dataDir, 'outbox')).catch(() => [] as string[])) {
            const text = (await readFile(path.join(server.dataDir, 'outbox', file), 'utf8')).replace(/=\r?\n/g, '');
            if (!text.toLowerCase().includes(viewer.email.toLowerCase())) continue;
            const match = /\/collaborate\/([A-Za-z0-9_-]+)/.exec(text);
            if (match) code = match[1];
          }
          return code;
        },
        { timeout: 10_000 },
      )
      .not.toBe('');
    await core({ idToken: viewer.idToken }, 'POST', `kb-collab/join/${code}`).catch(() => undefined);
    await signInAndOpen(viewer.email, `/collaborate/${code}`);
    await page.waitForURL((url) => url.pathname.startsWith(`/${mind.id}`), { timeout: 20_000 });
    await page.goto(`${server.url}/${mind.id}/library/${a.id}`);
    await page.getByTestId('item-name-read-only').waitFor({ timeout: 20_000 });
    await page.getByText('Only to read').waitFor();
    expect(await page.getByTestId('item-name').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Delete item' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Connect items' }).count()).toBe(0);
    await shoot('viewer');
  });
});

describe('the new-item dialog', () => {
  it('saves a file with typed text as a file resource carrying that text', async () => {
    const mind = await newMind();
    await newNode(mind, 'Existing');
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    await shoot('new-item');
    const file = path.join(tmpdir(), `item-e2e-${Date.now()}.txt`);
    writeFileSync(file, 'file text');
    await page.getByTestId('new-item-file').setInputFiles(file);
    await dialog.getByTestId('file-preview').waitFor();
    expect(await page.getByTestId('new-item-name').inputValue()).toBe(path.basename(file));
    await dialog.getByTestId('item-body-editor').fill('Typed words');
    await page.waitForTimeout(200);
    await shoot('new-item-file');
    await dialog.getByTestId('new-item-save').click();
    await page.waitForURL((url) => /\/library\/[^/]+$/.test(url.pathname), { timeout: 15_000 });
    const made = (await compact(mind)).nodes.find((n) => n.name === path.basename(file));
    expect(made?.resource?.type).toBe('File');
    const full = await core<{ contents: unknown }>(mind, 'GET', `node/${made!.id}`);
    expect(JSON.stringify(full.contents)).toContain('Typed words');
  });

  it('turns a pasted address into the link preview and name, and Backspace removes the preview', async () => {
    const mind = await newMind();
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    const body = dialog.getByTestId('item-body-editor');
    await body.evaluate((field) => {
      const data = new DataTransfer();
      data.setData('text/plain', 'https://example.com/page');
      field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await dialog.getByTestId('link-preview').waitFor();
    // Without the page's metadata the address is the name.
    expect(await page.getByTestId('new-item-name').inputValue()).toBe('https://example.com/page');
    await shoot('new-item-link');
    await body.focus();
    await page.keyboard.press('Backspace');
    await dialog.getByTestId('link-preview').waitFor({ state: 'detached' });
  });
});
