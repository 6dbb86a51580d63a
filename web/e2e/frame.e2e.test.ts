// The client frame in chromium against the real server: where the start-up
// sends each kind of user, the pages a failed request leads to, the sign-in
// redirect, the mind frame and the resizable panels.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';

const run = promisify(execFile);
const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;
let pageErrors: string[];

beforeAll(async () => {
  server = await startServer();
});

afterAll(async () => {
  await server?.stop();
});

beforeEach(async () => {
  browser = await launchFreshBrowser();
  page = await browser.context.newPage();
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
});

afterEach(async () => {
  await browser?.close();
});

// ---- accounts, minds and stored state, made through the server's own API ----

interface Account {
  email: string;
  userId: string;
  idToken: string;
  accessToken: string;
  refreshToken: string;
}

let accounts = 0;

async function api<T>(method: string, address: string, idToken: string | null, body?: unknown): Promise<T> {
  const headers: Record<string, string> = {};
  if (idToken) headers.Authorization = `Bearer ${idToken}`;
  let payload: BodyInit | undefined;
  if (body instanceof FormData) {
    payload = body;
  } else if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  const response = await fetch(`${server.url}${address}`, { method, headers, body: payload });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${address}: ${response.status} ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

/** A password account, signed in through the core API. */
async function createAccount(): Promise<Account> {
  accounts += 1;
  const email = `frame${accounts}-${Date.now()}@example.com`;
  const password = 'frame test password';
  await api('POST', '/dbconnections/signup', null, {
    client_id: 'corvexa-web',
    email,
    password,
    connection: 'Username-Password-Authentication',
    user_metadata: { signup_source: 'vantrel' },
  });
  const login = await api<{ data: { id_token: string; access_token: string; refresh_token: string } }>(
    'POST',
    '/core/auth/login',
    null,
    { username: email, password, application: 'vantrel' },
  );
  const { id_token: idToken, access_token: accessToken, refresh_token: refreshToken } = login.data;
  const user = await api<{ data: { id: string } }>('GET', '/core/user', idToken);
  return { email, userId: user.data.id, idToken, accessToken, refreshToken };
}

async function setSignupAppVersion(account: Account, version: string): Promise<void> {
  await api('POST', '/core/user/signup-metadata', account.idToken, {
    signupSource: 'vantrel',
    signupAppVersion: version,
    signupPlatform: 'frame test',
  });
}

async function completeSteps(account: Account, keys: string[]): Promise<void> {
  for (const key of keys) await api('POST', `/core/onboarding/steps/${key}/complete`, account.idToken);
}

async function createMind(account: Account, name: string): Promise<string> {
  const form = new FormData();
  form.set('name', name);
  form.set('description', `${name}, made by the frame test`);
  const answer = await api<{ data: { id: string } }>('POST', '/core/knowledge-base', account.idToken, form);
  return answer.data.id;
}

/** Links an account of the earlier data system with one domain to the user, as an import does. */
async function seedEarlierDomain(account: Account): Promise<void> {
  const legacyId = `legacy-${account.userId}`;
  const now = new Date().toISOString();
  const sql = [
    `INSERT INTO legacy_account (legacy_user_id, user_id) VALUES ('${legacyId}', '${account.userId}');`,
    `INSERT INTO legacy_domain (uuid, legacy_user_id, name, created_at, updated_at) VALUES ('dom-${account.userId}', '${legacyId}', 'Old notes', '${now}', '${now}');`,
  ].join('\n');
  await run('sqlite3', ['-cmd', '.timeout 5000', path.join(server.dataDir, 'corvexa.db'), sql]);
}

const PERSIST_V0 = '{"version":0,"rehydrated":true}';
const PERSIST_V1 = '{"version":1,"rehydrated":true}';

function storedSession(tokens: { idToken: string; accessToken?: string; refreshToken?: string }): string {
  const fields: Record<string, string> = { idToken: JSON.stringify(tokens.idToken) };
  if (tokens.accessToken) fields.accessToken = JSON.stringify(tokens.accessToken);
  if (tokens.refreshToken) fields.refreshToken = JSON.stringify(tokens.refreshToken);
  return JSON.stringify({ ...fields, refreshTokenObtained: String(Date.now()), loading: 'true', _persist: PERSIST_V1 });
}

function storedOpenMind(id: string): string {
  return JSON.stringify({ knowledgeBase: JSON.stringify({ id, name: 'stored' }), _persist: PERSIST_V0 });
}

/** Puts items into the page's storage before any of the client's code runs, once. */
async function seedStorage(items: Record<string, string>): Promise<void> {
  await page.addInitScript((seed) => {
    if (sessionStorage.getItem('e2e:seeded')) return;
    sessionStorage.setItem('e2e:seeded', '1');
    for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, value);
  }, items);
}

