// Signing up, in and out, resetting a password and the social sign-in's
// callback, in chromium against the real server.
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';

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

let accounts = 0;
/** A fresh address for each account, so tests do not meet each other's. */
function newAddress(): string {
  accounts += 1;
  return `user${accounts}-${Date.now()}@example.com`;
}

/** Creates a password account straight at the identity provider. */
async function createAccount(email: string, password: string): Promise<void> {
  const response = await fetch(`${server.url}/dbconnections/signup`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      client_id: 'corvexa-web',
      email,
      password,
      connection: 'Username-Password-Authentication',
      user_metadata: { signup_source: 'vantrel' },
    }),
  });
  expect(response.status).toBe(200);
}

interface StoredSession {
  idToken?: string;
  accessToken?: string;
  refreshToken?: string | null;
}

/** The session as the page keeps it between starts ("persist:session"). */
async function storedSession(): Promise<StoredSession> {
  const item = await page.evaluate(() => localStorage.getItem('persist:session'));
  if (!item) return {};
  const fields = JSON.parse(item) as Record<string, string>;
  const value = (name: string) => (fields[name] === undefined ? undefined : JSON.parse(fields[name]));
  return { idToken: value('idToken'), accessToken: value('accessToken'), refreshToken: value('refreshToken') };
}

/** Waits until the stored session has (or has not) an ID token. */
async function waitForSession(signedIn: boolean): Promise<StoredSession> {
  await page.waitForFunction(
    (want) => {
      const item = localStorage.getItem('persist:session');
      const has = item !== null && JSON.parse(item).idToken !== undefined;
      return has === want;
    },
    signedIn,
    { timeout: 15_000 },
  );
  return storedSession();
}

/** The user the server knows for an ID token. */
async function userFor(idToken: string): Promise<{ status: number; email?: string }> {
  const response = await fetch(`${server.url}/core/user`, { headers: { Authorization: `Bearer ${idToken}` } });
  if (response.status !== 200) return { status: response.status };
  const body = (await response.json()) as { data: { email: string } };
  return { status: 200, email: body.data.email };
}

async function waitForPath(pathname: string): Promise<void> {
  await page.waitForURL((url) => url.pathname === pathname, { timeout: 15_000 });
}

/**
 * Waits until a sign-in has landed: at the start, or where the start sends
 * an account that has not set up a mind yet.
 */
async function waitForLanding(): Promise<void> {
  await page.waitForURL((url) => ['/', '/quillarion-onboarding'].includes(url.pathname), { timeout: 15_000 });
}

async function fillSignIn(email: string, password: string): Promise<void> {
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(password);
}

async function signIn(email: string, password: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await fillSignIn(email, password);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
}

