// The explorer in chromium against the real server over a seeded mind: the
// overview's mosaic and insights, an area's node map and sidebar, accepting
// and declining suggested areas, sorting the uncategorised items, the
// new-area dialog and its picker, a viewer's screen and the exclusive flag.
// Screenshots at 1440×900 and 800×600 go to CORVEXA_SCREENSHOT_DIR (default:
// a folder under the system's temporary directory).
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  launchFreshBrowser,
  startServer,
  type FreshBrowser,
  type RunningServer,
  SCREEN_SIZES,
  screenshotAtSizes,
} from './harness';
import { seedClient, seedExplorerMind, type ExplorerMind, type SeedAccount, type SeedClient } from './mindSeed';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-explorer-screenshots');

let server: RunningServer;
let client: SeedClient;
let browser: FreshBrowser;
let page: Page;
let pageErrors: string[];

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
  await page.setViewportSize(SCREEN_SIZES[0]);
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
});
afterEach(async () => {
  await browser?.close();
});

const DONE_STEPS = ['initial_kb_creation', 'CORVEXA_AI_V2'];
const POPUP_STEPS = [
  'SMART_AREA_SUGGESTIONS_POPUP',
  'AREA_INSIGHT_PANEL_POPUP',
  'INTRODUCING_AREAS_POPUP',
  'AREA_RELATIONS_POPUP',
];
const PERSIST_V1 = '{"version":1,"rehydrated":true}';

async function signedInAs(account: SeedAccount): Promise<void> {
  const session = JSON.stringify({
    idToken: JSON.stringify(account.idToken),
    accessToken: JSON.stringify(account.accessToken),
    refreshToken: JSON.stringify(account.refreshToken),
    refreshTokenObtained: String(Date.now()),
    loading: 'true',
    _persist: PERSIST_V1,
  });
  await page.addInitScript((value) => {
    if (sessionStorage.getItem('e2e:seeded')) return;
    sessionStorage.setItem('e2e:seeded', '1');
    localStorage.setItem('persist:session', value);
  }, session);
}

async function owner(): Promise<{ account: SeedAccount; mind: ExplorerMind }> {
  const account = await client.createAccount('explorer');
  await client.completeSteps(account, [...DONE_STEPS, ...POPUP_STEPS]);
  const mind = await seedExplorerMind(client, account);
  return { account, mind };
}

/** Opens the overview and waits until the mosaic's packing has run out. */
async function openOverview(mind: ExplorerMind): Promise<void> {
  await page.goto(`${server.url}/${mind.id}/explorer`);
  await page.waitForSelector('#explorerMap g.tile');
  await page.waitForFunction(() => window.__explorerMaps?.mosaic && !window.__explorerMaps.mosaic.isRunning());
}

const tileIds = () =>
  page.evaluate(() =>
    [...document.querySelectorAll('#explorerMap g.tile')].map((g) => g.getAttribute('data-id')).sort(),
  );
const tileBox = (id: string) =>
  page.evaluate((tile) => {
    const g = document.querySelector(`#explorerMap g.tile[data-id="${tile}"]`) as SVGGElement | null;
    if (!g) return null;
    const box = (g.querySelector('rect.main') ?? g).getBoundingClientRect();
    return { x: Math.round(box.x), y: Math.round(box.y), close: g.querySelector('g.close') !== null };
  }, id);

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, name);
}

/** The laid-out vertices of the node map. */
const orbitVertices = () =>
  page.evaluate(() => {
    const layout = window.__explorerMaps?.orbit?.getLayout();
    return layout
      ? {
          centre: layout.centralId,
          vertices: layout.vertices.map((v) => ({ id: v.id, name: v.name, group: v.isGroupNode })),
        }
      : null;
  });