async function signedInAs(account: Account, extra: Record<string, string> = {}): Promise<void> {
  await seedStorage({ 'persist:session': storedSession(account), ...extra });
}

/** An unsigned JWT with the given claims; the client reads claims without checking signatures. */
function unsignedJwt(claims: object): string {
  const part = (value: object) => Buffer.from(JSON.stringify(value)).toString('base64url');
  return `${part({ alg: 'none' })}.${part(claims)}.x`;
}

async function waitForPath(pathname: string, timeout = 15_000): Promise<void> {
  await page.waitForURL((url) => url.pathname === pathname, { timeout });
}

async function persisted(key: string): Promise<Record<string, unknown>> {
  const item = await page.evaluate((name) => localStorage.getItem(name), key);
  const fields = JSON.parse(item ?? '{}') as Record<string, string>;
  return Object.fromEntries(Object.entries(fields).map(([name, value]) => [name, JSON.parse(value)]));
}

/** The open mind's id once the store holds it. */
async function waitForOpenMind(id: string): Promise<void> {
  await page.waitForFunction(
    (want) => {
      const item = localStorage.getItem('persist:knowledge-bases');
      if (!item) return false;
      const field = JSON.parse(item).knowledgeBase;
      return field !== undefined && JSON.parse(field)?.id === want;
    },
    id,
    { timeout: 15_000 },
  );
}

// ---- start-up routing ----

