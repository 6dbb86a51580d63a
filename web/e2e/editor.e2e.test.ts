// The note editor on the item page in chromium against the real server:
// typing and formatting survive a reload, "@" mentions make and remove
// "mention" relations on the server, pasted markup runs nothing, a viewer
// cannot edit, and an unreadable stored body is left alone. Screenshots at
// 1440×900 and 800×600 go to CORVEXA_SCREENSHOT_DIR (default: a folder
// under the temporary one).
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { readdir, readFile } from 'node:fs/promises';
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

const screenshots = process.env.CORVEXA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'corvexa-editor-screenshots');
const PASSWORD = 'note editor password';
// The item page saves the body after two quiet seconds.
const SAVED_WITHIN = 10_000;

let server: RunningServer;
let browser: FreshBrowser;
let page: Page;
let accounts = 0;
// Whatever the page showed as a dialog or threw: a pasted payload that ran.
let incidents: string[] = [];

beforeAll(async () => {
  mkdirSync(screenshots, { recursive: true });
  server = await startServer();
});

afterAll(async () => {
  await server?.stop();
});

beforeEach(async () => {
  incidents = [];
  browser = await launchFreshBrowser();
  page = await browser.context.newPage();
  page.on('dialog', (dialog) => {
    incidents.push(`dialog: ${dialog.message()}`);
    void dialog.dismiss();
  });
  page.on('pageerror', (error) => incidents.push(`page error: ${error.message}`));
  await page.setViewportSize(SCREEN_SIZES[0]);
});

afterEach(async ({ task }) => {
  if (task.result?.state === 'fail' && page) {
    const name = task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 60);
    await page.screenshot({ path: path.join(screenshots, `editor-failed-${name}.png`) }).catch(() => {});
  }
  await browser?.close();
});

function shoot(name: string): Promise<void> {
  return screenshotAtSizes(page, screenshots, `editor-${name}`);
}

interface Mind {
  id: string;
  idToken: string;
  kbToken: string;
  email: string;
}

