// Telemetry in chromium against the real server. The default build has no
// telemetry setting: every request the page makes stays on the server's own
// origin. A second build, made here with every setting pointing at a local
// collector, sends the once-only events once, page views with their query,
// the user id after sign-in and a report of a failed rendering, and none of
// the scrubbed values (tokens, the password, note contents, sign-in query
// strings) in any payload. The tag manager's and Hotjar's scripts are
// answered by the test itself, so nothing leaves the machine.
import { execFile } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { mkdtemp, rm } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';
import { seedClient, type SeedAccount, type SeedClient } from './mindSeed';

const run = promisify(execFile);
const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const PASSWORD = 'explorer test password';
const DONE_STEPS = ['initial_kb_creation', 'CORVEXA_AI_V2'];
const TELEMETRY_HOSTS = /sentry|amplitude|googletagmanager|google-analytics|hotjar/i;

interface Collected {
  method: string;
  url: string;
  body: string;
}

/** A local collector that takes whatever is posted to it and answers as the services do. */
async function startCollector(): Promise<{ url: string; requests: Collected[]; close(): Promise<void> }> {
  const requests: Collected[] = [];
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => {
      response.setHeader('Access-Control-Allow-Origin', '*');
      response.setHeader('Access-Control-Allow-Headers', '*');
      response.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
      if (request.method === 'OPTIONS') {
        response.writeHead(204).end();
        return;
      }
      requests.push({
        method: request.method ?? '',
        url: request.url ?? '',
        body: Buffer.concat(chunks).toString('latin1'),
      });
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify({ code: 200, events_ingested: 1, payload_size_bytes: 1, server_upload_time: 1 }));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

async function signIn(page: Page, address: string, account: SeedAccount): Promise<void> {
  await page.goto(address);
  await page.getByPlaceholder('Username', { exact: true }).fill(account.email);
  await page.getByPlaceholder('Password', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL(/\/library$/);
}

function uuidOf(idToken: string): string {
  const claims = JSON.parse(Buffer.from(idToken.split('.')[1], 'base64url').toString()) as Record<string, unknown>;
  const uuid = Object.entries(claims).find(([name]) => name.endsWith('/users/uuid'))?.[1];
  if (typeof uuid !== 'string') throw new Error('the ID token names no user');
  return uuid;
}

describe('with no telemetry setting', () => {
  let server: RunningServer;
  let browser: FreshBrowser;

  beforeAll(async () => {
    server = await startServer();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('loads no telemetry library and sends nothing anywhere but the server', async () => {
    const client = seedClient(server);
    const account = await client.createAccount('quiet');
    await client.completeSteps(account, DONE_STEPS);
    const mind = await client.createMind(account, 'Quiet mind');
    browser = await launchFreshBrowser();
    const page = await browser.context.newPage();
    const requested: string[] = [];
    browser.context.on('request', (request) => requested.push(request.url()));

    await signIn(page, `${server.url}/auth?utm_source=somewhere`, account);
    await page.goto(`${server.url}/${mind.id}/library?settings=account`);
    await page.getByRole('dialog').first().waitFor();
    await page.waitForTimeout(1500);

    const elsewhere = requested.filter((url) => !url.startsWith(server.url) && !url.startsWith('data:'));
    expect(elsewhere).toEqual([]);
    expect(requested.filter((url) => TELEMETRY_HOSTS.test(url))).toEqual([]);
    // The once-only mark is set even so.
    expect(await page.evaluate(() => localStorage.getItem('@amplitude_first_open_tracked'))).toBe('true');
  });
});

describe('with every setting pointing at a local collector', () => {
  let collector: Awaited<ReturnType<typeof startCollector>>;
  let dist: string;
  let server: RunningServer;
  let client: SeedClient;
  let browser: FreshBrowser;

  beforeAll(async () => {
    collector = await startCollector();
    dist = await mkdtemp(path.join(tmpdir(), 'corvexa-telemetry-dist-'));
    await run('npx', ['vite', 'build', '--outDir', dist, '--emptyOutDir', '--logLevel', 'error'], {
      cwd: webDir,
      env: {
        ...process.env,
        // The test runner's own NODE_ENV would make a development build.
        NODE_ENV: 'production',
        VITE_SENTRY_DSN: `${collector.url.replace('http://', 'http://publickey@')}/42`,
        VITE_AMPLITUDE_API_KEY: '0123456789abcdef0123456789abcdef',
        VITE_AMPLITUDE_SERVER_URL: `${collector.url}/2/httpapi`,
        VITE_GTM_ID: 'GTM-TEST1',
        VITE_HOTJAR_ID: '1234567',
        VITE_HOTJAR_SV: '6',
      },
    });
    const before = process.env.CORVEXA_WEB_DIR;
    process.env.CORVEXA_WEB_DIR = dist;
    try {
      server = await startServer();
    } finally {
      if (before === undefined) delete process.env.CORVEXA_WEB_DIR;
      else process.env.CORVEXA_WEB_DIR = before;
    }
    client = seedClient(server);
  }, 240_000);

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
    await collector?.close();
    if (dist) await rm(dist, { recursive: true, force: true });
  });

  const amplitudeEvents = () =>
    collector.requests
      .filter((request) => request.url.startsWith('/2/httpapi'))
      .flatMap((request) => (JSON.parse(request.body) as { events: Record<string, unknown>[] }).events);
  const eventsNamed = (name: string) => amplitudeEvents().filter((event) => event.event_type === name);

  it('sends the events, page views, user id and error reports, and none of the scrubbed values', async () => {
    const account = await client.createAccount('telemetry');
    await client.completeSteps(account, DONE_STEPS);
    const mind = await client.createMind(account, 'Watched mind');
    const note = await client.api<{ data: { id: string } }>('POST', '/core/node', {
      idToken: account.idToken,
      kbToken: mind.kbToken,
      body: { name: 'Diary', contents: [{ type: 'paragraph', children: [{ text: 'NOTE-BODY-MARKER' }] }] },
    });

    browser = await launchFreshBrowser();
    const context = browser.context;
    const outside: string[] = [];
    // The tag manager's and Hotjar's own scripts are answered here; any
    // other address off this machine is refused and noted.
    await context.route(
      (url) => !url.href.startsWith(server.url) && !url.href.startsWith(collector.url),
      async (route) => {
        const url = route.request().url();
        if (/googletagmanager\.com|hotjar\.com/.test(url)) {
          await route.fulfill({ status: 200, contentType: 'text/javascript', body: '' });
          return;
        }
        outside.push(url);
        await route.abort();
      },
    );
    const coreHeaders: Record<string, string>[] = [];
    context.on('request', (request) => {
      if (request.url().startsWith(`${server.url}/core/`)) coreHeaders.push(request.headers());
    });
    const page = await context.newPage();

    // The sign-in screen twice, its query a sign-in one.
    await page.goto(`${server.url}/auth?utm_source=SIGNIN-QUERY-MARKER`);
    await expect.poll(() => eventsNamed('First Open').length, { timeout: 15_000 }).toBe(1);
    await expect.poll(() => eventsNamed('Signup Screen Viewed').length, { timeout: 15_000 }).toBe(1);
    await signIn(page, `${server.url}/auth?utm_source=SIGNIN-QUERY-MARKER`, account);

    // The user id after sign-in.
    const uuid = uuidOf(account.idToken);
    await page.goto(`${server.url}/${mind.id}/library`);
    await expect.poll(() => amplitudeEvents().some((event) => event.user_id === uuid), { timeout: 15_000 }).toBe(true);

    // A page view with its query, in the data layer and to Hotjar.
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    await page.waitForURL(/settings=account/);
    const pagePath = `/${mind.id}/library?settings=account`;
    await expect
      .poll(() =>
        page.evaluate(
          (wanted) =>
            ((window as unknown as { dataLayer?: Record<string, unknown>[] }).dataLayer ?? []).some(
              (entry) => entry.event === 'page_view' && entry.page_path === wanted,
            ),
          pagePath,
        ),
      )
      .toBe(true);
    const hotjarCalls = await page.evaluate(() =>
      ((window as unknown as { hj?: { q?: unknown[][] } }).hj?.q ?? []).map((call) => Array.from(call)),
    );
    expect(hotjarCalls).toContainEqual(['stateChange', pagePath]);

    // The note's page reads its body.
    await page.goto(`${server.url}/${mind.id}/library/${note.data.id}`);
    await page.getByText('NOTE-BODY-MARKER').first().waitFor();

    // A screen that fails while rendering is reported.
    await page.route('**/assets/NoteEditorTestPage-*.js', (route) =>
      route.fulfill({
        status: 200,
        contentType: 'text/javascript',
        body: `export default function Broken() { throw new Error("render failed for ${account.idToken} with password=${PASSWORD.replace(/ /g, '-')}"); }`,
      }),
    );
    await page.goto(`${server.url}/${mind.id}/__note/${note.data.id}`);
    await page.getByText('Oops').waitFor();
    const reports = () => collector.requests.filter((request) => request.url.startsWith('/api/42/envelope'));
    await expect
      .poll(() => reports().some((request) => request.body.includes('render failed for')), { timeout: 15_000 })
      .toBe(true);

    // Tracing headers went with the core API's requests.
    expect(coreHeaders.some((headers) => headers['sentry-trace'] !== undefined)).toBe(true);

    // Revisiting the sign-in screen records nothing new; First Open stays one.
    await page.goto(`${server.url}/logout`);
    await page.waitForURL(/\/auth/);
    await page.waitForTimeout(2500);
    expect(eventsNamed('Signup Screen Viewed')).toHaveLength(1);
    expect(eventsNamed('First Open')).toHaveLength(1);

    const payloads = collector.requests.map((request) => `${request.url}\n${request.body}`).join('\n');
    for (const secret of [
      account.idToken,
      account.accessToken,
      account.refreshToken,
      PASSWORD,
      PASSWORD.replace(/ /g, '-'),
      'NOTE-BODY-MARKER',
      'SIGNIN-QUERY-MARKER',
    ]) {
      expect(payloads.includes(secret), `a payload holds ${secret.slice(0, 24)}`).toBe(false);
    }
    expect(outside).toEqual([]);
  });
});
