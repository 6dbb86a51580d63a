// Search in chromium against the real server: Ctrl+K, typing, the arrow
// keys and Enter from the header's suggestion panel into the item, and the
// results page with its page control. Screenshots at 1440×900 and 800×600
// go to CORVEXA_SCREENSHOT_DIR (default: a folder under the system's
// temporary directory) for a person to look at.
import { mkdirSync } from 'node:fs';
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
  type CoreCall,
} from './harness';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-search-screenshots');
const PASSWORD = 'search test password';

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
    await page.screenshot({ path: path.join(screenshots, `search-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `search-${name}`, 300);
}

async function core<T>(method: string, route: string, init: CoreCall = {}): Promise<T> {
  return (await coreEnvelope<T>(server.url, method, route, init)).data;
}

/** A new account with a mind holding a few named items and twenty paged ones. */
async function seededMind(): Promise<{ email: string; mindId: string; denId: string }> {
  accounts += 1;
  const email = `search${accounts}-${Date.now()}@example.com`;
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
  const { id_token: idToken } = await core<{ id_token: string }>('POST', 'auth/login', {
    json: { username: email, password: PASSWORD, application: 'vantrel' },
  });
  // The set-up is done, so signing in leads to the minds.
  for (const step of ['CORVEXA_AI_V2']) {
    await core('POST', `onboarding/steps/${step}/complete`, { idToken, json: {} });
  }
  const form = new FormData();
  form.append('name', 'Field notes');
  form.append('public', 'false');
  const mind = await core<{ id: string }>('POST', 'knowledge-base', { idToken, form });
  const { kb_token: kbToken } = await core<{ kb_token: string }>('GET', `knowledge-base/${mind.id}/token`, {
    idToken,
  });
  const make = (json: unknown) => core<{ id: string }>('POST', 'node', { idToken, kbToken, json });
  const den = await make({
    name: 'Red fox den',
    description: 'Where the foxes sleep',
    contents: [{ type: 'paragraph', children: [{ text: 'The quick brown fox jumps over the fence' }] }],
  });
  await make({ name: 'Fox sightings <script>x</script>', color: 'orange' });
  await make({ name: 'Kitchen notes', contents: [{ type: 'paragraph', children: [{ text: 'a fox ate the pie' }] }] });
  for (let i = 1; i <= 20; i++) await make({ name: `Paged entry ${i}`, description: `paged sample number ${i}` });
  return { email, mindId: mind.id, denId: den.id };
}

async function openMind(email: string, mindId: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
  await page.goto(`${server.url}/${mindId}/library`);
  await page.getByPlaceholder('Search', { exact: true }).waitFor({ timeout: 20_000 });
}

describe('header search', () => {
  it('Ctrl+K, typing, Down and Enter open the first suggestion', async () => {
    const { email, mindId, denId } = await seededMind();
    await openMind(email, mindId);
    await page.keyboard.press('Control+k');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Search');
    await page.keyboard.type('red fo');
    const first = page.getByRole('option', { name: 'Red fox den' });
    await first.waitFor({ timeout: 10_000 });
    await shoot('suggestions');
    await page.keyboard.press('ArrowDown');
    expect(await first.getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('Enter');
    await page.waitForURL((url) => url.pathname === `/${mindId}/library/${denId}`, { timeout: 10_000 });
    expect(await page.getByPlaceholder('Search', { exact: true }).inputValue()).toBe('');
  });

  it('shows the name with markup as text and says when nothing matches', async () => {
    const { email, mindId } = await seededMind();
    await openMind(email, mindId);
    await page.getByPlaceholder('Search', { exact: true }).fill('sightings');
    await page.getByRole('option', { name: 'Fox sightings <script>x</script>' }).waitFor({ timeout: 10_000 });
    expect(await page.locator('.suggestion-panel script').count()).toBe(0);
    await page.getByPlaceholder('Search', { exact: true }).fill('zebra');
    await page.getByText('No results for "zebra"').waitFor({ timeout: 10_000 });
    await shoot('no-suggestions');
  });
});

describe('results page', () => {
  it('opens on Enter, pages through the hits and opens a hit', async () => {
    const { email, mindId } = await seededMind();
    await openMind(email, mindId);
    await page.getByPlaceholder('Search', { exact: true }).fill('paged');
    await page.getByRole('button', { name: 'View all results' }).waitFor({ timeout: 10_000 });
    await page.keyboard.press('Enter');
    await page.waitForURL((url) => url.pathname === `/${mindId}/search/paged`, { timeout: 10_000 });
    await page.getByText('Search results for "paged"').waitFor();
    const rows = page.locator('.search-results__row');
    await expect.poll(() => rows.count(), { timeout: 10_000 }).toBe(15);
    await page.getByText('Showing 1 - 15 of 20').waitFor();
    expect((await page.locator('.search-results__snippet mark').first().textContent())?.toLowerCase()).toBe('paged');
    await shoot('results-page-1');

    await page.getByRole('button', { name: '2', exact: true }).click();
    await page.waitForURL((url) => url.search === '?page=2', { timeout: 10_000 });
    await expect.poll(() => rows.count(), { timeout: 10_000 }).toBe(5);
    await page.getByText('Showing 16 - 20 of 20').waitFor();
    await shoot('results-page-2');

    await rows.first().click();
    await page.waitForURL((url) => new RegExp(`^/${mindId}/library/.+`).test(url.pathname), { timeout: 10_000 });
  });

  it('carries a text with "/", "?" and "#" whole and shows the empty state', async () => {
    const { email, mindId } = await seededMind();
    await openMind(email, mindId);
    await page.getByPlaceholder('Search', { exact: true }).fill('a/b?c#d');
    await page.keyboard.press('Enter');
    await page.getByText('Search results for "a/b?c#d"').waitFor({ timeout: 10_000 });
    await page.getByText('No results for "a/b?c#d"').waitFor({ timeout: 10_000 });
    await shoot('results-empty');
    // A malformed escape in the address does not break the page.
    // (An escape of bytes that are not UTF-8 is kept as typed.)
    await page.goto(`${server.url}/${mindId}/search/100%25%20caf%C3%28`);
    await page.getByText('Search results for "100% caf%C3%28"').waitFor({ timeout: 20_000 });
  });
});