interface Relation {
  id: string;
  name?: string;
  sourceNodeId: string;
  targetNodeId: string;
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

async function account(): Promise<{ email: string; idToken: string }> {
  accounts += 1;
  const email = `editor${accounts}-${Date.now()}@example.com`;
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
  // The set-up and the item page's explanation are behind them.
  for (const key of ['CORVEXA_AI_V2', 'initial_kb_creation', 'ORGANIZE_YOUR_ITEMS_POPUP']) {
    await core({ idToken: data.id_token }, 'POST', `onboarding/steps/${key}/complete`);
  }
  return { email, idToken: data.id_token };
}

async function newMind(): Promise<Mind> {
  const { email, idToken } = await account();
  const form = new FormData();
  form.append('name', 'Editor tests');
  form.append('public', 'false');
  const mind = await core<{ id: string }>({ idToken }, 'POST', 'knowledge-base', { form });
  const { kb_token: kbToken } = await core<{ kb_token: string }>({ idToken }, 'GET', `knowledge-base/${mind.id}/token`);
  return { id: mind.id, idToken, kbToken, email };
}

const newNode = (mind: Mind, name: string, text = '') =>
  core<{ id: string }>(mind, 'POST', 'node', {
    json: { name, color: 'accent', icon: 'NoteDefault', contents: [{ type: 'paragraph', children: [{ text }] }] },
  });

const storedBody = async (mind: Mind, id: string) =>
  JSON.stringify((await core<{ contents: unknown }>(mind, 'GET', `node/${id}`)).contents);

const relations = async (mind: Mind) =>
  (await core<{ relations: Relation[] }>(mind, 'GET', `knowledge-base/${mind.id}/compact`)).relations;

const mentionCount = async (mind: Mind, source: string, target: string) =>
  (await relations(mind)).filter((r) => r.sourceNodeId === source && r.targetNodeId === target).length;

async function signIn(email: string): Promise<void> {
  await page.goto(`${server.url}/auth`);
  await page.getByPlaceholder('Username').fill(email);
  await page.getByPlaceholder('Password').fill(PASSWORD);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await page.waitForURL((url) => !url.pathname.startsWith('/auth'), { timeout: 20_000 });
}

/** Opens the item page and puts the caret at the end of the body. */
async function openBody(mind: Mind, id: string): Promise<void> {
  await page.goto(`${server.url}/${mind.id}/library/${id}`);
  const body = page.getByTestId('item-body-editor');
  await body.waitFor({ timeout: 20_000 });
  await body.click();
  await page.keyboard.press('Control+End');
}

const toolbarButton = (name: string) => page.getByRole('toolbar', { name: 'Formatting' }).getByRole('button', { name });

/** Pastes `data` (format → text) into the editable body at the caret. */
async function paste(data: Record<string, string>): Promise<void> {
  await page.getByTestId('item-body-editor').evaluate((field, entries) => {
    const transfer = new DataTransfer();
    for (const [format, text] of Object.entries(entries)) transfer.setData(format, text);
    // Chromium hands a paste with more than plain text to the editor as this input event.
    field.dispatchEvent(
      new InputEvent('beforeinput', {
        inputType: 'insertFromPaste',
        dataTransfer: transfer,
        bubbles: true,
        cancelable: true,
      }),
    );
  }, data);
}

/** Types "@" and `term`, waits for `name` among the server's suggestions and picks it. */
async function mention(term: string, name: string): Promise<void> {
  await page.keyboard.type(`@${term}`, { delay: 30 });
  const menu = page.getByRole('listbox', { name: 'Mention suggestions' });
  await menu.getByRole('option', { name }).waitFor({ timeout: 10_000 });
  await menu.getByRole('option', { name }).click();
  await menu.waitFor({ state: 'detached' });
}

// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

describe('the note editor on the item page', () => {
  it('saves typed, formatted text with a link and a picture after the quiet period, and shows it after a reload', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Formatted note');
    await page.setViewportSize(SCREEN_SIZES[0]);
    await signIn(mind.email);
    await openBody(mind, note.id);
    await shoot('empty');

    await toolbarButton('Headings').hover();
    await toolbarButton('Heading 1').click();
    await page.keyboard.type('Field notes');
    // Enter splits the heading; toggling it again makes the new block a paragraph.
    await page.keyboard.press('Enter');
    await toolbarButton('Headings').hover();
    await toolbarButton('Heading 1').click();
    await page.keyboard.type('Plain then ');
    await toolbarButton('Bold').click();
    await page.keyboard.type('strong words');
    await toolbarButton('Bold').click();
    await page.keyboard.type(' and plain again');
    await page.keyboard.press('Enter');
    await toolbarButton('Bulleted list').click();
    await page.keyboard.type('first point');
    await page.keyboard.press('Enter');
    await page.keyboard.type('second point');
    // A new, empty item lifted out of the list with the same button.
    await page.keyboard.press('Enter');
    await toolbarButton('Bulleted list').click();
    await page.keyboard.type('After the list ');
    await toolbarButton('Link').hover();
    await page.getByPlaceholder('Input URL').fill('https://example.com/field');
    await page.getByPlaceholder('Input text').fill('the field site');
    await page.getByRole('button', { name: 'Insert' }).click();

    const picture = path.join(tmpdir(), `editor-e2e-${Date.now()}.png`);
    writeFileSync(picture, PNG);
    await page.getByTestId('ce-picture-input').setInputFiles(picture);
    await page.locator('.ce-figure img').waitFor({ timeout: 15_000 });
    await shoot('formatted');

    await expect
      .poll(async () => storedBody(mind, note.id), { timeout: SAVED_WITHIN })
      .toMatch(/"image".*"url":"[^"]+"/);
    const stored = JSON.parse(await storedBody(mind, note.id)) as unknown[];
    const text = JSON.stringify(stored);
    expect(text).toContain('"heading-one"');
    expect(text).toMatch(/\{"text":"strong words","bold":true\}|\{"bold":true,"text":"strong words"\}/);
    expect(text).toContain('"bulleted-list"');
    expect(text).toMatch(/"type":"link"[^}]*"url":"https:\/\/example\.com\/field"/);

    await page.reload();
    const body = page.getByTestId('item-body-editor');
    await body.waitFor({ timeout: 20_000 });
    await body.locator('h1', { hasText: 'Field notes' }).waitFor();
    expect(await body.locator('strong').textContent()).toBe('strong words');
    expect(await body.locator('ul > li').allTextContents()).toEqual(['first point', 'second point']);
    const link = body.locator('.ce-link', { hasText: 'the field site' });
    expect(await link.getAttribute('data-live')).toBe('true');
    await body.locator('.ce-figure img').waitFor();
    // The reloaded document is the saved one: nothing to save again.
    expect(await storedBody(mind, note.id)).toBe(text);
    expect(incidents).toEqual([]);
  });

