// The settings dialog, the account screens and the mind switcher in chromium
// against the real server. Accounts, minds and shares are made over HTTP;
// what a person does happens in the page. Screenshots of every screen at
// 1440×900 and 800×600 go to CORVEXA_SCREENSHOT_DIR (default: a folder under
// the system's temporary directory) for a person to look at.
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { readdir, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page, Request } from 'playwright-core';
import {
  launchFreshBrowser,
  startServer,
  type FreshBrowser,
  type RunningServer,
  SCREEN_SIZES,
  screenshotAtSizes,
} from './harness';

const run = promisify(execFile);
const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-settings-screenshots');
const PASSWORD = 'settings test password';
const VIEW = { view: true, modify: false, remove: false, expand: false };
const EDIT = { view: true, modify: true, remove: true, expand: true };
// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;
let pageErrors: string[];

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
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && page) {
    const name = task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 60);
    await page.screenshot({ path: path.join(screenshots, `settings-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

/** The page as it is now, at each size, then back to the first size. */
function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `settings-${name}`, 300);
}

// ---- accounts, minds and shares, made through the server's own API ----

interface Account {
  email: string;
  userId: string;
  idToken: string;
}

let accounts = 0;

async function raw(method: string, address: string, idToken: string | null, body?: unknown, kbToken?: string) {
  const headers: Record<string, string> = {};
  if (idToken) headers.Authorization = `Bearer ${idToken}`;
  if (kbToken) headers['X-Zelph-KB-Token'] = kbToken;
  let payload: BodyInit | undefined;
  if (body instanceof FormData) {
    payload = body;
  } else if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(body);
  }
  return fetch(`${server.url}${address}`, { method, headers, body: payload });
}

async function api<T>(method: string, address: string, idToken: string | null, body?: unknown, kbToken?: string) {
  const response = await raw(method, address, idToken, body, kbToken);
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${address}: ${response.status} ${text}`);
  return (JSON.parse(text) as { data: T }).data;
}

async function createAccount(): Promise<Account> {
  accounts += 1;
  const email = `settings${accounts}-${Date.now()}@example.com`;
  await fetch(`${server.url}/dbconnections/signup`, {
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
  const login = await api<{ id_token: string }>('POST', '/core/auth/login', null, {
    username: email,
    password: PASSWORD,
    application: 'vantrel',
  });
  const user = await api<{ id: string }>('GET', '/core/user', login.id_token);
  // A user who went through the set-up already and is not sent to it.
  for (const key of ['initial_kb_creation', 'CORVEXA_AI_V2']) {
    await raw('POST', `/core/onboarding/steps/${key}/complete`, login.id_token);
  }
  await api('POST', '/core/user/signup-metadata', login.id_token, {
    signupSource: 'vantrel',
    signupAppVersion: '0.1.12',
    signupPlatform: 'settings test',
  });
  return { email, userId: user.id, idToken: login.id_token };
}

async function kbToken(account: Account, mindId: string): Promise<string> {
  return (await api<{ kb_token: string }>('GET', `/core/knowledge-base/${mindId}/token`, account.idToken)).kb_token;
}

async function createMind(account: Account, name: string, item?: string): Promise<string> {
  const form = new FormData();
  form.set('name', name);
  form.set('public', 'false');
  const mind = await api<{ id: string }>('POST', '/core/knowledge-base', account.idToken, form);
  if (item) {
    await api('POST', '/core/node', account.idToken, { name: item, type: 'Note' }, await kbToken(account, mind.id));
  }
  return mind.id;
}

async function mind(account: Account, id: string) {
  return api<{ name: string; public: boolean; thumbnail: string }>(
    'GET',
    `/core/knowledge-base/${id}`,
    account.idToken,
  );
}

/** The invitation code of the mail the server sent to `email`. */
async function invitationCodeFor(email: string): Promise<string> {
  const outbox = path.join(server.dataDir, 'outbox');
  let code = '';
  await expect
    .poll(
      async () => {
        for (const name of (await readdir(outbox).catch(() => [] as string[])).filter((n) => n.endsWith('.eml'))) {
          const text = (await readFile(path.join(outbox, name), 'utf8')).replace(/=\r?\n/g, '');
          if (!text.toLowerCase().includes(email.toLowerCase())) continue;
          const match = /\/collaborate\/([A-Za-z0-9_-]+)/.exec(text);
          if (match) code = match[1];
        }
        return code !== '';
      },
      { timeout: 10_000 },
    )
    .toBe(true);
  return code;
}

/** Shares `mindId` of `owner` with `guest` over HTTP and lets the guest join. */
async function share(owner: Account, mindId: string, guest: Account, permissions: typeof VIEW): Promise<void> {
  await api(
    'POST',
    '/core/kb-collab/invite',
    owner.idToken,
    { email: guest.email, permissions },
    await kbToken(owner, mindId),
  );
  const code = await invitationCodeFor(guest.email);
  await api('GET', `/core/kb-collab/join/${code}`, guest.idToken);
}

async function signedInAs(account: Account): Promise<void> {
  const session = JSON.stringify({
    idToken: JSON.stringify(account.idToken),
    refreshTokenObtained: String(Date.now()),
    loading: 'true',
    _persist: '{"version":1,"rehydrated":true}',
  });
  await page.addInitScript((value) => {
    if (sessionStorage.getItem('e2e:seeded')) return;
    sessionStorage.setItem('e2e:seeded', '1');
    localStorage.setItem('persist:session', value);
  }, session);
}

/** The names of the items of the open mind, as the store holds them. */
async function openItems(): Promise<string[]> {
  return page.evaluate(() => {
    const item = localStorage.getItem('persist:nodes');
    if (!item) return [];
    const nodes = JSON.parse(JSON.parse(item).nodes ?? '[]') as { name: string }[];
    return nodes.map((n) => n.name);
  });
}

async function openAt(account: Account, address: string): Promise<void> {
  await signedInAs(account);
  await page.goto(`${server.url}${address}`);
}

function requestsTo(pattern: RegExp): Request[] {
  const seen: Request[] = [];
  page.on('request', (request) => {
    if (pattern.test(new URL(request.url()).pathname)) seen.push(request);
  });
  return seen;
}

const dialog = () => page.getByTestId('settings-dialog');
const right = () => page.getByTestId('settings-right');

// ---- the account ----

describe('account section', () => {
  it('opens from the address, removes the picture and sends it as null', async () => {
    const ann = await createAccount();
    const mindId = await createMind(ann, 'Garden');
    // A stored picture: an uploaded file.
    const form = new FormData();
    form.set('file', new Blob([PNG], { type: 'image/png' }), 'me.png');
    const upload = await api<{ url: string }>('POST', '/core/upload', ann.idToken, form);
    await api('PATCH', '/core/user', ann.idToken, { picture: upload.url });
    const patches = requestsTo(/\/core\/user$/);

    await openAt(ann, `/${mindId}/library?settings=account`);
    await expect.poll(() => right().getByText('Account Settings').isVisible(), { timeout: 15_000 }).toBe(true);
    await expect.poll(() => right().locator('img').first().getAttribute('src')).toBe(upload.url);
    await expect.poll(() => dialog().getByText('Garden').isVisible()).toBe(true);
    await shoot('account');

    await right().getByRole('button', { name: 'Picture' }).click();
    await page.getByRole('menuitem', { name: 'Remove picture' }).click();
    await right().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => page.getByText('User data has been updated').isVisible()).toBe(true);
    const patch = patches.find((r) => r.method() === 'PATCH');
    expect(patch?.postDataJSON()).toEqual({ name: ann.email.split('@')[0], picture: null });
    expect((await api<{ picture: string | null }>('GET', '/core/user', ann.idToken)).picture).toBeNull();
    expect(pageErrors).toEqual([]);
  });

  it('refuses a picture that is not JPEG or PNG and an empty name, sending nothing', async () => {
    const ann = await createAccount();
    const mindId = await createMind(ann, 'Garden');
    const sent = requestsTo(/\/core\/(user|upload)$/);
    await openAt(ann, `/${mindId}/library?settings=account`);
    await right().getByText('Account Settings').waitFor({ timeout: 15_000 });
    await right()
      .getByTestId('account-picture-input')
      .setInputFiles({ name: 'page.html', mimeType: 'text/html', buffer: Buffer.from('<b>x</b>') });
    await expect.poll(() => page.getByText('The picture must be a JPEG or PNG image').isVisible()).toBe(true);
    await right().getByRole('textbox', { name: 'Name' }).fill('');
    await right().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => right().getByText('Name is required').isVisible()).toBe(true);
    await shoot('account-refusals');
    expect(sent.filter((r) => r.method() !== 'GET')).toEqual([]);
  });

  it('shows a social account as managed by its provider, without password or buttons', async () => {
    const gil = await createAccount();
    const mindId = await createMind(gil, 'Sketches');
    // The account as a Google sign-in makes it.
    const sub = `google-oauth2|${gil.userId}`;
    await run('sqlite3', [
      '-cmd',
      '.timeout 5000',
      path.join(server.dataDir, 'corvexa.db'),
      `UPDATE users SET sub='${sub}', data=json_set(data, '$.sub', '${sub}') WHERE id='${gil.userId}';`,
    ]);
    await openAt(gil, `/${mindId}/library?settings=account`);
    await expect.poll(() => right().getByText('Managed by google').isVisible(), { timeout: 15_000 }).toBe(true);
    expect(await right().getByRole('textbox', { name: 'Name' }).isDisabled()).toBe(true);
    expect(await right().getByText('Password', { exact: true }).count()).toBe(0);
    expect(await right().getByRole('button', { name: 'Save' }).count()).toBe(0);
    expect(await right().getByRole('button', { name: 'Cancel' }).count()).toBe(0);
    expect(await right().getByRole('button', { name: 'Picture' }).count()).toBe(0);
    await shoot('account-social');
  });

  it('opens the menu with an empty right column for "mind" without a mind', async () => {
    const ann = await createAccount();
    const mindId = await createMind(ann, 'Garden');
    await openAt(ann, `/${mindId}/library?settings=mind`);
    await dialog().getByText('Garden').waitFor({ timeout: 15_000 });
    expect(await dialog().getByText('Account', { exact: true }).isVisible()).toBe(true);
    expect((await right().innerHTML()).trim()).toBe('');
    await shoot('mind-without-id');
  });
});

describe('change-password dialog', () => {
  it('sends nothing for a mismatch, stays on a wrong password and returns after a change', async () => {
    const ann = await createAccount();
    const mindId = await createMind(ann, 'Garden');
    const changes = requestsTo(/change-password$/);
    await openAt(ann, `/${mindId}/library?settings=account`);
    await right().getByRole('button', { name: 'Change password' }).click();
    const box = page.getByTestId('change-password-dialog');
    await box.getByText('Change Password').waitFor();
    await box.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => box.getByText('Password is required', { exact: true }).isVisible()).toBe(true);
    expect(await box.getByText('New password is required').isVisible()).toBe(true);
    await box.getByPlaceholder('Password', { exact: true }).fill(PASSWORD);
    await box.getByPlaceholder('New Password', { exact: true }).fill('a new password 1');
    await box.getByPlaceholder('Confirm New Password').fill('a new password 2');
    await box.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => box.getByText('Password does not match').isVisible()).toBe(true);
    await shoot('change-password-mismatch');
    expect(changes).toEqual([]);

    await box.getByPlaceholder('Password', { exact: true }).fill('not my password');
    await box.getByPlaceholder('Confirm New Password').fill('a new password 1');
    await box.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => page.getByText('Failed to change password').isVisible()).toBe(true);
    expect(await box.isVisible()).toBe(true);
    expect(new URL(page.url()).searchParams.get('settings')).toBe('change-password');

    await box.getByPlaceholder('Password', { exact: true }).fill(PASSWORD);
    await box.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get('settings')).toBe('account');
    await expect.poll(() => page.getByText('Password has been updated').isVisible()).toBe(true);
    const login = await raw('POST', '/core/auth/login', null, {
      username: ann.email,
      password: 'a new password 1',
      application: 'vantrel',
    });
    expect(login.status).toBe(200);
  });
});

