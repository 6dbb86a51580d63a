// The library in chromium against the real server: the empty page, kind
// tabs, the area filter, sorting, renaming, pictures, bulk deletion, the map
// mode and what a viewer sees. Screenshots of each mode at 1440×900 and
// 800×600 go to CORVEXA_SCREENSHOT_DIR (default: a folder under the system's
// temporary directory) for a person to look at.
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  launchFreshBrowser,
  startServer,
  type FreshBrowser,
  type RunningServer,
  screenshotAtSizes,
  coreEnvelope,
  type CoreCall,
} from './harness';

const run = promisify(execFile);
const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-library-screenshots');
const PASSWORD = 'library test password';
const STEPS = ['initial_kb_creation', 'CORVEXA_AI_V2', 'GET_TO_KNOW_CORVEXA', 'SEE_CONNECTIONS', 'CREATE_NOTE'];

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
  await page.setViewportSize({ width: 1440, height: 900 });
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
});
afterEach(async () => {
  await browser?.close();
});

// ---- accounts and minds through the server's own API ----

interface Account {
  idToken: string;
  accessToken: string;
  refreshToken: string;
}

async function core<T>(method: string, route: string, init: CoreCall = {}): Promise<T> {
  return (await coreEnvelope<T>(server.url, method, route, init)).data;
}

let accounts = 0;
async function createAccount(steps = STEPS): Promise<Account> {
  accounts += 1;
  const email = `library${accounts}-${Date.now()}@example.com`;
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
  const tokens = await core<{ id_token: string; access_token: string; refresh_token: string }>('POST', 'auth/login', {
    json: { username: email, password: PASSWORD, application: 'vantrel' },
  });
  const account = { idToken: tokens.id_token, accessToken: tokens.access_token, refreshToken: tokens.refresh_token };
  for (const key of steps) await core('POST', `onboarding/steps/${key}/complete`, { idToken: account.idToken });
  return account;
}

interface Mind {
  id: string;
  kbToken: string;
  owner: Account;
}

async function createMind(owner: Account, name = 'Library test'): Promise<Mind> {
  const form = new FormData();
  form.set('name', name);
  const mind = await core<{ id: string }>('POST', 'knowledge-base', { idToken: owner.idToken, form });
  const token = await core<{ kb_token: string }>('GET', `knowledge-base/${mind.id}/token`, { idToken: owner.idToken });
  return { id: mind.id, kbToken: token.kb_token, owner };
}

async function createNode(mind: Mind, fields: Record<string, unknown>): Promise<string> {
  const node = await core<{ id: string }>('POST', 'node', {
    idToken: mind.owner.idToken,
    kbToken: mind.kbToken,
    json: { color: 'blue', icon: 'NoteDefault', ...fields },
  });
  return node.id;
}

async function createArea(mind: Mind, name: string, color = 'green'): Promise<string> {
  const area = await core<{ id: string }>('POST', 'areas', {
    idToken: mind.owner.idToken,
    kbToken: mind.kbToken,
    json: { name, color },
  });
  return area.id;
}

async function applyArea(mind: Mind, areaId: string, nodeId: string): Promise<void> {
  await core('POST', `areas/${areaId}/nodes/${nodeId}`, {
    idToken: mind.owner.idToken,
    kbToken: mind.kbToken,
    json: { data: { appliedFrom: 'vantrel' }, rejected: false, applied: true },
  });
}

async function sql(statements: string): Promise<void> {
  await run('sqlite3', ['-cmd', '.timeout 5000', path.join(server.dataDir, 'corvexa.db'), statements]);
}

/** Makes a note an image resource, as an upload would. */
async function makeImage(mind: Mind, nodeId: string): Promise<void> {
  const now = new Date().toISOString();
  await sql(
    `UPDATE nodes SET type='Resource' WHERE id='${nodeId}';` +
      `INSERT INTO resources (id, mind_id, node_id, url, type, created_by, created_at, updated_at) VALUES ('r-${nodeId}', '${mind.id}', '${nodeId}', '', 'Image', 'test', '${now}', '${now}');`,
  );
}

// ---- the page ----

const PERSIST_V1 = '{"version":1,"rehydrated":true}';
const PERSIST_V2 = '{"version":2,"rehydrated":true}';

function storedSession(account: Account): string {
  return JSON.stringify({
    idToken: JSON.stringify(account.idToken),
    accessToken: JSON.stringify(account.accessToken),
    refreshToken: JSON.stringify(account.refreshToken),
    refreshTokenObtained: String(Date.now()),
    loading: 'true',
    _persist: PERSIST_V1,
  });
}

