// Joining a shared mind through the invitation link, in chromium against the
// real server: the owner's side (mind, share, mail) is set up over HTTP, the
// invited person's side happens in the page.
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  launchFreshBrowser,
  startServer,
  type FreshBrowser,
  type RunningServer,
  coreEnvelope,
  type CoreCall,
} from './harness';

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;

const PASSWORD = 'correct horse battery';

beforeAll(async () => {
  server = await startServer();
});

afterAll(async () => {
  await server?.stop();
});

beforeEach(async () => {
  browser = await launchFreshBrowser();
  page = await browser.context.newPage();
});

afterEach(async () => {
  await browser?.close();
});

let accounts = 0;
function newAddress(): string {
  accounts += 1;
  return `collab${accounts}-${Date.now()}@example.com`;
}

async function core<T>(method: string, route: string, init: CoreCall = {}): Promise<T> {
  const envelope = await coreEnvelope<T>(server.url, method, route, init);
  expect(envelope.err, `${method} ${route}`).toBe(false);
  return envelope.data;
}

/** Creates a password account and signs it in over HTTP; gives its ID token. */
async function accountWithSession(email: string): Promise<string> {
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
  const tokens = await core<{ id_token: string }>('POST', 'auth/login', {
    json: { username: email, password: PASSWORD, application: 'vantrel' },
  });
  return tokens.id_token;
}

/** A mind of a new owner, shared with `invitee` at "Can view"; gives the mind id and the mailed code. */
async function sharedMind(invitee: string): Promise<{ mindId: string; code: string }> {
  const owner = await accountWithSession(newAddress());
  const form = new FormData();
  form.append('name', 'Field notes');
  form.append('public', 'false');
  const mind = await core<{ id: string }>('POST', 'knowledge-base', { idToken: owner, form });
  const { kb_token: kbToken } = await core<{ kb_token: string }>('GET', `knowledge-base/${mind.id}/token`, {
    idToken: owner,
  });
  await core('POST', 'kb-collab/invite', {
    idToken: owner,
    kbToken,
    json: { email: invitee, permissions: { view: true, modify: false, remove: false, expand: false } },
  });
  return { mindId: mind.id, code: await invitationCodeFor(invitee) };
}

/** The invitation code of the link in the mail the server sent to `email`. */
async function invitationCodeFor(email: string): Promise<string> {
  const outbox = path.join(server.dataDir, 'outbox');
  let code = '';
  await expect
    .poll(
      async () => {
        const names = await readdir(outbox).catch(() => [] as string[]);
        for (const name of names.filter((n) => n.endsWith('.eml'))) {
          // Quoted-printable soft line breaks are joined before the link is read.
          const text = (await readFile(path.join(outbox, name), 'utf8')).replace(/=\r?\n/g, '');
          if (!text.toLowerCase().includes(email.toLowerCase())) continue;
          const match = /\/collaborate\/([A-Za-z0-9_-]+)/.exec(text);
          if (match) {
            code = match[1];
            return true;
          }
        }
        return false;
      },
      { timeout: 10_000 },
    )
    .toBe(true);
  return code;
}

async function signInHere(email: string): Promise<void> {
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
}

describe('invitation link', () => {
  it('joins once the invited person signs in and opens the shared mind', async () => {
    const invitee = newAddress();
    await accountWithSession(invitee);
    const { mindId, code } = await sharedMind(invitee);

    await page.goto(`${server.url}/collaborate/${code}`);
    await signInHere(invitee);
    await page.waitForURL((url) => url.pathname === `/${mindId}/library`, { timeout: 20_000 });

    // The invitation was single-use: the invited person now shares the mind.
    const session = await page.evaluate(() => JSON.parse(localStorage.getItem('persist:session') ?? '{}'));
    const minds = await core<Array<{ id: string }>>('GET', 'knowledge-base/accessible', {
      idToken: JSON.parse(session.idToken),
    });
    expect(minds.map((mind) => mind.id)).toContain(mindId);
  });

  it('tells an unknown code and goes on from the sign-in screen', async () => {
    const email = newAddress();
    await accountWithSession(email);
    await page.goto(`${server.url}/collaborate/no-such-code`);
    await signInHere(email);
    await expect
      .poll(() => page.getByText('Collaboration data not found or you already joined').count(), { timeout: 15_000 })
      .toBeGreaterThan(0);
    // Signed in, the person is taken on (to the start, and from there to the set-up).
    await expect.poll(() => new URL(page.url()).pathname, { timeout: 15_000 }).not.toBe('/collaborate/no-such-code');
    expect(await page.getByPlaceholder('Password').count()).toBe(0);
  });

  it('refuses a link opened by an account other than the invited one', async () => {
    const invitee = newAddress();
    const { code } = await sharedMind(invitee);
    const other = newAddress();
    await accountWithSession(other);
    await page.goto(`${server.url}/collaborate/${code}`);
    await signInHere(other);
    await expect
      .poll(() => page.getByText('Collaboration data not found or you already joined').count(), { timeout: 15_000 })
      .toBeGreaterThan(0);
    await expect.poll(() => new URL(page.url()).pathname, { timeout: 15_000 }).not.toBe(`/collaborate/${code}`);
  });
});
