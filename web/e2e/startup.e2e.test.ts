import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchFreshBrowser, startServer, type FreshBrowser, type RunningServer } from './harness';

let server: RunningServer;

beforeAll(async () => {
  server = await startServer();
});

afterAll(async () => {
  await server?.stop();
});

describe('pages the server answers', () => {
  it('answers / with the start-up page and its preloader', async () => {
    const response = await fetch(`${server.url}/`, { headers: { accept: 'text/html' } });
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toMatch(/^text\/html/);
    const html = await response.text();
    expect(html).toContain('<html lang="en" translate="no">');
    expect(html).toContain('<meta name="google" content="notranslate" />');
    expect(html).toContain('<title>Corvexa</title>');
    expect(html).toContain(
      'content="Store, organize, map, and explore thoughts effortlessly with intelligent assistance."',
    );
    const root = /<div id="root">([\s\S]*?)<\/div>\s*<\/body>/.exec(html)?.[1] ?? '';
    expect(root).toContain('class="preloader"');
    expect(root.match(/<div><\/div>/g)).toHaveLength(8);
    // The desktop shell's security policy refuses inline scripts.
    for (const script of html.match(/<script\b[^>]*>[\s\S]*?<\/script>/g) ?? []) {
      expect(script).toMatch(/\bsrc="/);
      expect(script).toMatch(/>\s*<\/script>$/);
    }
  });

  it('answers a client address with the same page', async () => {
    const [index, deep] = await Promise.all(
      ['/', '/x/library'].map(async (address) => {
        const response = await fetch(`${server.url}${address}`, { headers: { accept: 'text/html' } });
        expect(response.status).toBe(200);
        return response.text();
      }),
    );
    expect(deep).toBe(index);
  });

  it('answers an unknown API path with the error envelope', async () => {
    const response = await fetch(`${server.url}/core/nope`);
    expect(response.status).toBe(404);
    expect(response.headers.get('content-type')).toMatch(/^application\/json/);
    const body = await response.json();
    expect(body).toEqual({ msg: expect.any(Array), err: true, data: null });
    for (const message of body.msg) expect(typeof message).toBe('string');
  });

  it.each([16, 32, 48, 64, 128])('serves the %i px favicon', async (size) => {
    const response = await fetch(`${server.url}/favicon-${size}x${size}.png`);
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe('image/png');
    const bytes = new Uint8Array(await response.arrayBuffer());
    // PNG signature, then the IHDR chunk's width and height.
    expect(Array.from(bytes.slice(1, 4), (b) => String.fromCharCode(b)).join('')).toBe('PNG');
    const view = new DataView(bytes.buffer);
    expect([view.getUint32(16), view.getUint32(20)]).toEqual([size, size]);
  });
});

const PERSISTED_V0 = '{"version":0,"rehydrated":true}';
const PERSISTED_V1 = '{"version":1,"rehydrated":true}';
const INITIAL_THEME = JSON.stringify({
  leftWidth: '320',
  rightWidth: '320',
  activeDetailTab: '1',
  activeOverviewDisplay: '1',
  _persist: PERSISTED_V0,
});

/** Every persisted slice's item and the version it is written at. */
const PERSISTED_VERSIONS: Record<string, number> = {
  'persist:theme': 0,
  'persist:session': 1,
  'persist:knowledge-bases': 0,
  'persist:areas': 0,
  'persist:nodes': 0,
  'persist:filters': 2,
  'persist:relations': 0,
  'persist:quillarion': 0,
  'persist:user': 0,
  'persist:time_machine': 0,
};

async function readPersistedItems(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const items: Record<string, string> = {};
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i)!;
      if (key.startsWith('persist:')) items[key] = localStorage.getItem(key)!;
    }
    return items;
  });
}

/** Waits until the page has written `expected` (item → exact value), then compares. */
async function expectItems(page: Page, expected: Record<string, string>): Promise<void> {
  await page
    .waitForFunction(
      (want) => Object.entries(want).every(([key, value]) => localStorage.getItem(key) === value),
      expected,
      { timeout: 10_000 },
    )
    .catch(() => undefined);
  const items = await readPersistedItems(page);
  const actual = Object.fromEntries(Object.keys(expected).map((key) => [key, items[key]]));
  expect(actual).toEqual(expected);
}

