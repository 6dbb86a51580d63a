// The exchange with the browser extension in chromium against the real
// server, with a test peer playing the extension: the key handshake on the
// sign-in screen (after the user's confirmation), the encrypted tokens and
// mind, the two saving screens with their areas, the move to another mind,
// a weak key refused, and markup in a selection kept as text. Screenshots of
// each new screen at both sizes go to CORVEXA_SCREENSHOT_DIR.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { extensionPeer, type ExtensionPeer } from './extensionPeer';
import { launchFreshBrowser, screenshotAtSizes, startServer, type FreshBrowser, type RunningServer } from './harness';
import { seedClient, type SeedAccount, type SeedClient } from './mindSeed';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-extension-screenshots');
const PASSWORD = 'explorer test password';
const DONE_STEPS = ['initial_kb_creation', 'CORVEXA_AI_V2'];
// A 2×2 PNG.
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFElEQVR4nGP4z8DAwAAi/v//zwAAHfAE/EgTX4EAAAAASUVORK5CYII=';

let server: RunningServer;
let client: SeedClient;
let browser: FreshBrowser;
let page: Page;

beforeAll(async () => {
  mkdirSync(screenshots, { recursive: true });
  server = await startServer();
  client = seedClient(server);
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

interface Item {
  id: string;
  name: string;
  contents?: unknown[];
  areaMappings?: { areaId: string }[];
}

async function itemsOf(account: SeedAccount, mind: { id: string; kbToken: string }): Promise<Item[]> {
  const compact = await client.api<{ data: { nodes: Item[] } }>('GET', `/core/knowledge-base/${mind.id}/compact`, {
    idToken: account.idToken,
    kbToken: mind.kbToken,
  });
  return compact.data.nodes;
}

async function newOwner(): Promise<{
  account: SeedAccount;
  first: { id: string; kbToken: string };
  second: { id: string; kbToken: string };
  areaId: string;
}> {
  const account = await client.createAccount('extension');
  await client.completeSteps(account, DONE_STEPS);
  const first = await client.createMind(account, 'Reading list');
  const second = await client.createMind(account, 'Archive');
  const area = await client.api<{ data: { id: string } }>('POST', '/core/areas', {
    idToken: account.idToken,
    kbToken: first.kbToken,
    body: { name: 'Articles', color: 'blue' },
  });
  return { account, first, second, areaId: area.data.id };
}

async function signInThrough(address: string, account: SeedAccount): Promise<void> {
  await page.goto(address);
  await page.getByPlaceholder('Username', { exact: true }).fill(account.email);
  await page.getByPlaceholder('Password', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
}

/** Signs in through the extension's link, confirming the key, and waits for the confirmation screen. */
async function connect(peer: ExtensionPeer, account: SeedAccount, shots = false): Promise<void> {
  await peer.listen(page);
  await signInThrough(peer.signInLink(server.url), account);
  const dialog = page.getByTestId('connect-extension');
  await dialog.getByText('Connect the browser extension?').waitFor();
  if (shots) await screenshotAtSizes(page, screenshots, 'extension-connect', 300);
  await dialog.getByRole('button', { name: 'Connect', exact: true }).click();
  await page.waitForURL('**/auth/extension-success');
  await page.getByText('You are logged in').waitFor();
}

async function decryptedEvents(peer: ExtensionPeer, type: string): Promise<unknown[]> {
  const events = await peer.events(page);
  return events.filter((event) => event.type === type).map((event) => peer.decrypt(event.payload));
}

describe('the key handshake', () => {
  it('asks first, then hands the extension the session and the mind, encrypted for its key', async () => {
    const { account, first } = await newOwner();
    const peer = extensionPeer();
    await connect(peer, account, true);

    await expect.poll(async () => (await decryptedEvents(peer, 'IO_LOGIN')).length).toBeGreaterThan(0);
    const [tokens] = (await decryptedEvents(peer, 'IO_LOGIN')) as {
      id_token: string;
      access_token: string;
      refresh_token: string;
    }[];
    expect(tokens.refresh_token).toBeTruthy();
    expect(tokens.access_token).toBeTruthy();
    // The tokens are the user's own: the server knows them.
    const me = await client.api<{ data: { email: string } }>('GET', '/core/user', { idToken: tokens.id_token });
    expect(me.data.email).toBe(account.email);

    await expect.poll(async () => decryptedEvents(peer, 'IO_OPEN_KB')).toContain(first.id);
    expect(await page.evaluate(() => localStorage.getItem('corvexaext'))).toBe(peer.pub);
    const steps = await client.api<{ data: { key: string; isCompleted: boolean }[] }>('GET', '/core/onboarding/steps', {
      idToken: account.idToken,
    });
    expect(steps.data.find((step) => step.key === 'INSTALL_IO')?.isCompleted).toBe(true);
    await screenshotAtSizes(page, screenshots, 'extension-success', 300);
  });

  it('refuses a weak key (1024 bits, e = 3): nothing is stored or sent', async () => {
    const { account } = await newOwner();
    const forged = extensionPeer(1024, 3);
    await forged.listen(page);
    await signInThrough(forged.signInLink(server.url), account);
    await page.getByText('Something went wrong. Please try again later').waitFor();
    await page.waitForURL(/\/library$/);
    expect(await page.getByTestId('connect-extension').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('corvexaext'))).toBeNull();
    expect((await forged.events(page)).filter((event) => event.type === 'IO_LOGIN')).toEqual([]);
  });

  it('sends nothing when the user declines', async () => {
    const { account } = await newOwner();
    const peer = extensionPeer();
    await peer.listen(page);
    await signInThrough(peer.signInLink(server.url), account);
    await page.getByTestId('connect-extension').getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.waitForURL(/\/library$/);
    expect(await page.evaluate(() => localStorage.getItem('corvexaext'))).toBeNull();
    expect((await peer.events(page)).filter((event) => event.type === 'IO_LOGIN')).toEqual([]);
  });
});

describe('the saving screens', () => {
  it('saves a selection as a note, markup as text, then files it and moves it to another mind', async () => {
    const { account, first, second, areaId } = await newOwner();
    const peer = extensionPeer();
    await connect(peer, account);

    await page.goto(`${server.url}/handle-io-context-menu`);
    await page.getByText('Loading data').waitFor();
    await screenshotAtSizes(page, screenshots, 'extension-selection-progress', 200);
    await peer.sendSelection(page, {
      title: 'Quoted <b>page</b>',
      url: 'https://example.com/article',
      metaData: {
        contents: [
          {
            type: 'paragraph',
            children: [{ text: '<img src="x" onerror="window.__injected = true">Selected words' }],
          },
        ],
      },
    });
    await page.getByRole('heading', { name: 'Saved to your mind' }).waitFor({ timeout: 20_000 });
    expect(await page.evaluate(() => (window as { __injected?: boolean }).__injected)).toBeUndefined();
    expect(await page.locator('.saving-screen img[src="x"]').count()).toBe(0);
    expect(await page.getByRole('textbox', { name: 'Name' }).inputValue()).toBe('Quoted <b>page</b>');

    const saved = (await itemsOf(account, first)).filter((item) => item.name === 'Quoted <b>page</b>');
    expect(saved).toHaveLength(1);
    const full = await client.api<{ data: Item }>('GET', `/core/node/${saved[0].id}`, {
      idToken: account.idToken,
      kbToken: first.kbToken,
    });
    expect(JSON.stringify(full.data.contents)).toContain('<img src=\\"x\\" onerror=');
    const steps = await client.api<{ data: { key: string; isCompleted: boolean }[] }>('GET', '/core/onboarding/steps', {
      idToken: account.idToken,
    });
    expect(steps.data.find((step) => step.key === 'SAVE_VIA_IO')?.isCompleted).toBe(true);
    await screenshotAtSizes(page, screenshots, 'extension-selection-saved', 300);

    // The form files the note in an area.
    await page.getByRole('checkbox', { name: 'Articles' }).check();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expect
      .poll(async () => (await itemsOf(account, first)).find((item) => item.id === saved[0].id)?.areaMappings?.length)
      .toBe(1);
    expect((await itemsOf(account, first)).find((item) => item.id === saved[0].id)?.areaMappings?.[0].areaId).toBe(
      areaId,
    );

    // Choosing the other mind moves it there: one copy in all.
    await page.getByRole('heading', { name: 'Saved to your mind' }).waitFor();
    await page.getByRole('combobox', { name: 'Mind' }).selectOption(second.id);
    await expect
      .poll(async () => (await itemsOf(account, second)).map((item) => item.name))
      .toEqual(['Quoted <b>page</b>']);
    await expect
      .poll(async () => (await itemsOf(account, first)).filter((item) => item.name === 'Quoted <b>page</b>').length)
      .toBe(0);
    await page.getByRole('heading', { name: 'Saved to your mind' }).waitFor();
    expect(await page.getByRole('combobox', { name: 'Mind' }).inputValue()).toBe(second.id);
  });

  it('saves a picture as a resource and tags it with areas', async () => {
    const { account, first } = await newOwner();
    const peer = extensionPeer();
    await connect(peer, account);

    await page.goto(`${server.url}/handle-io-new-resource`);
    await page.getByText('Loading data').waitFor();
    // Not Base64: ignored, the card stays.
    await peer.sendPicture(page, { title: 'Broken', imageBase64: 'not base64 !' });
    await peer.sendPicture(page, { title: 'A small picture', imageBase64: PNG_BASE64 });
    await page.getByRole('heading', { name: 'Saved to your mind' }).waitFor({ timeout: 20_000 });
    const items = await itemsOf(account, first);
    expect(items.map((item) => item.name)).toEqual(['A small picture']);

    await page.getByRole('textbox', { name: 'Search or create an area' }).fill('arti');
    await page.getByRole('button', { name: 'Articles', exact: true }).click();
    await page.locator('.saving-screen__tag', { hasText: 'Articles' }).waitFor();
    await page.getByRole('textbox', { name: 'Search or create an area' }).fill('Photos');
    await page.getByRole('button', { name: 'Create "Photos"' }).click();
    await page.locator('.saving-screen__tag', { hasText: 'Photos' }).waitFor();
    await expect.poll(async () => (await itemsOf(account, first))[0].areaMappings?.length ?? 0).toBe(2);
    await screenshotAtSizes(page, screenshots, 'extension-picture-saved', 300);
  });
});
