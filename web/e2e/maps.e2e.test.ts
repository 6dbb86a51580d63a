// Browser tests of the two maps on the map test page: what is drawn, what a
// click reports, and that both views are released with their screen.
// Screenshots of both maps go to CORVEXA_SCREENSHOT_DIR (default: a folder
// under the system's temporary directory) for a person to look at.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-maps-screenshots');

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;

async function openMaps(query = ''): Promise<void> {
  await page.goto(`${server.url}/__maps${query}`);
  await page.waitForSelector('#mapTestOrbit g.vertex');
  await page.waitForSelector('#mapTestMosaic g.tile');
  // The packing has run out and the first layout has been zoomed to fit.
  await page.waitForFunction(() => window.__maps?.mosaic && !window.__maps.mosaic.isRunning());
  await page.waitForTimeout(1600);
}

const lastClick = () => page.textContent('[data-testid="last-click"]');

beforeAll(async () => {
  mkdirSync(screenshots, { recursive: true });
  server = await startServer();
  browser = await launchFreshBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 1500 });
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

describe('node map', () => {
  it('draws the centre, its orbit, group vertices, the add button and plain-text labels', async () => {
    await openMaps();
    await page.locator('[data-testid="orbit-frame"]').screenshot({ path: path.join(screenshots, 'orbit-map.png') });

    const drawn = await page.evaluate(() => {
      const layout = window.__maps!.orbit!.getLayout()!;
      const texts = [...document.querySelectorAll('#mapTestOrbit text')].map((t) => t.textContent);
      return {
        centre: layout.centralId,
        central: document.querySelector('#mapTestOrbit rect.main[data-depth="0"]') !== null,
        groups: layout.vertices
          .filter((v) => v.isGroupNode)
          .map((v) => v.name)
          .sort(),
        addButtons: document.querySelectorAll('#mapTestOrbit circle.main[stroke-dasharray="4 4"]').length,
        texts,
        markupElements: document.querySelectorAll('#mapTestOrbit b').length,
        photoLabel: [...document.querySelectorAll('#mapTestOrbit g.vertex')]
          .filter((g) => g.querySelector('image')?.getAttribute('href')?.startsWith('data:image'))
          .map((g) => g.querySelectorAll('text').length),
        orbitsShown: [...document.querySelectorAll('#mapTestOrbit circle.orbit')].filter(
          (c) => c.getAttribute('opacity') === '1',
        ).length,
      };
    });
    expect(drawn.centre).toBe('research');
    expect(drawn.central).toBe(true);
    // Garden ideas has nine children: four shown and "+5"; Travel six: "+2".
    expect(drawn.groups).toEqual(['+2', '+5']);
    expect(drawn.addButtons).toBe(1);
    // The name with markup is shown as it is, as text.
    expect(drawn.texts).toEqual(expect.arrayContaining(['Playlist <b>for</b>', '"focus" & calm']));
    expect(drawn.markupElements).toBe(0);
    expect(drawn.texts).toContain('https://example.com/');
    expect(drawn.texts).toEqual(expect.arrayContaining(['Spec', 'trophotofluoro']));
    // A vertex with a picture shows it and no label.
    expect(drawn.photoLabel).toEqual([0]);
    expect(drawn.orbitsShown).toBeGreaterThanOrEqual(4);
  });

  it('shows a name tooltip as plain text while hovering a picture', async () => {
    const photo = page.locator('#mapTestOrbit g.circle-vertex', { has: page.locator('image[href^="data:image"]') });
    await photo.locator('circle.main').hover({ force: true });
    const tooltip = page.locator('.fractal-tooltip');
    await expect.poll(() => tooltip.evaluate((t) => getComputedStyle(t).opacity)).toBe('1');
    expect(await tooltip.textContent()).toBe('Harbour at dawn');
    await page.mouse.move(5, 5);
    await expect.poll(() => tooltip.evaluate((t) => getComputedStyle(t).opacity)).toBe('0');
  });

  it('reports clicks and re-centres on the clicked vertex', async () => {
    await page.locator('#mapTestOrbit g.vertex[data-id="travel"]').click({ force: true });
    expect(await lastClick()).toBe('vertex Travel');
    expect(await page.evaluate(() => window.__maps!.orbit!.getCurrentActiveVertex())).toBe('travel');
    await page.waitForTimeout(1700);
    // The former centre now sits on Travel's orbit, in its first slot (0°).
    const research = await page.evaluate(() =>
      window.__maps!.orbit!.getLayout()!.vertices.find((v) => v.id === 'research')!,
    );
    expect(research.bfsParent).toBe('travel');
    expect(research.alpha).toBe(0);
    await page
      .locator('[data-testid="orbit-frame"]')
      .screenshot({ path: path.join(screenshots, 'orbit-map-recentred.png') });

    // The add button reports its parent and changes nothing else.
    await page.locator('#mapTestOrbit circle.main[stroke-dasharray="4 4"]').click({ force: true });
    expect(await lastClick()).toBe('add button of travel');
    expect(await page.evaluate(() => window.__maps!.orbit!.getCurrentActiveVertex())).toBe('travel');
  });

  it('zooms with the wheel about the pointer and ignores gestures with Ctrl held', async () => {
    await openMaps();
    const transform = () =>
      page.evaluate(() => document.querySelector('#mapTestOrbit g.content')!.getAttribute('transform'));
    const frame = (await page.locator('[data-testid="orbit-frame"]').boundingBox())!;
    await page.mouse.move(frame.x + 300, frame.y + 200);
    const before = await transform();
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -200);
    await page.keyboard.up('Control');
    await page.waitForTimeout(200);
    expect(await transform()).toBe(before);
    await page.mouse.wheel(0, -100);
    await expect.poll(transform).not.toBe(before);
    // 100 pixels of wheel: a factor of 2^0.2, not ten times that.
    const scale = (t: string | null) => Number(/scale\(([^)]+)\)/.exec(t ?? '')?.[1] ?? 1);
    expect(scale(await transform()) / scale(before)).toBeCloseTo(2 ** 0.2, 2);
  });

  it('a group vertex makes its parent central', async () => {
    await openMaps();
    await page
      .locator('#mapTestOrbit g.vertex', { has: page.locator('text', { hasText: '+5' }) })
      .click({ force: true });
    expect(await page.evaluate(() => window.__maps!.orbit!.getCurrentActiveVertex())).toBe('n-ideas');
    expect(await lastClick()).toBe('vertex +5');
  });
});