  it('relates a picked item once however quickly it is picked, and unrelates it with its last mention', async () => {
    const mind = await newMind();
    const source = await newNode(mind, 'Mention source');
    const zebra = await newNode(mind, 'Zebra facts');
    const yak = await newNode(mind, 'Yak habits');
    await signIn(mind.email);
    await openBody(mind, source.id);

    await page.keyboard.type('See ');
    await page.keyboard.type('@Zeb', { delay: 30 });
    const menu = page.getByRole('listbox', { name: 'Mention suggestions' });
    await menu.getByRole('option', { name: 'Zebra facts' }).waitFor({ timeout: 10_000 });
    await shoot('mention-list');
    await menu.getByRole('option', { name: 'Zebra facts' }).click();
    const body = page.getByTestId('item-body-editor');
    await body.locator('.ce-mention', { hasText: 'Zebra facts' }).waitFor();
    await expect.poll(() => mentionCount(mind, source.id, zebra.id), { timeout: 10_000 }).toBe(1);
    expect((await relations(mind)).find((r) => r.targetNodeId === zebra.id)?.name).toBe('mention');

    // Two picks of the same item in quick succession: one relation.
    await page.keyboard.type(' and ');
    await mention('Yak', 'Yak habits');
    await mention('Yak', 'Yak habits');
    expect(await body.locator('.ce-mention', { hasText: 'Yak habits' }).count()).toBe(2);
    await expect.poll(() => mentionCount(mind, source.id, yak.id), { timeout: 10_000 }).toBe(1);
    await page.waitForTimeout(1500);
    expect(await mentionCount(mind, source.id, yak.id)).toBe(1);

    // One of two mentions goes: the relation stays.
    const yaks = body.locator('.ce-mention', { hasText: 'Yak habits' });
    while ((await yaks.count()) === 2) await page.keyboard.press('Backspace');
    await page.waitForTimeout(1500);
    expect(await mentionCount(mind, source.id, yak.id)).toBe(1);
    // The last one goes: that relation only.
    while ((await yaks.count()) === 1) await page.keyboard.press('Backspace');
    await expect.poll(() => mentionCount(mind, source.id, yak.id), { timeout: 10_000 }).toBe(0);
    expect(await mentionCount(mind, source.id, zebra.id)).toBe(1);

    // The saved body keeps the remaining mention, and the reloaded page shows it as a chip.
    await expect
      .poll(async () => (await storedBody(mind, source.id)).match(/Yak habits|Zebra facts/g), { timeout: SAVED_WITHIN })
      .toEqual(['Zebra facts', 'Zebra facts']);
    await page.reload();
    await page.getByTestId('item-body-editor').locator('.ce-mention', { hasText: 'Zebra facts' }).waitFor({
      timeout: 20_000,
    });
    expect(incidents).toEqual([]);
  });

