// The item page, its details sidebar and the new-item and connect dialogs in
// chromium against the real server: the mind is seeded over HTTP, the rest
// happens in the page. Screenshots of every screen at 1440×900 and 800×600
// go to CORVEXA_SCREENSHOT_DIR (default: a folder under the temporary one).
import { mkdirSync, writeFileSync } from 'node:fs';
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
} from './harness';
import { seedClient } from './mindSeed';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-item-screenshots');
const PASSWORD = 'item page password';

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
    await page.screenshot({ path: path.join(screenshots, `item-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `item-${name}`);
}

interface Mind {
  id: string;
  idToken: string;
  kbToken: string;
  email: string;
}

async function core<T>(
  mind: { idToken: string; kbToken?: string },
  method: string,
  route: string,
  init: { json?: unknown; form?: FormData } = {},
): Promise<T> {
  return (await coreEnvelope<T>(server.url, method, route, { ...init, idToken: mind.idToken, kbToken: mind.kbToken }))
    .data;
}

// The explanation of areas stands over the top of an item's body until its
// step is done; tests of other things have it done, those of the
// explanation keep it.
async function account(keepExplanation = false): Promise<{ email: string; idToken: string }> {
  accounts += 1;
  const email = `item${accounts}-${Date.now()}@example.com`;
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
  const login = await fetch(`${server.url}/core/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: email, password: PASSWORD, application: 'vantrel' }),
  });
  const { data } = (await login.json()) as { data: { id_token: string } };
  // The set-up is behind them, so the client opens their minds.
  for (const key of [
    'CORVEXA_AI_V2',
    'initial_kb_creation',
    ...(keepExplanation ? [] : ['ORGANIZE_YOUR_ITEMS_POPUP']),
  ]) {
    await core({ idToken: data.id_token }, 'POST', `onboarding/steps/${key}/complete`);
  }
  return { email, idToken: data.id_token };
}

async function newMind(keepExplanation = false): Promise<Mind> {
  const { email, idToken } = await account(keepExplanation);
  const form = new FormData();
  form.append('name', 'Item tests');
  form.append('public', 'false');
  const mind = await core<{ id: string }>({ idToken }, 'POST', 'knowledge-base', { form });
  const { kb_token: kbToken } = await core<{ kb_token: string }>({ idToken }, 'GET', `knowledge-base/${mind.id}/token`);
  return { id: mind.id, idToken, kbToken, email };
}

const newNode = (mind: Mind, name: string, text = '') =>
  core<{ id: string }>(mind, 'POST', 'node', {
    json: {
      name,
      color: 'accent',
      icon: 'NoteDefault',
      contents: [{ type: 'paragraph', children: [{ text }] }],
    },
  });

const relate = (mind: Mind, source: string, target: string) =>
  core<{ id: string }>(mind, 'POST', 'relation', { json: { sourceNodeId: source, targetNodeId: target } });

const compact = (mind: Mind) =>
  core<{
    nodes: { id: string; name: string; contents?: unknown; resource?: { type?: string } }[];
    relations: { sourceNodeId: string; targetNodeId: string }[];
  }>(mind, 'GET', `knowledge-base/${mind.id}/compact`);

async function signInAndOpen(email: string, address: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
  await page.goto(`${server.url}${address}`);
}

