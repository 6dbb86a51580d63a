// The assistant page in chromium against the real server: asking a question
// of a mind, the answer with its related item cards, liking it, and after a
// reload the conversation listed with its rating kept; the list's search.
// Screenshots at 1440×900 and 800×600 go to CORVEXA_SCREENSHOT_DIR (default:
// a folder under the system's temporary directory) for a person to look at.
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

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-quillarion-screenshots');
const PASSWORD = 'assistant test password';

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
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.setViewportSize(SCREEN_SIZES[0]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && page) {
    const name = task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 60);
    await page.screenshot({ path: path.join(screenshots, `quillarion-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `quillarion-${name}`, 300);
}

async function core<T>(method: string, route: string, init: CoreCall = {}): Promise<T> {
  return (await coreEnvelope<T>(server.url, method, route, init)).data;
}

const paragraph = (text: string) => [{ type: 'paragraph', children: [{ text }] }];

/** A new account with a mind of a few notes about a garden and a journey. */
async function seededMind(): Promise<{ email: string; mindId: string }> {
  accounts += 1;
  const email = `assistant${accounts}-${Date.now()}@example.com`;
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
  await core('POST', 'onboarding/steps/CORVEXA_AI_V2/complete', { idToken, json: {} });
  const form = new FormData();
  form.append('name', 'Home');
  form.append('public', 'false');
  const mind = await core<{ id: string }>('POST', 'knowledge-base', { idToken, form });
  const { kb_token: kbToken } = await core<{ kb_token: string }>('GET', `knowledge-base/${mind.id}/token`, {
    idToken,
  });
  const make = (json: unknown) => core<{ id: string }>('POST', 'node', { idToken, kbToken, json });
  await make({
    name: 'Garden plan',
    contents: paragraph('We plant tomatoes in March. In April we plant beans and peppers.'),
  });
  await make({
    name: 'Tomato varieties',
    contents: paragraph('Cherry tomatoes ripen first, beefsteak tomatoes last.'),
  });
  await make({ name: 'Travel diary', contents: paragraph('In April we travel to Lisbon by train.') });
  return { email, mindId: mind.id };
}

async function openAssistant(email: string, mindId: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
  await page.goto(`${server.url}/${mindId}/quillarion`);
  await page.getByTestId('quillarion-intro').waitFor({ timeout: 20_000 });
}

describe('assistant page', () => {
  it('answers with related items, keeps a like over a reload and finds the conversation', async () => {
    const { email, mindId } = await seededMind();
    await openAssistant(email, mindId);
    await page.getByText('Start your first conversation with Quillarion.').waitFor();
    await shoot('empty');

    const input = page.getByTestId('quillarion-input');
    // An empty question is not sent.
    await input.press('Enter');
    expect(page.url()).toBe(`${server.url}/${mindId}/quillarion`);

    await input.fill('When do we plant tomatoes?');
    await input.press('Enter');
    await page.waitForURL((url) => new RegExp(`^/${mindId}/quillarion/.+`).test(url.pathname), { timeout: 20_000 });
    const answer = page.getByTestId('quillarion-answer');
    await answer.waitFor({ timeout: 20_000 });
    expect(await answer.textContent()).toContain('From “Garden plan”: “We plant tomatoes in March.”');
    const cards = page.getByTestId('quillarion-related').getByTestId('chat-item-card');
    await expect.poll(() => cards.count(), { timeout: 10_000 }).toBe(2);
    expect(await page.getByRole('button', { name: 'Forward' }).isEnabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Back' }).isDisabled()).toBe(true);
    await page.getByTestId('quillarion-row').first().waitFor();
    expect(await page.getByTestId('quillarion-row').first().textContent()).toContain('When do we plant tomatoes?');
    await shoot('answer');

    await page.getByRole('button', { name: 'Like', exact: true }).click();
    await expect
      .poll(() => page.getByRole('button', { name: 'Like', exact: true }).getAttribute('aria-pressed'))
      .toBe('true');

    // A related card opens the item on the right.
    await cards.first().click();
    await page.getByTestId('item-content-sidebar').waitFor({ timeout: 10_000 });
    await shoot('item-pane');

    await page.reload();
    await answer.waitFor({ timeout: 20_000 });
    const rows = page.getByTestId('quillarion-row');
    await expect.poll(() => rows.count(), { timeout: 10_000 }).toBe(1);
    expect(await rows.first().textContent()).toContain('1 messages');
    await expect
      .poll(() => page.getByRole('button', { name: 'Like', exact: true }).getAttribute('aria-pressed'), {
        timeout: 10_000,
      })
      .toBe('true');
    expect(await page.getByRole('button', { name: 'Dislike', exact: true }).getAttribute('aria-pressed')).toBe('false');

    // The list's search ignores case; a miss says so.
    const search = page.getByPlaceholder('Search chat history');
    await search.fill('TOMATOES');
    await expect.poll(() => rows.count()).toBe(1);
    await search.fill('lisbon');
    await page.getByText('Could not find conversation').waitFor();
    await search.fill('');

    // A follow-up in the same conversation.
    await page.getByTestId('quillarion-input').fill('and in April?');
    await page.getByTestId('quillarion-input').press('Enter');
    await expect.poll(() => answer.count(), { timeout: 20_000 }).toBe(2);
    expect(await answer.nth(1).textContent()).toContain('In April we plant beans and peppers.');
    await expect.poll(() => rows.first().textContent(), { timeout: 10_000 }).toContain('2 messages');
  });

  it('goes back to the empty page for a conversation it cannot load', async () => {
    const { email, mindId } = await seededMind();
    await openAssistant(email, mindId);
    await page.goto(`${server.url}/${mindId}/quillarion/not-a-conversation`);
    await page.waitForURL((url) => url.pathname === `/${mindId}/quillarion`, { timeout: 20_000 });
    await page.getByTestId('quillarion-intro').waitFor({ timeout: 10_000 });
  });
});