describe('password accounts', () => {
  it('signs up and lands signed in, stays signed in across a reload, signs out and back in', async () => {
    const email = newAddress();
    await page.goto(`${server.url}/auth`);
    await page.getByRole('button', { name: 'Sign up', exact: true }).click();
    await fillSignIn(email, 'correct horse battery');
    await page.getByRole('button', { name: 'Join Corvexa' }).click();

    await waitForLanding();
    const first = await waitForSession(true);
    expect(first.accessToken).toBeTruthy();
    expect(first.refreshToken).toBeTruthy();
    expect(await userFor(first.idToken!)).toEqual({ status: 200, email });

    await page.reload();
    await page.locator('#root > .frame').waitFor({ state: 'attached' });
    expect((await storedSession()).idToken).toBe(first.idToken);
    // The sign-in screen sends a signed-in user on.
    await page.goto(`${server.url}/auth`);
    await waitForLanding();

    // Signed out, the start sends the visitor to sign-in.
    await page.goto(`${server.url}/logout`);
    await waitForPath('/auth');
    expect(await waitForSession(false)).toEqual({
      idToken: undefined,
      accessToken: undefined,
      refreshToken: undefined,
    });
    await page.goto(`${server.url}/auth`);
    await page.getByPlaceholder('Username').waitFor();

    await signIn(email, 'correct horse battery');
    await waitForLanding();
    const second = await waitForSession(true);
    expect(await userFor(second.idToken!)).toEqual({ status: 200, email });
    expect(pageErrors).toEqual([]);
  });

  it('answers a wrong password with the offer to create an account, which sends the form again as a sign-up', async () => {
    const email = newAddress();
    await createAccount(email, 'the right one');
    const signUps: string[] = [];
    page.on('request', (request) => {
      if (request.method() === 'POST' && new URL(request.url()).pathname === '/dbconnections/signup') {
        signUps.push(request.postData() ?? '');
      }
    });

    await signIn(email, 'the wrong one');
    const toast = page.locator('.Toastify__toast', { hasText: 'Wrong username or password' });
    await toast.waitFor();
    expect(await toast.locator('.toast-template__message').textContent()).toBe(
      'Wrong username or password. Would you like to create an account?',
    );
    expect(new URL(page.url()).pathname).toBe('/auth');
    expect((await storedSession()).idToken).toBeUndefined();

    const refusal = page.waitForResponse((response) => new URL(response.url()).pathname === '/dbconnections/signup');
    await toast.getByRole('button', { name: 'create an account' }).click();
    await page.getByRole('button', { name: 'Join Corvexa' }).waitFor();
    // The address is taken: the provider refuses, and nobody is signed in.
    expect((await refusal).status()).toBe(400);
    expect(signUps).toHaveLength(1);
    expect(JSON.parse(signUps[0])).toMatchObject({ email, password: 'the wrong one' });
    expect(new URL(page.url()).pathname).toBe('/auth');
    expect((await storedSession()).idToken).toBeUndefined();
  });
});

/** The text of the first mail in the server's outbox addressed to `email`. */
async function mailTo(email: string): Promise<string> {
  const outbox = path.join(server.dataDir, 'outbox');
  let found: string | undefined;
  await expect
    .poll(
      async () => {
        const names = await readdir(outbox).catch(() => [] as string[]);
        for (const name of names.filter((n) => n.endsWith('.eml'))) {
          const text = await readFile(path.join(outbox, name), 'utf8');
          if (text.toLowerCase().includes(email.toLowerCase())) {
            found = text;
            return true;
          }
        }
        return false;
      },
      { timeout: 10_000 },
    )
    .toBe(true);
  return found!;
}

/** The mail's body with quoted-printable soft breaks and escapes undone. */
function decodeMail(mail: string): string {
  const qp = /content-transfer-encoding:\s*quoted-printable/i.test(mail);
  const text = qp
    ? mail
        .replace(/=\r?\n/g, '')
        .replace(/=([0-9A-F]{2})/gi, (_m, hex: string) => String.fromCharCode(parseInt(hex, 16)))
    : mail;
  return text.replace(/&amp;/g, '&');
}