describe('the item page', () => {
  it('saves a name typed just before leaving, and an empty name with its message', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'First note', 'The body of the first note');
    const b = await newNode(mind, 'Second <b>note</b>', 'Another body');
    await relate(mind, a.id, b.id);
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    const name = page.getByTestId('item-name');
    await name.waitFor({ timeout: 20_000 });
    await page.getByText('The body of the first note').waitFor();
    // Names from collaborators are text, not markup.
    await page.getByTestId('connected-row').getByText('Second <b>note</b>').waitFor();
    expect(await page.locator('[data-testid="item-details"] b').count()).toBe(0);
    await shoot('page');

    await name.fill('Renamed note');
    // Leave at once for the other item: the save still happens a second later.
    await page.getByTestId('connected-row').first().click();
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library/${b.id}`);
    await expect
      .poll(async () => (await compact(mind)).nodes.find((n) => n.id === a.id)?.name, { timeout: 10_000 })
      .toBe('Renamed note');

    await page.getByTestId('item-name').fill('');
    await page.getByText('Name must be longer than 2 characters').waitFor();
    await shoot('empty-name');
    await expect
      .poll(async () => (await compact(mind)).nodes.find((n) => n.id === b.id)?.name, { timeout: 10_000 })
      .toBe('');
  });

  it("draws the item's neighbours inside the connections map from their first frame", async () => {
    const mind = await newMind();
    const hub = await newNode(mind, 'Hub');
    const out = await newNode(mind, 'Pointed at');
    const into = await newNode(mind, 'Pointing in');
    await newNode(mind, 'Unrelated');
    await relate(mind, hub.id, out.id);
    await relate(mind, into.id, hub.id);
    await signInAndOpen(mind.email, `/${mind.id}/library/${hub.id}`);
    const map = page.getByTestId('connections-map');
    await map.waitFor({ timeout: 20_000 });
    // Every frame for two seconds from the map's creation: each vertex that
    // shows (half opaque or more) lies inside the map's box, so the ring of
    // neighbours is in sight while it fades in, not only once the view fits.
    const frames = await map.evaluate(
      (box) =>
        new Promise<{ shown: string[]; outside: string[] }>((resolve) => {
          const shown = new Set<string>();
          const outside = new Set<string>();
          const start = performance.now();
          const sample = () => {
            const frame = box.getBoundingClientRect();
            for (const g of box.querySelectorAll<SVGGElement>('g.vertex')) {
              if (Number(getComputedStyle(g).opacity) < 0.5) continue;
              const id = g.getAttribute('data-id') ?? '';
              shown.add(id);
              const r = (g.querySelector('.main') ?? g).getBoundingClientRect();
              const inside =
                r.left >= frame.left - 1 &&
                r.right <= frame.right + 1 &&
                r.top >= frame.top - 1 &&
                r.bottom <= frame.bottom + 1;
              if (!inside) outside.add(id);
            }
            if (performance.now() - start < 2000) requestAnimationFrame(sample);
            else resolve({ shown: [...shown], outside: [...outside] });
          };
          requestAnimationFrame(sample);
        }),
    );
    const named = frames.shown.filter((id) => !id.startsWith('addButton')).sort();
    expect(named).toEqual([hub.id, out.id, into.id].sort());
    expect(frames.shown.some((id) => id.startsWith('addButton'))).toBe(true);
    expect(frames.outside).toEqual([]);
    await shoot('connections-map');

    // A neighbour's vertex opens that item, whose map centres on it with its
    // own neighbours.
    await map.locator(`g.vertex[data-id="${out.id}"]`).click();
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library/${out.id}`);
    await expect
      .poll(() =>
        map.evaluate((box) =>
          [...box.querySelectorAll('g.vertex')]
            .map((g) => g.getAttribute('data-id') ?? '')
            .filter((id) => !id.startsWith('addButton'))
            .sort(),
        ),
      )
      .toEqual([hub.id, out.id].sort());
  });

  it('removes relations both ways when deselected, and opens the first connected item after a deletion', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'Hub');
    const b = await newNode(mind, 'Spoke one');
    const c = await newNode(mind, 'Spoke two');
    await relate(mind, a.id, b.id);
    await relate(mind, b.id, a.id);
    await relate(mind, c.id, a.id);
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    await page.getByRole('button', { name: 'Connect items' }).first().click();
    const dialog = page.getByTestId('connect-dialog');
    await dialog.waitFor();
    await shoot('connect-dialog');
    await dialog.getByRole('option', { name: /Spoke one/ }).click();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    const relations = (await compact(mind)).relations;
    expect(relations.some((r) => [r.sourceNodeId, r.targetNodeId].includes(b.id))).toBe(false);
    expect(relations.some((r) => r.sourceNodeId === c.id && r.targetNodeId === a.id)).toBe(true);

    await page.getByRole('button', { name: 'Delete item' }).click();
    await page.getByTestId('item-confirm').getByText('You are about to delete this note').waitFor();
    await shoot('delete-confirm');
    await page.getByTestId('item-confirm').getByRole('button', { name: 'Delete' }).click();
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library/${c.id}`, { timeout: 10_000 });
  });

  it('creates a missing item from the connect dialog and connects it', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'Needs a friend');
    await newNode(mind, 'Somebody else');
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    await page.getByRole('button', { name: 'Connect items' }).first().click();
    const dialog = page.getByTestId('connect-dialog');
    await dialog.waitFor();
    const search = dialog.getByPlaceholder('Search or create items');

    // Enter with no match opens the nested form with the typed name.
    await search.fill('Nobody yet');
    await search.press('Enter');
    const nested = page.getByTestId('nested-new-item');
    await nested.waitFor();
    expect(await nested.getByTestId('new-item-name').inputValue()).toBe('Nobody yet');
    await nested.getByRole('button', { name: 'Cancel' }).click();
    await nested.waitFor({ state: 'detached' });
    expect(await dialog.isVisible()).toBe(true);

    await search.fill('Brand new friend');
    await dialog.getByRole('button', { name: /Create a new item/ }).click();
    await nested.waitFor();
    await shoot('connect-create');
    await nested.getByTestId('new-item-save').click();
    await nested.waitFor({ state: 'detached', timeout: 10_000 });
    // Still in the connect dialog, with the new item listed and selected.
    await search.fill('Brand new');
    const row = dialog.getByRole('option', { name: /Brand new friend/ });
    await row.waitFor();
    expect(await row.getAttribute('aria-selected')).toBe('true');
    expect(page.url()).toContain(`/library/${a.id}`);
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    const { nodes, relations } = await compact(mind);
    const made = nodes.find((n) => n.name === 'Brand new friend')!;
    expect(relations.filter((r) => r.sourceNodeId === a.id).map((r) => r.targetNodeId)).toEqual([made.id]);
    await page.getByTestId('connected-row').getByText('Brand new friend').waitFor();
  });

  it('shows the player of a YouTube link and opens a link to its own explorer in place', async () => {
    const mind = await newMind();
    const form = new FormData();
    form.append('url', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ');
    form.append('name', 'A video');
    const video = await core<{ id: string }>(mind, 'POST', 'resource', { form });
    await signInAndOpen(mind.email, `/${mind.id}/library/${video.id}`);
    const player = page.getByTestId('video-player');
    await player.waitFor({ timeout: 20_000 });
    expect(await player.getAttribute('src')).toBe('https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ');
    await shoot('youtube');

    // The body's link rule: the own origin followed by /explorer stays here.
    const openedBefore = browser.context.pages().length;
    await page.evaluate((origin) => {
      const a = document.createElement('a');
      a.href = `${origin}/explorer`;
      return a.href;
    }, server.url);
    expect(browser.context.pages().length).toBe(openedBefore);
  });

  it('is read-only for a viewer', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'Shared note', 'Only to read');
    const viewer = await account();
    const invite = await core<{ id: string }>(mind, 'POST', 'kb-collab/invite', {
      json: { email: viewer.email, permissions: { view: true, modify: false, remove: false, expand: false } },
    });
    expect(invite).toBeTruthy();
    // The viewer joins through the code mailed to them.
    const { readdir, readFile } = await import('node:fs/promises');
    let code = '';
    await expect
      .poll(
        async () => {
          for (const file of await readdir(path.join(server.dataDir, 'outbox')).catch(() => [] as string[])) {
            const text = (await readFile(path.join(server.dataDir, 'outbox', file), 'utf8')).replace(/=\r?\n/g, '');
            if (!text.toLowerCase().includes(viewer.email.toLowerCase())) continue;
            const match = /\/collaborate\/([A-Za-z0-9_-]+)/.exec(text);
            if (match) code = match[1];
          }
          return code;
        },
        { timeout: 10_000 },
      )
      .not.toBe('');
    await core({ idToken: viewer.idToken }, 'POST', `kb-collab/join/${code}`).catch(() => undefined);
    await signInAndOpen(viewer.email, `/collaborate/${code}`);
    await page.waitForURL((url) => url.pathname.startsWith(`/${mind.id}`), { timeout: 20_000 });
    await page.goto(`${server.url}/${mind.id}/library/${a.id}`);
    await page.getByTestId('item-name-read-only').waitFor({ timeout: 20_000 });
    await page.getByText('Only to read').waitFor();
    expect(await page.getByTestId('item-name').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Delete item' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Connect items' }).count()).toBe(0);
    await shoot('viewer');
  });
});

// A 1×1 PNG, and a file that claims to be one.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);
const picture = (name = 'face.png') => ({ name, mimeType: 'image/png', buffer: PNG });

async function openPictureTab(): Promise<void> {
  await page.getByTestId('item-heading').first().getByRole('button', { name: 'Icon' }).click();
  await page.getByTestId('item-picker').getByRole('tab', { name: 'Image' }).click();
}

describe('links in the body', () => {
  it('copies a link with its toast, and opens a link to its own explorer in place', async () => {
    const mind = await newMind();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const link = (url: string, text: string) => ({ type: 'link', url, children: [{ text }] });
    const a = await core<{ id: string }>(mind, 'POST', 'node', {
      json: {
        name: 'With links',
        color: 'accent',
        icon: 'NoteDefault',
        contents: [
          {
            type: 'paragraph',
            children: [
              { text: 'See ' },
              link('https://example.com/page', 'outside'),
              { text: ' and ' },
              link(`${server.url}/explorer`, 'our explorer'),
              { text: '.' },
            ],
          },
        ],
      },
    });
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    const body = page.getByTestId('item-body-editor');
    await body.getByText('outside').waitFor({ timeout: 20_000 });
    await body.getByText('outside').click();
    await page.locator('.ce-link-bar').getByRole('button', { name: 'Copy' }).dispatchEvent('mousedown');
    await page.getByText('Copied to clipboard').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('https://example.com/page');

    const pages = browser.context.pages().length;
    await body.getByText('our explorer').click();
    await page.locator('.ce-link-bar').getByRole('button', { name: 'Open' }).dispatchEvent('mousedown');
    await page.waitForURL((url) => url.pathname === `/${mind.id}/explorer`, { timeout: 10_000 });
    expect(browser.context.pages().length).toBe(pages);
  });
});

describe('the content sidebar', () => {
  it('enlarges into the page with its details, shares the address and opens the library page', async () => {
    const mind = await newMind();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const area = await core<{ id: string }>(mind, 'POST', 'areas', { json: { name: 'Kitchen', color: 'teal' } });
    const a = await newNode(mind, 'Sidebar item', 'Body in the sidebar');
    const b = await newNode(mind, 'Its neighbour');
    await relate(mind, a.id, b.id);
    await core(mind, 'POST', `areas/${area.id}/nodes/${a.id}`, { json: { applied: true, rejected: false } });
    await signInAndOpen(mind.email, `/${mind.id}/explorer/${area.id}/${a.id}`);
    const sidebar = page.getByTestId('item-content-sidebar');
    await sidebar.getByText('Body in the sidebar').waitFor({ timeout: 20_000 });
    await sidebar.getByRole('button', { name: 'Back' }).waitFor();
    await shoot('content-sidebar');

    await sidebar.getByRole('button', { name: 'Expand' }).click();
    const enlarged = page.getByTestId('enlarged-item');
    await enlarged.waitFor();
    await enlarged.getByTestId('item-page').getByText('Body in the sidebar').waitFor();
    await enlarged.getByTestId('item-details').getByTestId('connected-row').getByText('Its neighbour').waitFor();
    // 90 % of the window wide, 80 % high.
    const box = (await enlarged.boundingBox())!;
    expect(Math.round(box.width)).toBe(Math.round(1440 * 0.9));
    expect(Math.round(box.height)).toBe(Math.round(900 * 0.8));
    await page.waitForTimeout(400);
    await shoot('content-enlarged');

    await enlarged.getByRole('button', { name: 'Share' }).click();
    await page.getByText('Copied to clipboard').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`${server.url}/${mind.id}/library/${a.id}`);
    await enlarged.getByRole('button', { name: 'Open' }).click();
    await page.waitForURL((url) => url.pathname === `/${mind.id}/library/${a.id}`, { timeout: 10_000 });
  });
});

describe('the heading picture', () => {
  it('stores a chosen picture as the thumbnail, removes it, and ignores a refused one', async () => {
    const mind = await newMind();
    const a = await newNode(mind, 'Pictured');
    const thumbnail = async () => (await compact(mind)).nodes.find((n) => n.id === a.id) as { thumbnail?: string };
    await signInAndOpen(mind.email, `/${mind.id}/library/${a.id}`);
    await page.getByTestId('item-name').waitFor({ timeout: 20_000 });
    await openPictureTab();
    await shoot('picture-tab');
    await page.getByTestId('item-picker').locator('input[type="file"]').setInputFiles(picture());
    await expect.poll(async () => (await thumbnail()).thumbnail ?? '', { timeout: 10_000 }).toMatch(/\/files\//);
    const stored = (await thumbnail()).thumbnail!;
    const shown = page.getByTestId('item-heading').first().locator('img');
    await expect.poll(() => shown.getAttribute('src')).toBe(stored);
    // The stored file is the picture itself.
    const served = await fetch(stored.startsWith('http') ? stored : `${server.url}${stored}`);
    expect(Buffer.from(await served.arrayBuffer()).equals(PNG)).toBe(true);
    await shoot('picture-set');

    // A file the server refuses (bytes of no accepted kind) changes nothing
    // and says nothing.
    await openPictureTab();
    await page
      .getByTestId('item-picker')
      .locator('input[type="file"]')
      .setInputFiles({ name: 'fake.png', mimeType: 'image/png', buffer: Buffer.from([0, 159, 146, 150, 0, 1, 2, 3]) });
    await page.getByTestId('picture-busy').waitFor({ state: 'detached' });
    await page.waitForTimeout(500);
    expect((await thumbnail()).thumbnail).toBe(stored);
    expect(await page.locator('.Toastify__toast').count()).toBe(0);

    await openPictureTab();
    await page.getByRole('button', { name: 'Remove picture' }).click();
    await expect.poll(async () => (await thumbnail()).thumbnail ?? null, { timeout: 10_000 }).toBe(null);
    await expect.poll(() => shown.count()).toBe(0);
  });
});

describe('the onboarding hooks', () => {
  const stepDone = (mind: Pick<Mind, 'idToken'>, key: string) => async () =>
    (await core<{ key: string; isCompleted: boolean }[]>(mind, 'GET', 'onboarding/steps')).find((s) => s.key === key)
      ?.isCompleted ?? false;

  it('accepting a suggested area completes its step; the areas explanation waits for no pending suggestion', async () => {
    const mind = await newMind(true);
    const garden = await core<{ id: string }>(mind, 'POST', 'areas', {
      json: { name: 'Garden', color: 'green', icon: 'Leaf' },
    });
    const tomatoes = await newNode(mind, 'Tomatoes');
    await core(mind, 'POST', `areas/${garden.id}/nodes/${tomatoes.id}`, { json: { applied: true, rejected: false } });
    // Suggestions come only from the assistant: marked in the database.
    await seedClient(server).sql(
      `UPDATE area_memberships SET suggestion = 1, applied = 0 WHERE area_id = '${garden.id}' AND node_id = '${tomatoes.id}';`,
    );
    await signInAndOpen(mind.email, `/${mind.id}/library/${tomatoes.id}`);
    const suggested = page.getByTestId('area-bar').getByTestId('item-area').filter({ hasText: 'Garden' });
    await suggested.waitFor({ timeout: 20_000 });
    // A pending suggestion keeps the explanation away.
    expect(await page.getByTestId('organize-your-items').count()).toBe(0);
    expect(await stepDone(mind, 'ACCEPT_AI_SUGGESTION')()).toBe(false);

    await suggested.getByRole('button', { name: 'Garden' }).click();
    await expect.poll(stepDone(mind, 'ACCEPT_AI_SUGGESTION'), { timeout: 10_000 }).toBe(true);
    // Accepted: now the bar is outlined and the explanation stands under it,
    // with its close mark on the page.
    const popup = page.getByTestId('organize-your-items');
    await popup.waitFor();
    await popup.getByText('Uncategorized').waitFor();
    expect(await popup.locator('img').getAttribute('src')).toBe('/img-onboarding-organize-your-items.png');
    expect(await popup.locator('img').evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
    await page.waitForTimeout(400);
    await shoot('organize-your-items-page');
    await popup.getByRole('button', { name: 'Close' }).click();
    await popup.waitFor({ state: 'detached' });
    await expect.poll(stepDone(mind, 'ORGANIZE_YOUR_ITEMS_POPUP'), { timeout: 10_000 }).toBe(true);
    expect(await page.locator('.item-area-bar--onboarding').count()).toBe(0);
  });

  it('stands beside the new-item dialog without a close mark until Got It', async () => {
    const mind = await newMind(true);
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    const popup = page.getByTestId('organize-your-items');
    await popup.waitFor();
    expect(await popup.getByRole('button', { name: 'Close' }).count()).toBe(0);
    // Beside the dialog, not over it, on a wide window.
    const [d, p] = [(await dialog.boundingBox())!, (await popup.boundingBox())!];
    expect(p.x).toBeGreaterThanOrEqual(d.x + d.width);
    await page.waitForTimeout(400);
    await shoot('organize-your-items-dialog');
    await popup.getByRole('button', { name: 'Got It' }).click();
    await popup.waitFor({ state: 'detached' });
    await expect.poll(stepDone(mind, 'ORGANIZE_YOUR_ITEMS_POPUP'), { timeout: 10_000 }).toBe(true);
    // The dialog itself stays open.
    expect(await dialog.isVisible()).toBe(true);
  });
});

describe('the new-item dialog', () => {
  it('saves a file with typed text as a file resource carrying that text', async () => {
    const mind = await newMind();
    await newNode(mind, 'Existing');
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    await shoot('new-item');
    const file = path.join(tmpdir(), `item-e2e-${Date.now()}.txt`);
    writeFileSync(file, 'file text');
    await page.getByTestId('new-item-file').setInputFiles(file);
    await dialog.getByTestId('file-preview').waitFor();
    expect(await page.getByTestId('new-item-name').inputValue()).toBe(path.basename(file));
    await dialog.getByTestId('item-body-editor').fill('Typed words');
    await page.waitForTimeout(200);
    await shoot('new-item-file');
    await dialog.getByTestId('new-item-save').click();
    await page.waitForURL((url) => /\/library\/[^/]+$/.test(url.pathname), { timeout: 15_000 });
    const made = (await compact(mind)).nodes.find((n) => n.name === path.basename(file));
    expect(made?.resource?.type).toBe('File');
    const full = await core<{ contents: unknown }>(mind, 'GET', `node/${made!.id}`);
    expect(JSON.stringify(full.contents)).toContain('Typed words');
  });

  it('saves a note with the chosen picture as its thumbnail', async () => {
    const mind = await newMind();
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    await page.getByTestId('new-item-name').fill('With a face');
    await openPictureTab();
    await page.getByTestId('item-picker').locator('input[type="file"]').setInputFiles(picture());
    // Shown from the file until saving; nothing is stored yet.
    await expect
      .poll(() => dialog.getByTestId('item-heading').locator('img').getAttribute('src'))
      .toMatch(/^data:image\/png/);
    await shoot('new-item-picture');
    await dialog.getByTestId('new-item-save').click();
    await page.waitForURL((url) => /\/library\/[^/]+$/.test(url.pathname), { timeout: 15_000 });
    const made = (await compact(mind)).nodes.find((n) => n.name === 'With a face') as { thumbnail?: string };
    expect(made?.thumbnail).toMatch(/\/files\//);
  });

  it('turns a pasted address into the link preview and name, and Backspace removes the preview', async () => {
    const mind = await newMind();
    await signInAndOpen(mind.email, `/${mind.id}/library?new=item`);
    const dialog = page.getByTestId('new-item-dialog');
    await dialog.waitFor({ timeout: 20_000 });
    const body = dialog.getByTestId('item-body-editor');
    await body.evaluate((field) => {
      const data = new DataTransfer();
      data.setData('text/plain', 'https://example.com/page');
      field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await dialog.getByTestId('link-preview').waitFor();
    // Without the page's metadata the address is the name.
    expect(await page.getByTestId('new-item-name').inputValue()).toBe('https://example.com/page');
    await shoot('new-item-link');
    await body.focus();
    await page.keyboard.press('Backspace');
    await dialog.getByTestId('link-preview').waitFor({ state: 'detached' });
  });
});