async function waitForCentre(id: string): Promise<void> {
  await expect.poll(async () => (await orbitVertices())?.centre, { timeout: 10_000 }).toBe(id);
}
async function clickVertex(id: string): Promise<void> {
  await page.locator(`#explorerMap g.vertex[data-id="${id}"]`).first().dispatchEvent('click');
}

describe('overview and area views', () => {
  it('shows the mosaic and the insight lists, opens an area, its items and returns from "+N"', async () => {
    const { account, mind } = await owner();
    await signedInAs(account);
    await openOverview(mind);
    expect(await tileIds()).toEqual(
      [
        mind.areas.Cooking,
        mind.areas.Travel,
        mind.areas.Music,
        mind.areas.Garden,
        mind.areas.Reading,
        'uncategorized',
      ].sort(),
    );
    const listed = (section: string) =>
      page
        .locator(`[data-testid="${section}"] .insight-card`)
        .evaluateAll((cards) => cards.map((c) => c.getAttribute('data-area')));
    expect(await listed('insights-hints')).toEqual([mind.areas.Cooking, mind.areas.Garden, mind.areas.Reading]);
    expect((await listed('insights-recent')).sort()).toEqual([mind.areas.Cooking, mind.areas.Travel].sort());
    expect(await listed('insights-abandoned')).toEqual([mind.areas.Music]);
    await expect.poll(() => page.locator('[data-testid="insights-hints"]').textContent()).toContain('1 AI HINTS');
    await expect
      .poll(() => page.locator('[data-testid="insights-abandoned"]').textContent())
      .toContain('Abandoned for');
    await shoot('overview');

    // A tile opens the area: its node map and its sidebar.
    await page.locator(`#explorerMap g.tile[data-id="${mind.areas.Cooking}"]`).dispatchEvent('click');
    await expect.poll(() => new URL(page.url()).pathname).toBe(`/${mind.id}/explorer/${mind.areas.Cooking}`);
    await waitForCentre(mind.areas.Cooking);
    await page.locator('[data-testid="area-sidebar"]').waitFor();
    await expect.poll(() => page.locator('[data-testid="area-items"] .item-row').count()).toBe(4);
    expect(await page.locator('[data-testid="crumb-area"]').textContent()).toBe('Cooking');
    await page.waitForTimeout(1600);
    await shoot('area');

    // An item vertex opens the item with the map still centred on the area.
    await clickVertex(`node-${mind.items.Bread}`);
    await expect
      .poll(() => new URL(page.url()).pathname)
      .toBe(`/${mind.id}/explorer/${mind.areas.Cooking}/${mind.items.Bread}`);
    await page.waitForTimeout(300);
    expect((await orbitVertices())?.centre).toBe(mind.areas.Cooking);

    // A "+N" vertex returns to the area. An area's map draws none (each
    // connected area brings at most three items, and a group needs more than
    // four children), so the map's report of a click on one is made directly.
    expect((await orbitVertices())!.vertices.some((v) => v.group)).toBe(false);
    await page.evaluate(() =>
      window.__explorerMaps!.orbit!.onVertexClick({ id: 'a0b1-group', vizNodeType: 0, isGroupNode: true } as never),
    );
    await expect.poll(() => new URL(page.url()).pathname).toBe(`/${mind.id}/explorer/${mind.areas.Cooking}`);

    // Another area's pill turns the map to it.
    await clickVertex(mind.areas.Travel);
    await waitForCentre(mind.areas.Travel);
    expect(pageErrors).toEqual([]);
  });

  it('accepts a suggested tile in place and declines another, the rest repacking', async () => {
    const { account, mind } = await owner();
    await signedInAs(account);
    await openOverview(mind);
    const before = await tileBox(mind.areas.Garden);
    expect(before?.close).toBe(true);
    await page.locator(`#explorerMap g.tile[data-id="${mind.areas.Garden}"]`).dispatchEvent('click');
    await expect.poll(async () => (await tileBox(mind.areas.Garden))?.close).toBe(false);
    const after = await tileBox(mind.areas.Garden);
    expect({ x: after!.x, y: after!.y }).toEqual({ x: before!.x, y: before!.y });
    expect(new URL(page.url()).pathname).toBe(`/${mind.id}/explorer`);

    const cookingBefore = await tileBox(mind.areas.Cooking);
    await page.locator(`#explorerMap g.tile[data-id="${mind.areas.Reading}"] g.close`).dispatchEvent('click');
    await expect.poll(tileIds).not.toContain(mind.areas.Reading);
    await page.waitForFunction(() => !window.__explorerMaps?.mosaic?.isRunning());
    expect(await tileBox(mind.areas.Cooking)).not.toEqual(cookingBefore);
    await shoot('overview-after-suggestions');
    // The server has the same.
    const areas = await client.api<{ data: { id: string; applied: boolean; rejected: boolean }[] }>(
      'GET',
      '/core/areas',
      {
        idToken: account.idToken,
        kbToken: mind.kbToken,
      },
    );
    const state = Object.fromEntries(areas.data.map((a) => [a.id, [a.applied, a.rejected]]));
    expect(state[mind.areas.Garden]).toEqual([true, false]);
    expect(state[mind.areas.Reading]?.[1]).toBe(true);
    expect(pageErrors).toEqual([]);
  });
});