/** Stored filters as the client persists them. */
function storedFilters(fields: { areaIds?: string[]; nodeTypes?: string[] }): string {
  return JSON.stringify({
    areaIds: JSON.stringify(fields.areaIds ?? []),
    labelIds: '[]',
    nodeTypes: JSON.stringify(fields.nodeTypes ?? []),
    nodeOverviewSort: JSON.stringify({ field: 'updatedAt', asc: false }),
    search: '""',
    showOnlyExclusiveAreaItems: 'false',
    _persist: PERSIST_V2,
  });
}

async function openLibrary(account: Account, mindId: string, extra: Record<string, string> = {}): Promise<void> {
  await page.addInitScript(
    (seed) => {
      if (sessionStorage.getItem('e2e:seeded')) return;
      sessionStorage.setItem('e2e:seeded', '1');
      for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, value);
    },
    { 'persist:session': storedSession(account), ...extra },
  );
  await page.goto(`${server.url}/${mindId}/library`);
  await page.waitForURL((url) => url.pathname === `/${mindId}/library`, { timeout: 15_000 });
  await page.locator('[data-screen="library-sidebar"]').waitFor({ timeout: 15_000 });
}

const cardNames = () => page.locator('.node-card .node-card__name').allTextContents();

async function chooseDisplay(label: 'List' | 'Grid' | 'Map'): Promise<void> {
  await page.getByTestId('display-dropdown').first().click();
  await page.getByRole('tab', { name: label }).click();
}

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, name, 300);
}

/** A mind of three notes and an image, with areas on the first note. */
async function fruitMind(owner: Account): Promise<{ mind: Mind; ids: Record<string, string> }> {
  const mind = await createMind(owner, 'Fruit');
  const ids: Record<string, string> = {};
  for (const name of ['Cherry tart', 'apple crumble', 'Banana bread']) {
    ids[name] = await createNode(mind, { name, description: `How to bake ${name.toLowerCase()}.` });
  }
  ids.photo = await createNode(mind, { name: 'Damson photo' });
  await makeImage(mind, ids.photo);
  const baking = await createArea(mind, 'Baking', 'pomegranate');
  const desserts = await createArea(mind, 'Desserts and puddings', 'purple');
  await applyArea(mind, baking, ids['Cherry tart']);
  await applyArea(mind, desserts, ids['Cherry tart']);
  ids.baking = baking;
  return { mind, ids };
}

