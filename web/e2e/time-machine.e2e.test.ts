// The transfer from the earlier data system in chromium against the real
// server: a user whose earlier account was imported is sent to
// /time-machine, transfers every domain into one mind, watches the bar reach
// 100 % and lands in the new mind's library; there the tutorial checklist's
// ring moves as a step is done. Screenshots of each page at 1440×900 and
// 800×600 go to CORVEXA_SCREENSHOT_DIR (default: a folder under the system's
// temporary directory) for a person to look at.
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  launchFreshBrowser,
  SCREEN_SIZES,
  screenshotAtSizes,
  startServer,
  type FreshBrowser,
  type RunningServer,
  coreEnvelope,
} from './harness';

const run = promisify(execFile);
const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const serverBinary = process.env.CORVEXA_SERVER_BIN ?? path.resolve(webDir, '../build/server/corvexa-server');
const fixture = path.resolve(webDir, '../server/tests/fixtures/legacy-export.json');
const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-time-machine-screenshots');
const PASSWORD = 'time machine test password';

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
    await page.screenshot({ path: path.join(screenshots, 'time-machine-failed.png') }).catch(() => {});
  }
  await browser?.close();
});

async function core<T>(method: string, route: string, idToken?: string, json?: unknown): Promise<T> {
  return (await coreEnvelope<T>(server.url, method, route, { idToken, json })).data;
}

/** A new account whose earlier account holds the fixture's three domains. */
async function legacyAccount(): Promise<{ email: string; idToken: string }> {
  const email = `legacy-${Date.now()}@example.com`;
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
  const tokens = await core<{ id_token: string }>('POST', 'auth/login', undefined, {
    username: email,
    password: PASSWORD,
    application: 'vantrel',
  });
  const user = await core<{ id: string }>('GET', 'user', tokens.id_token);
  await run(serverBinary, ['legacy-import', '--user', user.id, fixture, '--data-dir', server.dataDir]);
  return { email, idToken: tokens.id_token };
}

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `time-machine-${name}`);
}

async function waitForPath(pathname: string | RegExp, timeout = 15_000): Promise<void> {
  await page.waitForURL(
    (url) => (typeof pathname === 'string' ? url.pathname === pathname : pathname.test(url.pathname)),
    { timeout },
  );
}

describe('transfer from the earlier system', () => {
  it('brings every domain into one mind and opens it', async () => {
    const account = await legacyAccount();
    await page.goto(`${server.url}/auth`);
    await page.getByPlaceholder('Username').fill(account.email);
    await page.getByPlaceholder('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await waitForPath('/time-machine');
    await page.getByText('Welcome to Corvexa Beta').waitFor();
    await shoot('start');

    await page.getByRole('button', { name: 'Continue' }).click();
    await waitForPath('/time-machine/introduction');
    await page.getByText('New Data System').waitFor();
    await shoot('introduction');
    await page.getByRole('button', { name: 'Continue' }).click();

    await waitForPath('/time-machine/convert-options');
    await page.getByRole('radio', { name: /Bring things together/ }).click();
    await shoot('convert-options');
    await page.getByRole('button', { name: 'Continue' }).click();

    await waitForPath('/time-machine/select-domains');
    const carryOn = page.getByRole('button', { name: 'Continue' });
    await page.getByRole('option', { name: 'Travel' }).waitFor();
    expect(await carryOn.isDisabled()).toBe(true);
    await page.getByRole('option', { name: 'Select all' }).click();
    expect(await page.getByRole('option', { name: 'Recipes' }).getAttribute('aria-selected')).toBe('true');
    await shoot('select-domains');
    await carryOn.click();

    await waitForPath('/time-machine/name-your-mind');
    await page.getByText('You are merging 3 Minds into a new one.').waitFor();
    const name = page.getByPlaceholder('Name your mind');
    await name.fill('Ol');
    await name.blur();
    await page.getByText('Minimum 3 characters').waitFor();
    await name.fill('Old notes');
    await shoot('name-your-mind');
    await page.getByRole('button', { name: 'Save' }).click();

    await waitForPath('/time-machine/transferring-domains');
    await page.getByText('Transferring the data...').waitFor();
    await page.locator('[role="progressbar"][aria-valuenow="100"]').waitFor({ timeout: 20_000 });
    await shoot('transferring-domains');

    await waitForPath('/time-machine/finished', 20_000);
    await page.getByText('You are all set').waitFor();
    await shoot('finished');
    await page.getByRole('button', { name: 'Go to Corvexa' }).click();

    await waitForPath(/^\/[^/]+\/library$/, 20_000);
    await page.getByTestId('mind-switcher-current').getByText('Old notes').waitFor();
    await page.getByText('Fish soup').first().waitFor({ timeout: 15_000 });

    // The checklist: nothing done yet, then one of six steps.
    const ring = page.getByTestId('onboarding-steps');
    await ring.waitFor();
    expect(await ring.getAttribute('data-progress')).toBe('0');
    await ring.click();
    await page.getByText("Learn Corvexa's top features in 6 steps").waitFor();
    await shoot('checklist');
    await page
      .getByRole('listitem')
      .filter({ hasText: 'Write your first note' })
      .getByRole('button', { name: 'GO' })
      .click();
    await page.waitForURL((url) => url.searchParams.get('new') === 'item');
    await page.getByPlaceholder('Name your item').fill('A first note here');
    await page.getByTestId('new-item-save').click();
    await page.waitForFunction(
      () => document.querySelector('[data-testid="onboarding-steps"]')?.getAttribute('data-progress') === '16',
      undefined,
      { timeout: 15_000 },
    );
    await shoot('checklist-moved');

    // The explanation of minds and areas stands beside the mind switcher
    // until it is closed.
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Your minds' }).click();
    const explanation = page.getByTestId('onboarding-mind-vs-area');
    await explanation.getByText('Mind vs. Area').waitFor();
    await shoot('mind-vs-area');
    await explanation.getByRole('button', { name: 'Close' }).click();
    await explanation.waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');

    // Nothing is left to transfer, and the guard does not come back here.
    expect(await core<unknown[]>('GET', 'time-machine/user/domains', account.idToken)).toEqual([]);
    await page.goto(`${server.url}/`);
    await waitForPath(/^\/[^/]+\/library$/, 20_000);
    expect(pageErrors).toEqual([]);
  });
});