describe('area mosaic', () => {
  it('packs every tile without overlaps and draws suggestions and the uncategorized tile', async () => {
    await openMaps();
    await page.locator('[data-testid="mosaic-frame"]').screenshot({ path: path.join(screenshots, 'area-mosaic.png') });
    const tiles = await page.evaluate(() =>
      [...document.querySelectorAll<SVGGElement>('#mapTestMosaic g.tile')].map((g) => {
        const rect = g.querySelector('rect.main')!;
        const box = rect.getBoundingClientRect();
        return {
          id: g.getAttribute('data-id'),
          box: { x: box.x, y: box.y, w: box.width, h: box.height },
          dash: rect.getAttribute('stroke-dasharray'),
          stroke: rect.getAttribute('stroke'),
          close: g.querySelector('g.close') !== null,
          icon: g.querySelector('g.label path') !== null,
        };
      }),
    );
    expect(tiles).toHaveLength(12);
    for (let i = 0; i < tiles.length; ++i) {
      for (let j = i + 1; j < tiles.length; ++j) {
        const a = tiles[i].box;
        const b = tiles[j].box;
        const overlap =
          a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5 && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5;
        expect(overlap, `${tiles[i].id} and ${tiles[j].id}`).toBe(false);
      }
    }
    const suggested = tiles.find((t) => t.id === 'a-suggested')!;
    expect(suggested.dash).toBe('10 2');
    expect(suggested.stroke).toMatch(/^url\(#mosaic-suggestion-\d+\)$/);
    expect(suggested.close).toBe(true);
    expect(suggested.icon).toBe(true);
    const uncategorized = tiles.find((t) => t.id === 'uncategorized')!;
    expect(uncategorized).toMatchObject({ dash: '3 2', stroke: '#060a22', close: false, icon: false });
    // The largest area is the first tile and sits near the middle.
    expect(tiles[0].id).toBe('a-research');
  });

  it('hands a close click only to the close handler, a tile click to the click handler', async () => {
    await page.locator('#mapTestMosaic g.tile[data-id="a-suggested"] g.close').click({ force: true });
    expect(await lastClick()).toBe('close Home automation');
    await page.locator('#mapTestMosaic g.tile[data-id="a-research"] rect.main').click({ force: true });
    expect(await lastClick()).toBe('area Research');
  });

  it('packs again when the redraw signal changes, keeping tile sizes', async () => {
    const before = await page.evaluate(() =>
      document.querySelector('#mapTestMosaic g.tile[data-id="a-ideas"] rect.main')!.getAttribute('width'),
    );
    await page.click('[data-testid="add-item"]');
    await page.waitForFunction(() => !window.__maps!.mosaic!.isRunning());
    const after = await page.evaluate(() =>
      document.querySelector('#mapTestMosaic g.tile[data-id="a-ideas"] rect.main')!.getAttribute('width'),
    );
    expect(after).toBe(before);
    // The node map took the new item too.
    await page.waitForSelector('#mapTestOrbit g.vertex[data-id="added-1"]');
  });
});

describe('leaving the screen', () => {
  it('releases both maps, their drawings and the tooltip', async () => {
    await page.click('[data-testid="toggle-maps"]');
    const left = await page.evaluate(() => ({
      svgs: document.querySelectorAll('svg').length,
      tooltips: document.querySelectorAll('.fractal-tooltip').length,
      orbit: window.__maps!.orbit,
      mosaic: window.__maps!.mosaic,
    }));
    expect(left).toEqual({ svgs: 0, tooltips: 0, orbit: null, mosaic: null });
  });
});