describe('the library overview', () => {
  it('shows "No items" for a mind whose only items are unaccepted suggestions', async () => {
    const owner = await createAccount();
    const mind = await createMind(owner, 'Only suggestions');
    const id = await createNode(mind, { name: 'Suggested item' });
    await sql(`UPDATE nodes SET suggestion=1, applied=0 WHERE id='${id}';`);
    await openLibrary(owner, mind.id);
    await page.getByRole('heading', { name: 'No items' }).waitFor();
    await page.getByText('Mind is a place where you can store your notes and media about anything.').waitFor();
    const empty = page.getByTestId('library-empty');
    await empty.getByRole('button', { name: 'New item' }).waitFor();
    await shoot('empty-mind');
    await empty.getByRole('button', { name: 'New item' }).click();
    expect(new URL(page.url()).searchParams.get('new')).toBe('item');
    expect(pageErrors).toEqual([]);
  });

  it('offers two kind tabs for notes and images, and none for notes alone, where a stored kind filter does nothing', async () => {
    const owner = await createAccount();
    const { mind } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    await page.getByTestId('node-grid').waitFor();
    expect(await page.getByTestId('library-kinds').getByRole('button').count()).toBe(2);
    await page.getByRole('button', { name: 'Images' }).click();
    await expect.poll(cardNames).toEqual(['Damson photo']);

    const notesOnly = await createMind(owner, 'Notes only');
    await createNode(notesOnly, { name: 'First' });
    await createNode(notesOnly, { name: 'Second' });
    await browser.close();
    browser = await launchFreshBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await openLibrary(owner, notesOnly.id, { 'persist:filters': storedFilters({ nodeTypes: ['images'] }) });
    await page.getByTestId('node-grid').waitFor();
    expect(await page.getByTestId('library-kinds').count()).toBe(0);
    await expect.poll(cardNames).toEqual(['Second', 'First']);
  });

  it('filters nothing with an area filter that names only a deleted area', async () => {
    const owner = await createAccount();
    const { mind } = await fruitMind(owner);
    await openLibrary(owner, mind.id, { 'persist:filters': storedFilters({ areaIds: ['deleted-area'] }) });
    await page.getByTestId('node-grid').waitFor();
    await expect.poll(async () => (await cardNames()).length).toBe(4);
  });

  it('sorts names descending when "Name" is chosen while sorting by date, and ascending when chosen again', async () => {
    const owner = await createAccount();
    const { mind } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    await page.getByTestId('node-grid').waitFor();
    await expect.poll(() => page.getByTestId('sort-title').textContent()).toBe('By date updated');
    await shoot('grid');
    const chooseName = async () => {
      await page.getByTestId('display-dropdown').click();
      await page.getByRole('menuitem', { name: 'Name' }).click();
    };
    await chooseName();
    await expect.poll(cardNames).toEqual(['Damson photo', 'Cherry tart', 'Banana bread', 'apple crumble']);
    expect(await page.getByTestId('sort-title').textContent()).toBe('By name');
    await chooseName();
    await expect.poll(cardNames).toEqual(['apple crumble', 'Banana bread', 'Cherry tart', 'Damson photo']);
    // The title flips the direction too.
    await page.getByTestId('sort-title').click();
    await expect.poll(cardNames).toEqual(['Damson photo', 'Cherry tart', 'Banana bread', 'apple crumble']);
  });

  it('commits the search 500 ms after typing, focuses it with Ctrl+F, and filters the area tags and items', async () => {
    const owner = await createAccount();
    const { mind } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    await page.getByTestId('node-grid').waitFor();
    await page.keyboard.press('Control+f');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('library-search');
    await page.keyboard.type('bread');
    // Not yet committed.
    expect((await cardNames()).length).toBe(4);
    await expect.poll(cardNames, { timeout: 3000 }).toEqual(['Banana bread']);
    await expect.poll(() => page.locator('.library-row').count()).toBe(1);
    await shoot('search');
    await page.getByRole('button', { name: 'Clear search' }).click();
    await expect.poll(async () => (await cardNames()).length).toBe(4);
    // An area tag in the sidebar filters by area; "Clear filter" empties it.
    await page.getByTestId('library-areas').getByRole('button', { name: 'Baking' }).click();
    await expect.poll(cardNames).toEqual(['Cherry tart']);
    await page.getByRole('button', { name: 'Clear filter' }).click();
    await expect.poll(async () => (await cardNames()).length).toBe(4);
  });

  it('ignores a one-character rename with Enter and saves when the field is left', async () => {
    const owner = await createAccount();
    const { mind, ids } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    const card = page.locator(`.node-card[data-node-id="${ids['Banana bread']}"]`);
    await card.hover();
    await card.getByTestId('card-menu').click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = card.getByTestId('rename-field');
    await field.fill('B');
    await field.press('Enter');
    expect(await field.isVisible()).toBe(true);
    await field.fill('Banana loaf');
    await page.locator('.library-overview__title').click({ position: { x: 500, y: 5 } });
    await expect.poll(() => card.locator('.node-card__name').textContent()).toBe('Banana loaf');
    const stored = await core<{ name: string }>('GET', `node/${ids['Banana bread']}`, {
      idToken: owner.idToken,
      kbToken: mind.kbToken,
    });
    expect(stored.name).toBe('Banana loaf');
  });

  it('refuses a picture that is not JPEG or PNG and changes nothing', async () => {
    const owner = await createAccount();
    const { mind, ids } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    const card = page.locator(`.node-card[data-node-id="${ids['Banana bread']}"]`);
    await card.hover();
    await card
      .getByTestId('picture-input')
      .setInputFiles({ name: 'anim.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await page.getByText('Unsupported file type: choose a JPEG or PNG picture').waitFor();
    expect(await card.locator('img.library-thumbnail--picture').count()).toBe(0);
  });
});

describe('onboarding on the overview', () => {
  it('heads the page with its banner and shows the display popover until they are closed', async () => {
    const owner = await createAccount(['initial_kb_creation', 'CORVEXA_AI_V2']);
    const { mind } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    await page.getByTestId('get-to-know-banner').waitFor();
    await page.getByRole('dialog', { name: 'See Connections' }).waitFor();
    // CREATE_NOTE is pending: the dashed card closes the grid.
    await page.getByRole('button', { name: 'Create your first item' }).waitFor();
    await shoot('onboarding');
    await page.getByTestId('get-to-know-banner').getByRole('button', { name: 'Close' }).click();
    await page.getByRole('button', { name: 'Got It' }).click();
    await expect.poll(() => page.getByTestId('get-to-know-banner').count()).toBe(0);
    const steps = await core<{ key: string; isCompleted: boolean }[]>('GET', 'onboarding/steps', {
      idToken: owner.idToken,
    });
    const done = Object.fromEntries(steps.map((s) => [s.key, s.isCompleted]));
    expect(done.GET_TO_KNOW_CORVEXA).toBe(true);
    expect(done.SEE_CONNECTIONS).toBe(true);
  });
});

describe('the table', () => {
  it('deletes two selected rows after "Delete 2 items?" with two requests', async () => {
    const owner = await createAccount();
    const { mind, ids } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    await chooseDisplay('List');
    await page.getByTestId('node-table').waitFor();
    const deletions: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'DELETE') deletions.push(new URL(r.url()).pathname);
    });
    for (const name of ['apple crumble', 'Banana bread']) {
      const row = page.locator(`.node-table__row[data-node-id="${ids[name]}"]`);
      await row.hover();
      await row.getByRole('checkbox').click();
    }
    await page.getByTestId('selection-bar').getByText('2 selected').waitFor();
    expect(await page.getByRole('checkbox', { name: 'Select all' }).getAttribute('aria-checked')).toBe('mixed');
    await shoot('list-selected');
    await page.getByTestId('selection-bar').getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('heading', { name: 'Delete 2 items?' }).waitFor();
    await page.getByText('You area going to delete 2 items').waitFor();
    await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => page.locator('.node-table__row').count()).toBe(2);
    expect(deletions.sort()).toEqual(
      [`/core/node/${ids['Banana bread']}`, `/core/node/${ids['apple crumble']}`].sort(),
    );
    expect(await page.getByTestId('selection-bar').count()).toBe(0);
  });
});