describe('where the start sends a user', () => {
  it('sends a visitor without a session to sign-in', async () => {
    await page.goto(`${server.url}/`);
    await waitForPath('/auth');
    await page.getByPlaceholder('Username').waitFor();
    expect(pageErrors).toEqual([]);
  });

  it('shows a phone only the mobile notice', async () => {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Emulation.setUserAgentOverride', {
      userAgent:
        'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1',
    });
    await page.goto(`${server.url}/`);
    await page.getByRole('heading', { name: 'Welcome to Corvexa' }).waitFor();
    await page
      .getByText('Corvexa for mobile is still in development, please access Corvexa via desktop browser')
      .waitFor();
    // No router runs, so nobody is sent to sign-in.
    expect(new URL(page.url()).pathname).toBe('/');
    expect(await page.locator('.frame').count()).toBe(0);
  });

  it('sends the browser extension back to its confirmation after sign-in', async () => {
    await page.goto(`${server.url}/handle-io-new-resource`);
    await waitForPath('/auth');
    expect(new URL(page.url()).search).toBe('?refererUrl=%2Fauth%2Fextension-success');
  });

  it('refreshes expired tokens with the stored refresh token and goes on', async () => {
    const account = await createAccount();
    await completeSteps(account, ['initial_kb_creation', 'CORVEXA_AI_V2']);
    const mindId = await createMind(account, 'Refreshed');
    const expired = unsignedJwt({ exp: Math.floor(Date.now() / 1000) - 60 });
    const refreshes: string[] = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname.endsWith('/auth/refreshToken')) refreshes.push(request.postData() ?? '');
    });
    await seedStorage({
      'persist:session': storedSession({ idToken: expired, accessToken: expired, refreshToken: account.refreshToken }),
    });
    await page.goto(`${server.url}/`);
    await waitForPath(`/${mindId}/library`);
    expect(JSON.parse(refreshes[0])).toEqual({ refreshToken: account.refreshToken });
    const session = await persisted('persist:session');
    expect(session.idToken).not.toBe(expired);
    expect(session.refreshToken).toBe(account.refreshToken);
    const me = await api<{ data: { email: string } }>('GET', '/core/user', session.idToken as string);
    expect(me.data.email).toBe(account.email);
  });

  it('signs out a user whose expired tokens cannot be refreshed', async () => {
    const expired = unsignedJwt({ exp: Math.floor(Date.now() / 1000) - 60 });
    await seedStorage({
      'persist:session': storedSession({ idToken: expired, accessToken: expired, refreshToken: 'unknown' }),
    });
    await page.goto(`${server.url}/`);
    await waitForPath('/auth');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('persist:session') ?? '{}').idToken === undefined);
  });

  it('sends a user without minds to the assistant set-up', async () => {
    const account = await createAccount();
    await completeSteps(account, ['initial_kb_creation', 'CORVEXA_AI_V2']);
    await signedInAs(account);
    await page.goto(`${server.url}/`);
    await waitForPath('/quillarion-onboarding');
    await page.locator('[data-screen="quillarion-onboarding"]').waitFor({ state: 'attached' });
  });

  it.each([
    ['1.0.957', 'library'],
    ['1.0.958', '/quillarion-onboarding'],
    ['1.0.1000', '/quillarion-onboarding'],
  ])('takes a user who signed up with %s to %s', async (version, destination) => {
    const account = await createAccount();
    await setSignupAppVersion(account, version);
    await completeSteps(account, ['initial_kb_creation']);
    const mindId = await createMind(account, `Signed up with ${version}`);
    await signedInAs(account);
    await page.goto(`${server.url}/`);
    await waitForPath(destination === 'library' ? `/${mindId}/library` : destination);
  });

  it('sends an older user with domains of the earlier system to the migration', async () => {
    const account = await createAccount();
    await setSignupAppVersion(account, '1.0.957');
    await seedEarlierDomain(account);
    await signedInAs(account);
    await page.goto(`${server.url}/`);
    await waitForPath('/time-machine');
  });

  it('opens the stored open mind at "/", and a mind in the address where it is', async () => {
    const account = await createAccount();
    await completeSteps(account, ['initial_kb_creation', 'CORVEXA_AI_V2']);
    const first = await createMind(account, 'First');
    const second = await createMind(account, 'Second');
    await signedInAs(account, { 'persist:knowledge-bases': storedOpenMind(second) });
    await page.goto(`${server.url}/`);
    await waitForPath(`/${second}/library`);
    await waitForOpenMind(second);

    await page.goto(`${server.url}/${first}/explorer`);
    await waitForOpenMind(first);
    expect(new URL(page.url()).pathname).toBe(`/${first}/explorer`);
    await page.locator('[data-screen="explorer"]').waitFor({ state: 'attached' });
    expect(pageErrors).toEqual([]);
  });
});

// ---- failed requests ----