describe('the "Uncategorized" view', () => {
  it('picks an area on the map, sorts its items, and ends at the congratulations', async () => {
    const { account, mind } = await owner();
    await signedInAs(account);
    await page.goto(`${server.url}/${mind.id}/explorer/uncategorized`);
    await page.locator('[data-testid="uncategorized-sidebar"]').waitFor();
    await waitForCentre('uncategorized');
    const rows = page.locator('[data-testid="uncategorized-items"] .item-row');
    await expect.poll(() => rows.count()).toBe(4);
    await page.waitForTimeout(1200);
    await shoot('uncategorized');

    // Clicking an area vertex selects exactly the items suggested for it.
    await clickVertex(mind.areas.Cooking);
    await expect.poll(() => new URL(page.url()).searchParams.get('suggested-area')).toBe(mind.areas.Cooking);
    const selected = () =>
      page
        .locator('[data-testid="uncategorized-items"] .item-row[data-selected]')
        .evaluateAll((r) => r.map((x) => x.getAttribute('data-node')));
    await expect.poll(selected).toEqual([mind.items.Knife]);
    expect(await page.locator('[data-testid="area-chooser"]').textContent()).toBe('Cooking');
    await shoot('uncategorized-picked');
    await page.locator('[data-testid="action-confirm"]').click();
    await page.getByText('1 item was added to').waitFor();
    expect(await page.locator('.Toastify strong, [class*="toast"] strong').first().textContent()).toBe('Cooking');
    await expect.poll(() => rows.count()).toBe(3);

    // The rest, one area each, through the chooser.
    for (const [item, area] of [
      ['Tomatoes', 'Garden'],
      ['Novel', 'Travel'],
      ['Receipt', 'Travel'],
    ] as const) {
      if (area === 'Garden') {
        // A suggested area is not offered; accept it from the server first.
        await client.api('PATCH', `/core/areas/${mind.areas.Garden}/apply`, {
          idToken: account.idToken,
          kbToken: mind.kbToken,
          body: {},
        });
        continue;
      }
      await page
        .locator(`[data-testid="uncategorized-items"] .item-row[data-node="${mind.items[item]}"] .item-row__main`)
        .click();
      await page.locator('[data-testid="area-chooser"]').click();
      await page.locator('[data-testid="area-chooser-menu"] input').fill(area);
      await page.locator('[data-testid="area-chooser-menu"] .chooser-menu__area').first().click();
      await page.locator('[data-testid="action-confirm"]').click();
      await page.getByText('1 item was added to').first().waitFor();
    }
    // Tomatoes: picked by its (now applied) area after a reload of the view.
    await page.goto(`${server.url}/${mind.id}/explorer/uncategorized?suggested-area=${mind.areas.Garden}`);
    await page.locator('[data-testid="action-bar"]').waitFor();
    await page.locator('[data-testid="action-confirm"]').click();
    await expect.poll(() => new URL(page.url()).searchParams.get('modal')).toBe('master-of-your-mind');
    expect(new URL(page.url()).pathname).toBe(`/${mind.id}/explorer`);
    await page.locator('[data-testid="congrats-dialog"]').getByText('You are the Master of Your Mind!').waitFor();
    await shoot('congrats');
    await page.getByRole('button', { name: 'Great!' }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get('modal')).toBeNull();
    expect(pageErrors).toEqual([]);
  });
});