describe('first start in the browser', () => {
  let browser: FreshBrowser;
  let page: Page;
  let pageErrors: string[];

  beforeAll(async () => {
    browser = await launchFreshBrowser();
  });

  afterAll(async () => {
    await browser?.close();
  });

  async function openPage(seed: Record<string, string> = {}): Promise<Page> {
    // Each test gets storage of its own: the origin's storage is emptied and
    // seeded before any of the client's code runs.
    await browser.context.clearCookies();
    const opened = await browser.context.newPage();
    pageErrors = [];
    opened.on('pageerror', (error) => pageErrors.push(String(error)));
    opened.on('console', (message) => {
      // A stored session that the server refuses (401) is the start's
      // business, not the storage's: the browser's note of the refused
      // request is no error of the page.
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
        pageErrors.push(message.text());
      }
    });
    await opened.addInitScript((items) => {
      if (sessionStorage.getItem('e2e:seeded')) return;
      sessionStorage.setItem('e2e:seeded', '1');
      localStorage.clear();
      for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
    }, seed);
    return opened;
  }

  afterEach(async () => {
    await page?.close();
  });

  it('shows the preloader, then the frame with sign-in, and writes every slice in the stored format', async () => {
    page = await openPage();
    // Hold the client's code back until the preloader has been seen.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/.*\.js$/, async (route) => {
      await held;
      await route.continue();
    });

    await page.goto(`${server.url}/`, { waitUntil: 'commit' });
    const spinner = page.locator('#root .preloader .preloader-spinner');
    await spinner.waitFor({ state: 'visible' });
    expect(await spinner.boundingBox()).toMatchObject({ width: 35, height: 35 });
    const preloader = await page.locator('#root .preloader').evaluate((element) => {
      const style = getComputedStyle(element);
      const blade = getComputedStyle(element.querySelector('.preloader-spinner > div:nth-child(8)')!);
      return {
        background: style.backgroundImage,
        blade: [blade.width, blade.height, blade.borderRadius, blade.backgroundColor, blade.animationDelay],
      };
    });
    expect(preloader.background).toBe('linear-gradient(228.26deg, rgb(251, 252, 255) 0%, rgb(238, 240, 252) 99.6%)');
    expect(preloader.blade).toEqual(['5px', '12px', '2.5px', 'rgb(142, 142, 147)', '-0.75s']);

    release();
    const frame = page.locator('#root > .frame');
    await frame.waitFor({ state: 'attached' });
    expect(await page.locator('.preloader').count()).toBe(0);
    // Nobody is signed in on a first start: the start sends the visitor to sign-in.
    await page.waitForURL((url) => url.pathname === '/auth');
    await frame.getByPlaceholder('Username').waitFor();

    await expectItems(page, {
      'persist:theme': INITIAL_THEME,
      'persist:session': JSON.stringify({ loading: 'true', _persist: PERSISTED_V1 }),
      'persist:user': JSON.stringify({ _persist: PERSISTED_V0 }),
    });
    const items = await readPersistedItems(page);
    const versions = Object.fromEntries(
      Object.entries(items).map(([key, value]) => [key, JSON.parse(JSON.parse(value)._persist).version]),
    );
    expect(versions).toEqual(PERSISTED_VERSIONS);
    // Every field is itself a JSON text.
    for (const value of Object.values(items)) {
      for (const field of Object.values(JSON.parse(value) as Record<string, unknown>)) {
        expect(typeof field).toBe('string');
        expect(() => JSON.parse(field as string)).not.toThrow();
      }
    }
    expect(JSON.parse(items['persist:knowledge-bases'])).not.toHaveProperty('synchronizing');
    expect(await page.evaluate(() => localStorage.getItem('i18nextLng'))).toBe('en');
    expect(pageErrors).toEqual([]);
  });

  // Items found in storage at start-up, and what the client writes back
  // once it has rehydrated them.
  const restored: Array<[string, Record<string, string>, Record<string, string>]> = [
    [
      'a session stored at version 0 comes back with loading true',
      { 'persist:session': JSON.stringify({ idToken: '"id-token"', loading: 'false', _persist: PERSISTED_V0 }) },
      { 'persist:session': JSON.stringify({ idToken: '"id-token"', loading: 'true', _persist: PERSISTED_V1 }) },
    ],
    [
      'a session without version counts as older than version 0',
      { 'persist:session': JSON.stringify({ idToken: '"id-token"', loading: 'false' }) },
      { 'persist:session': JSON.stringify({ idToken: '"id-token"', loading: 'true', _persist: PERSISTED_V1 }) },
    ],
    [
      'a corrupt item leaves its slice at the initial state and is rewritten',
      { 'persist:theme': '{not json' },
      { 'persist:theme': INITIAL_THEME },
    ],
    [
      'a stored panel width is restored and the other fields keep their initial values',
      { 'persist:theme': JSON.stringify({ leftWidth: '400', _persist: PERSISTED_V0 }) },
      {
        'persist:theme': JSON.stringify({
          leftWidth: '400',
          rightWidth: '320',
          activeDetailTab: '1',
          activeOverviewDisplay: '1',
          _persist: PERSISTED_V0,
        }),
      },
    ],
    [
      'fields that are not persisted are not written back',
      {
        'persist:knowledge-bases': JSON.stringify({ synchronizing: 'false', _persist: PERSISTED_V0 }),
        'persist:user': JSON.stringify({ user: '{"id":"u1"}', onboardingSteps: '[]', _persist: PERSISTED_V0 }),
      },
      { 'persist:user': JSON.stringify({ _persist: PERSISTED_V0 }) },
    ],
  ];

  it.each(restored)('%s', async (_name, seed, expected) => {
    page = await openPage(seed);
    await page.goto(`${server.url}/`);
    await page.locator('#root > .frame').waitFor({ state: 'attached' });
    await expectItems(page, expected);
    const knowledgeBases = await page.evaluate(() => localStorage.getItem('persist:knowledge-bases'));
    expect(JSON.parse(knowledgeBases ?? '{}')).not.toHaveProperty('synchronizing');
    expect(pageErrors).toEqual([]);
  });

  it('starts the client at a deep address, which sends a visitor without a session to sign-in', async () => {
    page = await openPage();
    await page.goto(`${server.url}/x/library?settings=account`);
    await page.locator('#root > .frame').waitFor({ state: 'attached' });
    await page.waitForURL((url) => url.pathname === '/auth');
    expect(await page.title()).toBe('Corvexa');
    expect(pageErrors).toEqual([]);
  });
});