// ---- the switcher and the rename dialog ----

describe('mind switcher', () => {
  it('switches minds from the header and renames as an editor', async () => {
    const owner = await createAccount();
    const ann = await createAccount();
    const garden = await createMind(ann, 'Garden', 'Tomatoes');
    const kitchen = await createMind(ann, 'Kitchen', 'Bread');
    const shared = await createMind(owner, 'Shared plans', 'Plan');
    const viewed = await createMind(owner, 'Read only', 'Notice');
    await share(owner, shared, ann, EDIT);
    await share(owner, viewed, ann, VIEW);

    await openAt(ann, `/${garden}/library`);
    const trigger = page.getByRole('button', { name: 'Your minds' });
    await expect
      .poll(() => page.getByTestId('mind-switcher-current').textContent(), { timeout: 15_000 })
      .toBe('Garden');
    await expect.poll(openItems).toEqual(['Tomatoes']);
    await trigger.click();
    await page.getByRole('menuitem', { name: 'Kitchen', exact: true }).waitFor();
    await shoot('switcher-open');
    // Rename is offered for own minds and the one shared for editing only.
    const renameMenus = await page.getByRole('menuitem', { name: /^Mind menu / }).allTextContents();
    expect(await page.getByRole('menuitem', { name: /^Mind menu / }).count()).toBe(3);
    expect(renameMenus).toBeDefined();
    expect(await page.getByRole('menuitem', { name: 'Mind menu Read only' }).count()).toBe(0);

    await page.getByRole('menuitem', { name: 'Kitchen', exact: true }).click();
    await page.waitForURL((url) => url.pathname === `/${kitchen}/library`);
    await expect.poll(openItems).toEqual(['Bread']);
    await expect.poll(() => page.getByTestId('mind-switcher-current').textContent()).toBe('Kitchen');

    await trigger.click();
    await page.getByRole('menuitem', { name: 'Mind menu Shared plans' }).click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get('edit-kb')).toBe(shared);
    const rename = page.getByTestId('rename-mind-dialog');
    await rename.getByText('Rename Mind').waitFor();
    await shoot('rename');
    await rename.getByPlaceholder('Name your mind').fill('');
    await rename.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => rename.getByText('Name is required').isVisible()).toBe(true);
    await rename.getByPlaceholder('Name your mind').fill('Shared plans, renamed');
    await rename.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => rename.isVisible()).toBe(false);
    expect(new URL(page.url()).searchParams.get('edit-kb')).toBeNull();
    expect((await mind(owner, shared)).name).toBe('Shared plans, renamed');
    // A mind without a picture got the first stock picture.
    expect((await mind(owner, shared)).thumbnail).toContain('/static/kb-thumbnails/');

    // A crafted settings address of the shared mind opens no owner control.
    await page.goto(`${server.url}/${kitchen}/library?settings=mind&settings-id=${shared}`);
    await right().getByText('Mind Settings').waitFor({ timeout: 15_000 });
    expect(await right().getByRole('switch').count()).toBe(0);
    expect(await right().getByRole('button', { name: 'Delete mind' }).count()).toBe(0);
    expect(await right().getByRole('button', { name: 'Invite' }).count()).toBe(0);
    await shoot('mind-section-editor');
    // And the server refuses them anyway.
    const token = await kbToken(ann, shared);
    const form = new FormData();
    form.set('id', shared);
    form.set('public', 'true');
    expect((await raw('PATCH', `/core/knowledge-base/${shared}`, ann.idToken, form, token)).status).toBe(403);
    expect((await raw('DELETE', `/core/knowledge-base/${shared}`, ann.idToken, undefined, token)).status).toBe(403);
    expect((await raw('GET', '/core/kb-collab/list', ann.idToken, undefined, token)).status).toBe(403);
    expect(pageErrors).toEqual([]);
  });
});