describe('the map display', () => {
  it('opens the first item on the map, and with an empty filtered list stays on the overview with nothing drawn', async () => {
    const owner = await createAccount();
    const { mind, ids } = await fruitMind(owner);
    await openLibrary(owner, mind.id);
    await chooseDisplay('Map');
    await page.waitForURL((url) => url.pathname.startsWith(`/${mind.id}/library/`));
    await page.locator('[data-testid="library-map"] svg g.vertex').first().waitFor();
    await page.waitForTimeout(1200);
    await shoot('map');
    expect(Object.values(ids)).toContain(new URL(page.url()).pathname.split('/').pop());

    await page.getByTestId('library-search').fill('nothing matches this');
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library`, { timeout: 5000 });
    expect(await page.locator('svg g.vertex').count()).toBe(0);
    expect(await page.locator('.node-card').count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});

describe('a viewer', () => {
  it('sees no menus, no checkboxes and no "New item"', async () => {
    const owner = await createAccount();
    const { mind } = await fruitMind(owner);
    // Shared at "Can view", as a joined invitation leaves it.
    const viewer = await createAccount();
    const me = await core<{ id: string }>('GET', 'user', { idToken: viewer.idToken });
    const now = new Date().toISOString();
    await sql(
      `INSERT INTO collaborations (id, mind_id, invitation_email, invitation_email_key, user_id, can_view, can_modify, can_remove, can_expand, invited_by, created_at, updated_at, joined_at) ` +
        `VALUES ('c-${me.id}', '${mind.id}', 'viewer@example.com', 'viewer@example.com', '${me.id}', 1, 0, 0, 0, 'owner', '${now}', '${now}', '${now}');`,
    );
    await openLibrary(viewer, mind.id);
    await page.getByTestId('node-grid').waitFor();
    await expect.poll(async () => (await cardNames()).length).toBe(4);
    expect(await page.getByTestId('card-menu').count()).toBe(0);
    expect(await page.locator('.node-card__thumbnail-button').count()).toBe(0);
    await page.getByTestId('library-search').fill('zzz');
    await page.getByText('No results match your current filters.').first().waitFor();
    // Nothing of the library's own offers to create.
    const library = page.locator('.library');
    expect(await library.getByRole('button', { name: 'New item' }).count()).toBe(0);
    expect(await library.getByRole('button', { name: 'Create item' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Clear search' }).click();
    await chooseDisplay('List');
    await page.getByTestId('node-table').waitFor();
    expect(await page.getByRole('checkbox').count()).toBe(0);
    await shoot('viewer-list');
  });
});