describe('failed requests', () => {
  it('sends the client to the not-found page when a mind cannot be read', async () => {
    const account = await createAccount();
    await completeSteps(account, ['initial_kb_creation', 'CORVEXA_AI_V2']);
    await createMind(account, 'Mine');
    await signedInAs(account);
    await page.goto(`${server.url}/00000000-0000-4000-8000-000000000000/explorer`);
    await waitForPath('/page-not-found');
    await page.getByText("Seems like you've lost your Mind. This page does not exist.").waitFor();
    await page.getByRole('button', { name: 'Take me back to my mind' }).waitFor();
  });

  it('sends the client to the connection-lost page when the server does not answer', async () => {
    // A server of its own, stopped before the page starts; the client's files
    // still come, as they would from the desktop program.
    const alone = await startServer();
    const origin = alone.url;
    await alone.stop();
    await serveClientFiles(browser.context, origin);
    const future = unsignedJwt({ exp: Math.floor(Date.now() / 1000) + 3600 });
    await seedStorage({ 'persist:session': storedSession({ idToken: future, accessToken: future }) });
    const failures: string[] = [];
    page.on('requestfailed', (request) => failures.push(new URL(request.url()).pathname));

    await page.goto(`${origin}/`);
    await waitForPath('/connection-lost');
    await page.getByRole('heading', { name: 'Connection lost' }).waitFor();
    await page.getByText('Something went wrong. Please check your connection and try again.').waitFor();
    expect(failures[0]).toMatch(/^\/core\//);
  });
});

/** Answers every address of `origin` but the core API's with the built client's files. */
async function serveClientFiles(context: BrowserContext, origin: string): Promise<void> {
  const dist = process.env.CORVEXA_WEB_DIR ?? path.join(webDir, 'dist');
  const types: Record<string, string> = {
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.webp': 'image/webp',
    '.woff2': 'font/woff2',
    '.html': 'text/html',
  };
  await context.route(`${origin}/**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    if (pathname.startsWith('/core/')) return route.continue();
    const file = path.join(dist, pathname);
    const found = pathname !== '/' && file.startsWith(dist) && existsSync(file);
    const served = found ? file : path.join(dist, 'index.html');
    await route.fulfill({
      status: 200,
      body: await readFile(served),
      contentType: types[path.extname(served)] ?? 'application/octet-stream',
    });
  });
}

// ---- the mind frame ----

describe('the mind frame', () => {
  let account: Account;
  let mindId: string;

  beforeAll(async () => {
    account = await createAccount();
    await completeSteps(account, ['initial_kb_creation', 'CORVEXA_AI_V2']);
    mindId = await createMind(account, 'Framed');
    // An area in use, so that the explorer's overview has its right panel.
    const { data } = await api<{ data: { kb_token: string } }>(
      'GET',
      `/core/knowledge-base/${mindId}/token`,
      account.idToken,
    );
    const response = await fetch(`${server.url}/core/areas`, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${account.idToken}`,
        'X-Zelph-KB-Token': data.kb_token,
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ name: 'Framed area' }),
    });
    if (!response.ok) throw new Error(`creating an area: ${response.status}`);
    await completeSteps(account, ['SMART_AREA_SUGGESTIONS_POPUP']);
  });

  it('has the navigation column and the user menu, whose "Sign out" ends the session at sign-in', async () => {
    await signedInAs(account);
    await page.goto(`${server.url}/${mindId}/library`);
    const nav = page.getByRole('navigation');
    for (const label of ['Library', 'Explorer', 'Quillarion']) await nav.getByRole('link', { name: label }).waitFor();
    expect(await nav.getByRole('link', { name: 'Library' }).getAttribute('aria-current')).toBe('page');
    await nav.getByRole('link', { name: 'Explorer' }).click();
    await waitForPath(`/${mindId}/explorer`);

    await nav.getByRole('button', { name: 'Settings' }).click();
    expect(new URL(page.url()).searchParams.get('settings')).toBe('account');
    // The settings dialog is modal; Escape closes it and drops the key.
    await page.getByRole('dialog').waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => new URL(page.url()).searchParams.get('settings')).toBe(null);

    const avatar = page.getByRole('button', { name: 'Account menu' });
    await expect.poll(() => avatar.isEnabled(), { timeout: 15_000 }).toBe(true);
    await avatar.click();
    const menu = page.getByRole('menu');
    await menu.getByText(account.email).waitFor();
    expect(await menu.getByRole('menuitem').allTextContents()).toEqual([
      'Settings',
      'Install browser plugin',
      'Sign out',
    ]);
    await menu.getByRole('menuitem', { name: 'Sign out' }).click();
    await waitForPath('/auth');
    await page.waitForFunction(() => {
      const session = JSON.parse(localStorage.getItem('persist:session') ?? '{}');
      const minds = JSON.parse(localStorage.getItem('persist:knowledge-bases') ?? '{}');
      return session.idToken === undefined && (minds.knowledgeBase === undefined || minds.knowledgeBase === 'null');
    });
    expect(pageErrors).toEqual([]);
  });

  /** The width of a panel as drawn. */
  async function panelWidth(side: 'left' | 'right'): Promise<number> {
    const box = await page.locator(`[data-panel="${side}"]`).boundingBox();
    return Math.round(box?.width ?? -1);
  }

  /** Drags a panel's edge by `dx` pixels (positive to the right). */
  async function dragEdge(side: 'left' | 'right', dx: number): Promise<void> {
    const handle = page.locator(`[data-panel="${side}"] .app-layout__handle`);
    const box = (await handle.boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, y, { steps: 4 });
    await page.mouse.move(x + dx, y, { steps: 4 });
    await page.mouse.up();
  }

  async function waitForWidth(side: 'left' | 'right', width: number): Promise<void> {
    await expect.poll(() => panelWidth(side), { timeout: 5_000 }).toBe(width);
  }

  async function storedWidths(): Promise<{ leftWidth: number; rightWidth: number }> {
    const theme = await persisted('persist:theme');
    return { leftWidth: theme.leftWidth as number, rightWidth: theme.rightWidth as number };
  }

  it('keeps the right panel when dragged to 170 px, collapses it at 150 px, and keeps widths over a reload', async () => {
    await page.setViewportSize({ width: 1600, height: 900 });
    await signedInAs(account);
    await page.goto(`${server.url}/${mindId}/explorer`);
    await page.locator('[data-screen="explorer"]').waitFor({ state: 'attached' });
    await waitForWidth('right', 320);
    const lastUpdate = async () => (await persisted('persist:knowledge-bases')).lastUpdate as number | undefined;
    const before = await lastUpdate();

    await dragEdge('right', 150);
    await waitForWidth('right', 320);

    await dragEdge('right', -100);
    await waitForWidth('right', 420);
    await expect.poll(storedWidths).toEqual({ leftWidth: 320, rightWidth: 420 });
    await expect.poll(lastUpdate).not.toBe(before);

    await page.reload();
    await page.locator('[data-screen="explorer"]').waitFor({ state: 'attached' });
    await waitForWidth('right', 420);

    await dragEdge('right', 270);
    await waitForWidth('right', 0);
    await expect.poll(storedWidths).toEqual({ leftWidth: 320, rightWidth: 0 });
    await page.getByRole('button', { name: 'Show panel' }).click();
    await waitForWidth('right', 320);
    expect(pageErrors).toEqual([]);
  });

  it('floats a collapsed panel only after the pointer rests 250 ms on its strip', async () => {
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.clock.install();
    await signedInAs(account, {
      'persist:theme': JSON.stringify({ leftWidth: '32', rightWidth: '320', _persist: PERSIST_V0 }),
    });
    await page.goto(`${server.url}/${mindId}/library`);
    await page.locator('[data-screen="library"]').waitFor({ state: 'attached' });
    const strip = page.locator('[data-strip="left"]');
    await strip.waitFor();
    const floating = page.locator('[data-floating="left"]');

    await page.clock.pauseAt(Date.now() + 60_000);
    const box = (await strip.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.clock.runFor(240);
    expect(await floating.count()).toBe(0);
    // Leaving the strip early starts the wait again.
    await page.mouse.move(box.x + 300, box.y + box.height / 2);
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.clock.runFor(240);
    expect(await floating.count()).toBe(0);
    await page.clock.runFor(20);
    await floating.waitFor();
    expect(Math.round((await floating.boundingBox())!.width)).toBe(350);

    await page.locator('[data-overlay]').click({ position: { x: 1200, y: 400 } });
    await floating.waitFor({ state: 'detached' });
    expect(await panelWidth('left')).toBe(32);
  });
});
