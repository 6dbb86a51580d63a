// The guided set-up in chromium against the real server, as a new user:
// sign-up, the introduction, the conversation that names the purpose,
// picks areas and starter notes, takes a pasted link and names the mind,
// then "Continue" into the library of that mind. Screenshots of each step
// at 1440×900 and 800×600 go to CORVEXA_SCREENSHOT_DIR (default: a folder
// under the system's temporary directory) for a person to look at.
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
} from './harness';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-onboarding-screenshots');
// The assistant answers in steps; each waits at most this long.
const STEP_TIMEOUT = 20_000;

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;
let pageErrors: string[];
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
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
});

afterEach(async ({ task }) => {
  // A failed step leaves a picture of where it stood.
  if (task.result?.state === 'fail' && page) {
    const name = task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 60);
    await page.screenshot({ path: path.join(screenshots, `onboarding-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

/** The page as it is now, at each size, then back to the first size. */
function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `onboarding-${name}`);
}

async function waitForPath(pathname: string | RegExp, timeout = 15_000): Promise<void> {
  await page.waitForURL(
    (url) => (typeof pathname === 'string' ? url.pathname === pathname : pathname.test(url.pathname)),
    { timeout },
  );
}

/** Signs up a new password account through the sign-in screen; the start sends it to the set-up. */
async function signUpNewUser(): Promise<string> {
  accounts += 1;
  const email = `onboarding${accounts}-${Date.now()}@example.com`;
  await page.goto(`${server.url}/auth`);
  await page.getByRole('button', { name: 'Sign up', exact: true }).click();
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill('onboarding test password');
  await page.getByRole('button', { name: 'Join Corvexa' }).click();
  await waitForPath('/quillarion-onboarding');
  return email;
}

async function idToken(): Promise<string> {
  const item = await page.evaluate(() => localStorage.getItem('persist:session'));
  return JSON.parse(JSON.parse(item ?? '{}').idToken ?? 'null') as string;
}

async function api<T>(address: string, token: string, method = 'GET', body?: FormData, kbToken?: string): Promise<T> {
  const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
  if (kbToken) headers['X-Zelph-KB-Token'] = kbToken;
  const response = await fetch(`${server.url}${address}`, { method, headers, body });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${address}: ${response.status} ${text}`);
  return JSON.parse(text) as T;
}

/** Pastes `text` into the chat input as the clipboard would. */
async function pasteIntoChat(text: string): Promise<void> {
  await page.getByPlaceholder('Talk it out...').evaluate((field, pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

const lastAssistant = () => page.locator('[data-testid="chat-message"][data-role="assistant"]').last();

/** Waits until the assistant has finished its answer: the input is usable again. */
async function waitForAnswer(): Promise<void> {
  await page.waitForFunction(
    () => {
      const field = document.querySelector<HTMLTextAreaElement>('.chat-input__field');
      return field !== null && !field.disabled && document.querySelector('.chat-shimmer') === null;
    },
    undefined,
    { timeout: STEP_TIMEOUT },
  );
}

describe('the set-up page', () => {
  it('greets a new user with the introduction, is reached from "/onboarding", and lets them sign out', async () => {
    await signUpNewUser();
    await page.getByText('Quillarion 0.2').waitFor();
    await page.getByRole('heading', { name: /Meet Quillarion,\s*your partner in thought/ }).waitFor();
    await page
      .getByText(
        "Whether you're learning, building, or researching, Quillarion helps you make sense of what you know and discover what you didn't.",
      )
      .waitFor();
    await page
      .getByText(
        'And now, Quillarion will help you set up your Digital Mind - just chat with him and follow his hints.',
      )
      .waitFor();
    const logo = page.getByRole('img', { name: 'Corvexa' });
    expect(await logo.evaluate((image) => (image as HTMLImageElement).getBoundingClientRect().width)).toBe(80);
    await shoot('1-intro');

    // The mind switcher's "create" address leads on to the set-up.
    await page.goto(`${server.url}/onboarding`);
    await waitForPath('/quillarion-onboarding');
    await page.getByRole('button', { name: 'Start chatting' }).waitFor();

    await page.getByRole('button', { name: 'Sign out' }).click();
    await waitForPath('/auth');
    await page.getByPlaceholder('Username').waitFor();
    const session = await page.evaluate(() => localStorage.getItem('persist:session'));
    expect(JSON.parse(session ?? '{}').idToken).toBeUndefined();
    expect(pageErrors).toEqual([]);
  });

  it('shows the success screen with a way into the mind', async () => {
    // A user who has been through the set-up: the start lets them stay.
    await signUpNewUser();
    const token = await idToken();
    for (const key of ['CORVEXA_AI_V2', 'initial_kb_creation']) {
      await api(`/core/onboarding/steps/${key}/complete`, token, 'POST');
    }
    const form = new FormData();
    form.set('name', 'Set-up test mind');
    form.set('description', 'made by the onboarding test');
    const mind = await api<{ data: { id: string } }>('/core/knowledge-base', token, 'POST', form);

    await page.goto(`${server.url}/quillarion-onboarding/success`);
    await page.getByRole('heading', { name: 'Your Mind is set! Time to explore it.' }).waitFor();
    await shoot('9-success');
    await page.getByRole('button', { name: 'Continue' }).click();
    await waitForPath(`/${mind.data.id}/library`);
    expect(pageErrors).toEqual([]);
  });
});

describe('the whole set-up', () => {
  it('fills and names the first mind through the conversation, then opens its library', async () => {
    await signUpNewUser();
    await page.getByRole('button', { name: 'Start chatting' }).click();
    await page.getByRole('heading', { name: 'Setting up your Mind' }).waitFor({ timeout: STEP_TIMEOUT });

    // 1. The purpose: a single choice, sent at once with its value.
    await lastAssistant().getByText('What will you mainly use this Mind for?').waitFor({ timeout: STEP_TIMEOUT });
    await page.getByText('Tap on the name to select it.').waitFor();
    await waitForAnswer();
    // The hidden "start" is not shown as a user message.
    expect(await page.locator('[data-testid="chat-message"][data-role="user"]').count()).toBe(0);
    await shoot('2-purpose');
    await lastAssistant().getByRole('button', { name: 'Studies', exact: true }).click();
    await page.locator('[data-role="user"]').getByText('Studies and courses').waitFor();

    // 2. Areas: pick two suggestions and add them.
    await lastAssistant().getByText('Tap on the suggestion to add it to your Mind.').waitFor({ timeout: STEP_TIMEOUT });
    await waitForAnswer();
    const areaTags = lastAssistant().locator('[data-testid="chat-group-area_suggestion"] .chat-tag__pick');
    expect(await areaTags.count()).toBeGreaterThanOrEqual(4);
    const pickedAreas = [(await areaTags.nth(0).textContent())!.trim(), (await areaTags.nth(1).textContent())!.trim()];
    await areaTags.nth(0).click();
    await areaTags.nth(1).click();
    await shoot('3-areas-picked');
    await page.getByRole('button', { name: 'Add to Mind' }).click();
    await page
      .locator('[data-role="user"]')
      .getByText(`I've added 2 areas to my knowledge base: ${pickedAreas.join(', ')}.`)
      .waitFor({ timeout: STEP_TIMEOUT });

    // 3. Starter notes: pick the first card and add it.
    const cards = lastAssistant().locator('[data-testid="chat-group-items"] [data-testid="chat-item-card"]');
    await cards.first().waitFor({ timeout: STEP_TIMEOUT });
    await waitForAnswer();
    const noteName = (await cards.first().locator('.chat-item-card__name').textContent())!.trim();
    await cards.first().click();
    await cards.first().getByTestId('chat-item-card-check').waitFor();
    await shoot('4-notes-picked');
    await page.getByRole('button', { name: 'Add to Mind' }).click();
    await page
      .locator('[data-role="user"]')
      .getByText("I've added 1 nodes to my knowledge base.")
      .waitFor({ timeout: STEP_TIMEOUT });
    await lastAssistant().getByText('what should we call your Mind?').waitFor({ timeout: STEP_TIMEOUT });
    await waitForAnswer();

    // 4. A pasted web address becomes a link item, shown on both sides.
    const link = 'https://example.com/medieval-history';
    await pasteIntoChat(link);
    expect(await page.getByPlaceholder('Talk it out...').inputValue()).toBe('');
    await page.getByText("I've saved this node to your knowledge base.").waitFor({ timeout: STEP_TIMEOUT });
    await page.locator('[data-role="user"] [data-testid="chat-item-card"]').first().waitFor();
    await page
      .locator('[data-role="user"]')
      .getByText("I've added 1 node to my knowledge base.")
      .waitFor({ timeout: STEP_TIMEOUT });
    await waitForAnswer();
    await shoot('5-link-saved');

    // 5. The name: the last turn; "Continue" follows and the input goes.
    const field = page.getByPlaceholder('Talk it out...');
    await field.fill('History Mind');
    await field.press('Enter');
    const continueButton = page.getByRole('button', { name: 'Continue' });
    await continueButton.waitFor({ timeout: STEP_TIMEOUT });
    expect(await page.getByPlaceholder('Talk it out...').count()).toBe(0);
    await shoot('6-named');

    await continueButton.click();
    await waitForPath(/^\/[^/]+\/library$/, STEP_TIMEOUT);
    const mindId = new URL(page.url()).pathname.split('/')[1];

    // What the conversation made is in the mind on the server.
    const token = await idToken();
    const { data: kb } = await api<{ data: { kb_token: string } }>(`/core/knowledge-base/${mindId}/token`, token);
    const compact = await api<{
      data: {
        name: string;
        areas: { name: string; applied: boolean }[];
        nodes: { name: string; applied?: boolean; resource?: { url?: string } }[];
      };
    }>(`/core/knowledge-base/${mindId}/compact`, token, 'GET', undefined, kb.kb_token);
    expect(compact.data.name).toBe('History Mind');
    const applied = compact.data.areas.filter((area) => area.applied).map((area) => area.name);
    expect(applied.sort()).toEqual([...pickedAreas].sort());
    expect(compact.data.nodes.some((node) => node.name === noteName && node.applied !== false)).toBe(true);
    expect(compact.data.nodes.some((node) => node.resource?.url === link)).toBe(true);
    await shoot('7-library');

    // Reloading goes straight into the mind, not back to the set-up.
    await page.goto(`${server.url}/`);
    await waitForPath(`/${mindId}/library`);
    expect(pageErrors).toEqual([]);
  });
});