// ---- the mind section ----

describe('mind section', () => {
  it('saves the name after the pause, publishes with a share address and shares with a second account', async () => {
    const ann = await createAccount();
    const bob = await createAccount();
    const garden = await createMind(ann, 'Garden', 'Tomatoes');
    const patches = requestsTo(new RegExp(`/core/knowledge-base/${garden}$`));

    await openAt(ann, `/${garden}/library?settings=mind&settings-id=${garden}`);
    await right().getByText('Mind Settings').waitFor({ timeout: 15_000 });
    const name = right().getByPlaceholder('Name your mind');
    await name.fill('G');
    await page.waitForTimeout(1500);
    expect(patches.filter((r) => r.method() === 'PATCH')).toEqual([]);
    await name.fill('Garden 2');
    await expect.poll(async () => (await mind(ann, garden)).name, { timeout: 5000 }).toBe('Garden 2');
    expect(patches.filter((r) => r.method() === 'PATCH').length).toBe(1);

    await right().getByRole('switch', { name: 'Make this mind public' }).click();
    expect(await right().getByRole('switch').getAttribute('aria-checked')).toBe('true');
    await expect.poll(async () => (await mind(ann, garden)).public, { timeout: 5000 }).toBe(true);
    await expect.poll(() => right().getByTestId('share-address').textContent()).toBe(`${server.url}/${garden}/library`);
    await shoot('mind-section-public');
    // Back to private, so that only shares give access.
    await right().getByRole('switch', { name: 'Make this mind public' }).click();
    await expect.poll(async () => (await mind(ann, garden)).public, { timeout: 5000 }).toBe(false);
    expect(await right().getByTestId('share-address').count()).toBe(0);

    // The invitation form, then the table.
    const invite = right().getByRole('button', { name: 'Invite' });
    expect(await invite.isDisabled()).toBe(true);
    await right().getByPlaceholder('Email').fill(bob.email);
    await invite.click();
    const row = right()
      .getByTestId('shares-table')
      .getByRole('row', { name: new RegExp(bob.email) });
    await row.waitFor();
    expect(await right().getByPlaceholder('Email').inputValue()).toBe('');
    const today = new Date();
    const two = (n: number) => String(n).padStart(2, '0');
    expect(await row.textContent()).toContain(
      `${two(today.getDate())}.${two(today.getMonth() + 1)}.${today.getFullYear()}`,
    );
    await shoot('mind-section');

    const code = await invitationCodeFor(bob.email);
    await api('GET', `/core/kb-collab/join/${code}`, bob.idToken);
    const bobsToken = await kbToken(bob, garden);
    expect(JSON.parse(Buffer.from(bobsToken.split('.')[1], 'base64url').toString()).modify).toBe(false);

    const note = { name: 'From Bob', type: 'Note' };
    expect((await raw('POST', '/core/node', bob.idToken, note, bobsToken)).status).toBe(403);
    await row.getByRole('combobox').selectOption('edit');
    await expect.poll(async () => (await raw('POST', '/core/node', bob.idToken, note, bobsToken)).status).toBe(200);

    await row.getByRole('button', { name: 'Remove' }).click();
    await expect.poll(() => row.count()).toBe(0);
    // Bob loses access at once: his next request to the mind is refused.
    const refused = await raw('GET', `/core/knowledge-base/${garden}/compact`, bob.idToken, undefined, bobsToken);
    expect(refused.status).toBeGreaterThanOrEqual(403);
    expect((await raw('GET', `/core/knowledge-base/${garden}/token`, bob.idToken)).status).toBeGreaterThanOrEqual(403);
    expect(pageErrors).toEqual([]);
  });

  it('deletes the open mind into the next one, then the last into the set-up', async () => {
    const ann = await createAccount();
    const first = await createMind(ann, 'First', 'One');
    const second = await createMind(ann, 'Second', 'Two');

    await openAt(ann, `/${first}/library?settings=mind&settings-id=${first}`);
    await right().getByRole('button', { name: 'Delete mind' }).click();
    const confirm = page.getByTestId('delete-mind-dialog');
    await confirm
      .getByText('You will loose your Minds and all the information inside. This cannot be undone.')
      .waitFor();
    await shoot('delete-mind');
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get('settings')).toBe('mind');
    expect(new URL(page.url()).searchParams.get('settings-id')).toBe(first);

    await right().getByRole('button', { name: 'Delete mind' }).click();
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await page.waitForURL((url) => url.pathname === `/${second}/explorer`, { timeout: 15_000 });
    expect(new URL(page.url()).searchParams.get('settings')).toBeNull();
    expect((await raw('GET', `/core/knowledge-base/${first}`, ann.idToken)).status).toBe(404);

    await page.goto(`${server.url}/${second}/explorer?settings=delete-mind&settings-id=${second}`);
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await page.waitForURL((url) => url.pathname.startsWith('/quillarion-onboarding'), { timeout: 15_000 });
    expect(await api<unknown[]>('GET', '/core/knowledge-base/accessible', ann.idToken)).toEqual([]);
  });
});