  it('turns a selected phrase into a new note mentioned in its place, related once, with its card on hover', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Party plans', 'Plan the garden party soon');
    await signIn(mind.email);
    await openBody(mind, note.id);
    const button = page.getByRole('button', { name: 'Create new item' });
    const body = page.getByTestId('item-body-editor');
    // Selects `part` of the body's text, as a drag of the pointer would.
    const select = async (part: string) => {
      await body.evaluate((field, wanted) => {
        const walker = document.createTreeWalker(field, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          const at = n.textContent!.indexOf(wanted);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(n, at);
          range.setEnd(n, at + wanted.length);
          getSelection()!.removeAllRanges();
          getSelection()!.addRange(range);
          return;
        }
        throw new Error(`no text ${wanted}`);
      }, part);
      await page.waitForTimeout(400);
    };
    // One letter, or a space and a letter: no offer.
    await select('g');
    expect(await button.count()).toBe(0);
    await select(' g');
    expect(await button.count()).toBe(0);

    // "garden party" selected: the button stands above the selection.
    await select('garden party');
    await button.waitFor();
    const selectionTop = await page.evaluate(() => getSelection()!.getRangeAt(0).getBoundingClientRect().top);
    const place = (await button.boundingBox())!;
    expect(place.y).toBeLessThan(selectionTop);
    await shoot('create-new-item');
    await button.click();

    const chip = body.locator('.ce-mention', { hasText: 'garden party' });
    await chip.waitFor({ timeout: 10_000 });
    expect(await button.count()).toBe(0);
    expect((await body.textContent())?.replace(/\uFEFF/g, '')).toBe('Plan the garden party soon');
    const made = (
      await core<{ nodes: { id: string; name: string; type: string }[] }>(
        mind,
        'GET',
        `knowledge-base/${mind.id}/compact`,
      )
    ).nodes.filter((n) => n.name === 'garden party');
    expect(made).toHaveLength(1);
    expect(made[0].type).toBe('Note');
    await expect.poll(() => mentionCount(mind, note.id, made[0].id), { timeout: 10_000 }).toBe(1);
    expect((await relations(mind)).find((r) => r.targetNodeId === made[0].id)?.name).toBe('mention');
    await expect
      .poll(() => storedBody(mind, note.id), { timeout: SAVED_WITHIN })
      .toMatch(new RegExp(`"type":"mention".*"id":"${made[0].id}"`));
    await page.waitForTimeout(1000);
    expect(await mentionCount(mind, note.id, made[0].id)).toBe(1);

    // Hovering the chip shows the new note's card; clicking it opens the note.
    await chip.locator('.ce-mention-chip').hover();
    const card = page.getByTestId('mention-card');
    await card.getByText('garden party').waitFor();
    expect((await card.boundingBox())!.width).toBeLessThanOrEqual(280);
    await shoot('mention-card');
    await card.click();
    await page.waitForURL((url) => url.pathname.endsWith(`/library/${made[0].id}`), { timeout: 10_000 });
    expect(incidents).toEqual([]);
  });

  it('moves between a picture, its caption and the next block with Up, Down and Enter', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Captioned');
    await core(mind, 'PATCH', `node/${note.id}`, {
      json: {
        contents: [
          { type: 'paragraph', children: [{ text: 'Above the picture' }] },
          { type: 'image', url: 'https://example.invalid/dot.png', caption: '', children: [{ text: '' }] },
          { type: 'paragraph', children: [{ text: 'Below the picture' }] },
        ],
      },
    });
    await signIn(mind.email);
    await page.goto(`${server.url}/${mind.id}/library/${note.id}`);
    const body = page.getByTestId('item-body-editor');
    await body.getByText('Above the picture').click();
    await page.keyboard.press('End');
    // Down from the text onto the picture, Down again into its caption field.
    await page.keyboard.press('ArrowDown');
    const caption = page.getByPlaceholder('Image Caption');
    await caption.waitFor();
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => caption.evaluate((field) => field === document.activeElement)).toBe(true);
    await page.keyboard.type('A dot');
    await shoot('caption');
    // Up: back on the picture, the caption kept.
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => caption.evaluate((field) => field === document.activeElement)).toBe(false);
    await expect.poll(() => caption.inputValue()).toBe('A dot');
    // Into the caption again, Down: the start of the next block.
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => caption.evaluate((field) => field === document.activeElement)).toBe(true);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.type('>');
    await body.getByText('>Below the picture').waitFor();
    // Enter in the caption (Left twice onto the picture, Down): a new paragraph after
    // the picture, the cursor in it.
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await caption.waitFor();
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => caption.evaluate((field) => field === document.activeElement)).toBe(true);
    await page.keyboard.press('Enter');
    await page.keyboard.type('Between');
    await expect
      .poll(() => body.locator('[data-slate-node="element"]:not([data-slate-node="element"] *)').allTextContents(), {
        timeout: 5_000,
      })
      .toEqual(['Above the picture', expect.stringContaining('A dot'), 'Between', '>Below the picture']);
    await expect
      .poll(() => storedBody(mind, note.id), { timeout: SAVED_WITHIN })
      .toMatch(/"caption":"A dot".*"Between".*">Below the picture"/);
    expect(incidents).toEqual([]);
  });

  it('takes the focus with the caret at the start of the body when the page opens', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Focused', 'First words');
    await signIn(mind.email);
    await page.goto(`${server.url}/${mind.id}/library/${note.id}`);
    const body = page.getByTestId('item-body-editor');
    await body.getByText('First words').waitFor({ timeout: 20_000 });
    await expect.poll(() => body.evaluate((field) => field.contains(document.activeElement))).toBe(true);
    await page.keyboard.type('New ');
    await body.getByText('New First words').waitFor();
  });

  it('keeps only the text of pasted markup and runs none of it', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Paste target');
    await signIn(mind.email);
    await openBody(mind, note.id);
    await page.evaluate(() => ((window as unknown as { ran: string[] }).ran = []));
    const html = [
      '<p>Pasted <strong>bold</strong> words</p>',
      '<script>alert("script ran")</script>',
      '<img src="x-missing" onerror="alert(\'onerror ran\')">',
      '<p onclick="alert(\'onclick ran\')">Click this line</p>',
      '<a href="javascript:alert(\'link ran\')">a trap link</a>',
    ].join('');
    await paste({ 'text/html': html, 'text/plain': 'Pasted bold words' });
    const body = page.getByTestId('item-body-editor');
    await body.getByText('Click this line').waitFor();
    // Bold written with B is plain text by design; STRONG is bold.
    await expect.poll(() => body.locator('strong').textContent()).toBe('bold');
    expect(await body.locator('script, [onclick], [onerror]').count()).toBe(0);
    await body.getByText('Click this line').click();
    const trap = body.locator('.ce-link', { hasText: 'a trap link' });
    expect(await trap.getAttribute('data-live')).toBe('false');
    await trap.click();
    const open = body.getByRole('button', { name: 'Open' });
    if (await open.count()) await open.click();

    // A forged fragment of the editor's own format: refused, the HTML beside it is used.
    const forged = Buffer.from(encodeURIComponent('[{"type":"paragraph","children":[{"bad":1}]}]')).toString('base64');
    await paste({
      'application/x-corvexa-fragment': forged,
      'text/html': '<p>From the markup</p>',
      'text/plain': 'From the text',
    });
    await body.getByText('From the markup').waitFor();
    await page.waitForTimeout(500);
    expect(incidents).toEqual([]);
    await expect.poll(() => storedBody(mind, note.id), { timeout: SAVED_WITHIN }).toContain('From the markup');
    const stored = await storedBody(mind, note.id);
    expect(stored).not.toMatch(/onclick|onerror|<script/i);
  });

  it('shows the body to a viewer without a toolbar and takes no typing', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Shared note', 'Only to read');
    const viewer = await account();
    await core(mind, 'POST', 'kb-collab/invite', {
      json: { email: viewer.email, permissions: { view: true, modify: false, remove: false, expand: false } },
    });
    let code = '';
    await expect
      .poll(
        async () => {
          const outbox = path.join(server.dataDir, 'outbox');
          for (const file of await readdir(outbox).catch(() => [] as string[])) {
            const text = (await readFile(path.join(outbox, file), 'utf8')).replace(/=\r?\n/g, '');
            if (!text.toLowerCase().includes(viewer.email.toLowerCase())) continue;
            code = /\/collaborate\/([A-Za-z0-9_-]+)/.exec(text)?.[1] ?? code;
          }
          return code;
        },
        { timeout: 10_000 },
      )
      .not.toBe('');
    await signIn(viewer.email);
    await page.goto(`${server.url}/collaborate/${code}`);
    await page.waitForURL((url) => url.pathname.startsWith(`/${mind.id}`), { timeout: 20_000 });
    await page.goto(`${server.url}/${mind.id}/library/${note.id}`);
    const body = page.getByTestId('item-body-editor');
    await body.getByText('Only to read').waitFor({ timeout: 20_000 });
    expect(await body.getAttribute('contenteditable')).toBe('false');
    expect(await page.getByRole('toolbar', { name: 'Formatting' }).count()).toBe(0);
    await body.click();
    await page.keyboard.type('viewer typing');
    await page.keyboard.type('@Sha');
    await page.waitForTimeout(800);
    expect(await body.textContent()).not.toContain('viewer typing');
    expect(await page.getByRole('listbox', { name: 'Mention suggestions' }).count()).toBe(0);
    await shoot('read-only');
    expect(await storedBody(mind, note.id)).toContain('Only to read');
  });

  it('edits a long note across and beyond its boxes of blocks, a link bar at a box edge shown whole', async () => {
    const mind = await newMind();
    // 250 blocks: boxes of 100, 100 and 50; the 100th block ends in a link.
    const contents = Array.from({ length: 250 }, (_, i) =>
      i === 99
        ? {
            type: 'paragraph',
            children: [
              { text: 'Block 99 ' },
              { type: 'link', url: 'https://example.com/edge', children: [{ text: 'edge' }] },
              { text: '' },
            ],
          }
        : { type: 'paragraph', children: [{ text: `Block ${i}` }] },
    );
    const note = await core<{ id: string }>(mind, 'POST', 'node', {
      json: { name: 'Long note', color: 'accent', icon: 'NoteDefault', contents },
    });
    await signIn(mind.email);
    await page.goto(`${server.url}/${mind.id}/library/${note.id}`);
    const body = page.getByTestId('item-body-editor');
    await body.getByText('Block 0', { exact: true }).waitFor({ timeout: 20_000 });
    const boxes = body.locator('[data-slate-chunk]');
    await expect.poll(() => boxes.count()).toBe(3);
    // The last box is far below the view: drawn in the document, skipped by the browser.
    const last = body.getByText('Block 249', { exact: true });
    expect(await last.evaluate((el) => el.checkVisibility({ contentVisibilityAuto: true }))).toBe(false);

    // The link bar hangs below the first box into the second; with the
    // pointer elsewhere it is still on top.
    const link = body.getByText('edge', { exact: true });
    await link.scrollIntoViewIfNeeded();
    await link.click();
    const copy = body.getByRole('button', { name: 'Copy' });
    await copy.waitFor();
    await page.mouse.move(1, 1);
    await expect
      .poll(() =>
        copy.evaluate((button) => {
          const r = button.getBoundingClientRect();
          return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === button;
        }),
      )
      .toBe(true);

    // Blocks are as far apart across a box edge as inside a box.
    const gaps = await body.evaluate((b) => {
      const rect = (text: string) =>
        Array.from(b.querySelectorAll('p'))
          .find((p) => p.textContent?.startsWith(text))!
          .getBoundingClientRect();
      return [rect('Block 99').top - rect('Block 98').bottom, rect('Block 100').top - rect('Block 99').bottom];
    });
    expect(gaps[1]).toBeCloseTo(gaps[0], 0);

    // Backspace at the start of the second box joins its first block to the
    // last one of the first box; Enter parts them again.
    await body.getByText('Block 100', { exact: true }).click();
    await page.keyboard.press('Home');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('+');
    await body.getByText('+Block 100').waitFor();
    await page.keyboard.press('Enter');
    await page.keyboard.type('again ');
    await body.getByText('again Block 100', { exact: true }).waitFor();
    // The end of the note, in the box that was skipped.
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' and the end');
    await body.getByText('Block 249 and the end', { exact: true }).waitFor();
    await expect.poll(() => storedBody(mind, note.id), { timeout: SAVED_WITHIN }).toContain('"Block 249 and the end"');
    type Stored = { text?: string; children?: Stored[] };
    const textOf = (n: Stored): string => n.text ?? (n.children ?? []).map(textOf).join('');
    const stored = (JSON.parse(await storedBody(mind, note.id)) as Stored[]).map(textOf);
    expect(stored).toHaveLength(250);
    expect(stored.slice(98, 102)).toEqual(['Block 98', 'Block 99 edge+', 'again Block 100', 'Block 101']);
    // Everything selected and replaced, the skipped box too.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Control+Shift+End');
    await page.keyboard.type('Only this');
    await expect.poll(() => body.textContent()).toBe('Only this');
    await page.keyboard.press('Control+z');
    await body.getByText('Block 249 and the end', { exact: true }).waitFor();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('All of it');
    await expect.poll(() => body.textContent()).toBe('All of it');
    await expect
      .poll(() => storedBody(mind, note.id), { timeout: SAVED_WITHIN })
      .toBe('[{"type":"paragraph","children":[{"text":"All of it"}]}]');
    expect(incidents).toEqual([]);
  });

  it('opens an unreadable stored body empty with a warning and leaves it stored until the user types', async () => {
    const mind = await newMind();
    const note = await newNode(mind, 'Damaged note', 'will be damaged');
    // A body written by something other than this server, which refuses such shapes.
    const damaged = '[{"oops":1},{"children":"not a list"}]';
    execFileSync('sqlite3', [
      path.join(server.dataDir, 'corvexa.db'),
      `UPDATE nodes SET contents = '${damaged}' WHERE id = '${note.id}'`,
    ]);
    await signIn(mind.email);
    await page.goto(`${server.url}/${mind.id}/library/${note.id}`);
    await page.getByText('This note could not be read.', { exact: false }).waitFor({ timeout: 20_000 });
    await shoot('unreadable');
    await page.waitForTimeout(3500);
    const raw = () =>
      execFileSync('sqlite3', [
        path.join(server.dataDir, 'corvexa.db'),
        `SELECT contents FROM nodes WHERE id = '${note.id}'`,
      ])
        .toString()
        .trim();
    expect(raw()).toBe(damaged);

    await page.getByTestId('item-body-editor').click();
    await page.keyboard.type('A fresh start');
    await expect.poll(() => page.getByText('This note could not be read.', { exact: false }).count()).toBe(0);
    await expect.poll(async () => storedBody(mind, note.id), { timeout: SAVED_WITHIN }).toContain('A fresh start');
    expect(incidents).toEqual([]);
  });
});