describe('password reset', () => {
  it('mails a link whose page sets a new password that then signs in', async () => {
    const email = newAddress();
    await createAccount(email, 'forgotten password');

    await page.goto(`${server.url}/auth`);
    await page.getByRole('link', { name: 'Forgot password?' }).click();
    await waitForPath('/auth/reset-password');
    const field = page.getByPlaceholder('Email');
    await field.fill(email);
    await page.getByRole('button', { name: 'Reset password' }).click();
    await page.locator('.Toastify__toast', { hasText: "We've sent a new password to your email" }).waitFor();
    expect(await field.inputValue()).toBe('');

    const body = decodeMail(await mailTo(email));
    const link = body
      .match(/https?:\/\/[^\s"'<>]+/g)
      ?.find((url) => url.startsWith(server.url) && url.includes('ticket='));
    expect(link).toBeTruthy();

    await page.goto(link!);
    const passwords = page.locator('input[type="password"]');
    await passwords.first().waitFor();
    for (let i = 0; i < (await passwords.count()); i++) await passwords.nth(i).fill('remembered at last');
    await Promise.all([page.waitForLoadState('load'), passwords.first().press('Enter')]);

    await signIn(email, 'forgotten password');
    await page.locator('.Toastify__toast', { hasText: 'Wrong username or password' }).waitFor();

    await signIn(email, 'remembered at last');
    await waitForLanding();
    const session = await waitForSession(true);
    expect(await userFor(session.idToken!)).toEqual({ status: 200, email });
  });
});

describe('social sign-in', () => {
  /**
   * Starts a Google sign-in from `entry`, confirms it on the provider's own
   * stand-in page with `email`, and gives the callback address the provider
   * sends the browser to, without letting the browser open it.
   */
  async function providerCallback(entry: string, email: string): Promise<URL> {
    let callback: URL | undefined;
    const confirmation = (url: URL) => url.pathname === '/lo/authorize';
    await page.route(confirmation, async (route) => {
      if (route.request().method() !== 'POST') return route.continue();
      // The answer redirects to the callback; keep its address and answer
      // "no content", which leaves the browser where it is.
      const answer = await route.fetch({ maxRedirects: 0 });
      const location = answer.headers()['location'];
      if (location) callback = new URL(location, server.url);
      await route.fulfill({ status: 204, body: '' });
    });
    await page.goto(`${server.url}${entry}`);
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    const input = page.locator('input[type="email"]');
    await input.waitFor();
    await input.fill(email);
    await input.press('Enter');
    await expect.poll(() => callback !== undefined, { timeout: 15_000 }).toBe(true);
    await page.unroute(confirmation);
    return callback!;
  }

  function watchExchanges(): string[] {
    const exchanges: string[] = [];
    page.on('request', (request) => {
      if (request.method() === 'POST' && new URL(request.url()).pathname.endsWith('/auth/token')) {
        exchanges.push(request.url());
      }
    });
    return exchanges;
  }

  it('carries the invitation code and return address through the provider and signs in with the state it sent', async () => {
    const email = newAddress();
    const callback = await providerCallback('/collaborate/inv-42?refererUrl=%2Fauth%2Fextension-success', email);
    expect(callback.searchParams.get('invitationCode')).toBe('inv-42');
    expect(callback.searchParams.get('refererUrl')).toBe('/auth?refererUrl=%2Fauth%2Fextension-success');
    expect(callback.searchParams.get('code')).toBeTruthy();
    expect(callback.searchParams.get('state')).toMatch(/^[0-9a-f]{32}$/);

    const exchanges = watchExchanges();
    await page.goto(callback.href);
    // Signed in, the sign-in screen follows the kept refererUrl.
    await waitForPath('/auth/extension-success');
    expect(exchanges).toHaveLength(1);
    const session = await waitForSession(true);
    expect(await userFor(session.idToken!)).toEqual({ status: 200, email });
    await page.getByText('You are logged in').waitFor();
  });

  it.each<[string, (callback: URL) => void]>([
    ['another state', (callback) => callback.searchParams.set('state', 'f'.repeat(32))],
    ['no state', (callback) => callback.searchParams.delete('state')],
  ])('refuses a callback with %s and trades no code', async (_name, tamper) => {
    const callback = await providerCallback('/auth', newAddress());
    tamper(callback);
    const exchanges = watchExchanges();
    await page.goto(callback.href);
    await waitForPath('/auth');
    await page.getByPlaceholder('Username').waitFor();
    expect(exchanges).toEqual([]);
    expect((await storedSession()).idToken).toBeUndefined();
  });

  it('refuses the right state a second time', async () => {
    const callback = await providerCallback('/auth', newAddress());
    await page.goto(callback.href);
    await waitForLanding();
    await waitForSession(true);
    await page.goto(`${server.url}/logout`);
    await waitForSession(false);

    const exchanges = watchExchanges();
    await page.goto(callback.href);
    await waitForPath('/auth');
    expect(exchanges).toEqual([]);
    expect((await storedSession()).idToken).toBeUndefined();
  });

  it('leads to a page saying so when the server has no provider configured', async () => {
    const bare = await startServer({ socialStandIn: false });
    try {
      await page.goto(`${bare.url}/auth`);
      await page.getByRole('button', { name: 'Sign in with Google' }).click();
      await page.getByRole('heading', { name: 'Google sign-in is not configured on this server' }).waitFor();
      expect(new URL(page.url()).pathname).toBe('/authorize');
      await page.getByRole('link', { name: 'Back to sign-in' }).click();
      await waitForPath('/auth');
    } finally {
      await bare.stop();
    }
  });
});