describe('the new-area dialog', () => {
  it('leaves an empty form with "Create more areas", refuses a connected area without items, and searches icons', async () => {
    const { account, mind } = await owner();
    await signedInAs(account);
    await openOverview(mind);
    await page.locator('[data-testid="new-area"]').click();
    const dialog = page.locator('[data-testid="new-area-dialog"]');
    await dialog.waitFor();
    await dialog.getByPlaceholder('Name your area').fill('<img src=x onerror=alert(1)>');
    await dialog.getByLabel('Create more areas').check();
    await dialog.locator('[data-testid="item-picker"]').click();
    const menu = page.locator('[data-testid="item-picker-menu"]');
    // Suggested items (none here) and only applied items are listed.
    await menu.getByRole('option', { name: 'Bread' }).click();
    await menu.getByPlaceholder('Search or create items').fill('zzz <b>bold</b>');
    await menu.getByText('Create a new item').waitFor();
    expect(await menu.locator('.item-picker__create strong').textContent()).toBe('zzz <b>bold</b>');
    expect(await menu.locator('.item-picker__create b').count()).toBe(0);
    await menu.getByPlaceholder('Search or create items').fill('');
    await dialog.locator('[data-testid="item-picker"]').click();
    await menu.waitFor({ state: 'detached' });
    await expect.poll(() => dialog.locator('[data-testid="item-picker"]').textContent()).toContain('1 items connected');
    await shoot('new-area');
    await dialog.getByRole('button', { name: 'Create' }).click();
    // Still open, the form and the selection empty.
    await expect.poll(() => dialog.getByPlaceholder('Name your area').inputValue()).toBe('');
    expect(await dialog.locator('[data-testid="item-picker"]').textContent()).toContain('Connect items');
    await expect.poll(() => page.locator(`#explorerMap g.tile`).count()).toBe(7);

    // Too long: the form's message; the server refuses the same with 400.
    await dialog.getByPlaceholder('Name your area').fill('x'.repeat(51));
    await dialog.getByRole('button', { name: 'Create' }).click();
    await dialog.getByText('Name must be at most 50 characters').waitFor();
    const refused = await client
      .api('POST', '/core/areas', { idToken: account.idToken, kbToken: mind.kbToken, body: { name: 'x'.repeat(51) } })
      .catch((e: { status: number }) => e.status);
    expect(refused).toBe(400);
    const long = await client
      .api('POST', '/core/areas', {
        idToken: account.idToken,
        kbToken: mind.kbToken,
        body: { name: 'ok', description: 'd'.repeat(256) },
      })
      .catch((e: { status: number }) => e.status);
    expect(long).toBe(400);

    // The icon search: every icon holding "Arrow", no paging; cleared, 300 again.
    await dialog.locator('[data-testid="icon-color-badge"]').click();
    const picker = page.locator('[data-testid="icon-color-picker"]');
    await expect.poll(() => picker.locator('.icon-grid').getAttribute('data-count')).toBe('300');
    await picker.getByPlaceholder('Search icon').fill('arrow');
    await expect
      .poll(() => picker.locator('.icon-grid').getAttribute('data-count'), { timeout: 5_000 })
      .not.toBe('300');
    const names = await picker
      .locator('.icon-grid__icon')
      .evaluateAll((b) => b.map((x) => x.getAttribute('data-icon') ?? ''));
    expect(names.length).toBeGreaterThan(50);
    expect(names.every((n) => n.includes('Arrow'))).toBe(true);
    await shoot('icon-search');
    await picker.getByPlaceholder('Search icon').fill('');
    await expect.poll(() => picker.locator('.icon-grid').getAttribute('data-count')).toBe('300');

    // Inside an area: connected, so at least one item is needed.
    await page.goto(`${server.url}/${mind.id}/explorer/${mind.areas.Cooking}`);
    await page.locator('[data-testid="new-area"]').click();
    await expect.poll(() => new URL(page.url()).searchParams.get('connect-area')).toBe(mind.areas.Cooking);
    await dialog.getByPlaceholder('Name your area').fill('Baking');
    await dialog.getByRole('button', { name: 'Create' }).click();
    await dialog.getByText('Connect at least one item').waitFor();
    expect(await dialog.locator('.item-picker--invalid').count()).toBe(1);
    await shoot('new-connected-area');
    expect(pageErrors).toEqual([]);
  }, 120_000);
});

describe('permissions and the exclusive flag', () => {
  it('shows a viewer no way to change the mind', async () => {
    const { account, mind } = await owner();
    const viewer = await client.createAccount('viewer');
    await client.completeSteps(viewer, [...DONE_STEPS, ...POPUP_STEPS]);
    await client.api('POST', '/core/kb-collab/invite', {
      idToken: account.idToken,
      kbToken: mind.kbToken,
      body: { email: viewer.email, permissions: { view: true, modify: false, remove: false, expand: false } },
    });
    // The invitation accepted, as the mailed link would.
    await client.sql(
      `UPDATE collaborations SET user_id = '${viewer.userId}', joined_at = created_at WHERE mind_id = '${mind.id}';`,
    );
    await signedInAs(viewer);
    await openOverview(mind);
    expect(await page.locator('[data-testid="new-area"]').count()).toBe(0);
    await page.goto(`${server.url}/${mind.id}/explorer/${mind.areas.Cooking}`);
    await page.locator('[data-testid="area-sidebar"]').waitFor();
    await waitForCentre(mind.areas.Cooking);
    await page.waitForTimeout(1200);
    expect(await page.locator('[data-testid="new-area"]').count()).toBe(0);
    expect(await page.locator('#explorerMap circle.main[stroke-dasharray="4 4"]').count()).toBe(0);
    expect(await page.locator('[data-testid="unlink"]').count()).toBe(0);
    expect(await page.locator('[data-testid="delete-area"]').count()).toBe(0);
    await shoot('viewer-area');
  });

  it('keeps the exclusive-items flag over a reload', async () => {
    const { account, mind } = await owner();
    await signedInAs(account);
    await page.goto(`${server.url}/${mind.id}/explorer/${mind.areas.Cooking}`);
    await expect.poll(() => page.locator('[data-testid="area-items"] .item-row').count()).toBe(4);
    await page.locator('[data-testid="exclusive-toggle"]').click();
    // Paella is shared with Travel: only the exclusive three stay, and no related areas.
    await expect.poll(() => page.locator('[data-testid="area-items"] .item-row').count()).toBe(3);
    expect(await page.locator('[data-testid="related-areas"]').count()).toBe(0);
    await page.reload();
    await expect.poll(() => page.locator('[data-testid="area-items"] .item-row').count()).toBe(3);
    expect(await page.locator('[data-testid="exclusive-toggle"]').getAttribute('aria-pressed')).toBe('true');
    await page.goto(`${server.url}/${mind.id}/explorer/${mind.areas.Travel}`);
    await expect.poll(() => page.locator('[data-testid="area-items"] .item-row').count()).toBe(7);
  });
});
