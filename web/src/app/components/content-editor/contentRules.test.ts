// The editor's rules headless: the shared fixture table through Slate's
// normalisation with our node rules (the same table the engine passes),
// random documents against the engine's one-pass normaliser, the mention
// window, pasted HTML and forged fragments, and the break and deletion
// overrides.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { createEditor, Editor, Transforms, type Descendant } from 'slate';
import { withHistory } from 'slate-history';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadContent, mentionSearch, normalizeFragment, resetEngineForTests, startEngine } from '../../../engine';
import { testSettings, wasmBinary } from '../../../testing/engineHarness';
import { withContentRules } from './contentRules';
import { htmlToContent, insertContentData } from './paste';

const fixtures = (name: string) =>
  JSON.parse(readFileSync(resolve(process.cwd(), '../model/tests/fixtures', name), 'utf8')) as Array<
    Record<string, unknown>
  >;

function headless(children: unknown[]): Editor {
  const editor = withContentRules(withHistory(createEditor()));
  editor.children = children as Descendant[];
  return editor;
}

function slateNormalize(doc: unknown[]): unknown[] {
  const editor = headless(structuredClone(doc));
  Editor.normalize(editor, { force: true });
  return editor.children;
}

beforeAll(async () => {
  await startEngine({ wasmBinary, storage: null, settings: testSettings });
});
afterAll(() => resetEngineForTests());

describe('normalisation', () => {
  it.each(fixtures('content_normalize.json').map((c) => [c.name as string, c]))('%s', (_name, c) => {
    // The engine's one pass, and Slate with our rules, give the same document.
    expect(loadContent(c.input).document).toEqual(c.output);
    if (c.slate === false) return; // an element without children cannot be held by Slate
    expect(slateNormalize(c.input as unknown[])).toEqual(c.output);
  });

  it('agrees with the engine on random documents', () => {
    let seed = 15;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const types = [
      'paragraph',
      'link',
      'mention',
      'image',
      'bulleted-list',
      'list-item',
      'quote',
      'odd',
      'numbered-list',
    ];
    const fill = (depth: number): unknown[] => {
      const out: unknown[] = [];
      const count = rand(4);
      for (let i = 0; i < count; i++) {
        if (depth > 3 || rand(3) === 0)
          out.push(rand(2) ? { text: ['', 'a', 'b'][rand(3)], bold: true } : { text: ['', 'a'][rand(2)] });
        else {
          const el: Record<string, unknown> = { type: types[rand(types.length)], children: fill(depth + 1) };
          if (rand(6) === 0) el.url = 'https://ex.com';
          if (rand(6) === 0) el.caption = '';
          out.push(el);
        }
      }
      return out;
    };
    let compared = 0;
    for (let round = 0; round < 400; round++) {
      const doc = fill(0);
      // Slate cannot walk an element with an empty list until it is repaired
      // at its own level; compare where both can start.
      const engine = loadContent(doc).document;
      let slate: unknown[];
      try {
        slate = slateNormalize(doc);
      } catch {
        continue;
      }
      expect(slate, JSON.stringify(doc)).toEqual(engine);
      compared++;
    }
    expect(compared).toBeGreaterThan(300);
  });
});

describe('the "@" window', () => {
  it.each(fixtures('mention_window.json').map((c) => [c.name as string, c]))('%s', (_name, c) => {
    const found = mentionSearch(c.before as string);
    expect(found.found).toBe(c.found);
    if (c.found) expect({ search: found.search, length: found.length }).toEqual({ search: c.search, length: c.length });
  });
});

describe('paste', () => {
  const cases: Array<[string, string, unknown[]]> = [
    [
      'B is plain text, STRONG is bold',
      '<p>a<b>b</b></p><p><strong>x</strong></p>',
      [
        { type: 'paragraph', children: [{ text: 'ab' }] },
        { type: 'paragraph', children: [{ bold: true, text: 'x' }] },
      ],
    ],
    [
      'an A holding only an IMG is a link with its address',
      '<a href="https://ex.com/p"><img src="https://ex.com/i.png"></a>',
      [{ type: 'link', url: 'https://ex.com/p', children: [{ text: 'https://ex.com/p' }] }],
    ],
    [
      'lists, headings, code and quotes',
      '<h2>T</h2><ul><li><p>one</p></li></ul><pre><code>x\ny</code></pre><blockquote>q</blockquote>',
      [
        { type: 'heading-two', children: [{ text: 'T' }] },
        { type: 'bulleted-list', children: [{ type: 'list-item', children: [{ text: 'one' }] }] },
        { type: 'code', children: [{ text: 'xy' }] },
        { type: 'quote', children: [{ text: 'q' }] },
      ],
    ],
    [
      'BR is a line feed, empty top-level text dropped',
      '<p>a<br>b</p>\n',
      [{ type: 'paragraph', children: [{ text: 'a\nb' }] }],
    ],
    [
      'a mark with elements inside keeps them unmarked',
      '<em>a<u>b</u></em>',
      [
        { text: 'a', italic: true },
        { text: 'b', underline: true },
      ],
    ],
    [
      'marks nested far deeper than any page needs: each tag read once',
      `<p>${'<em><u>'.repeat(40)}deep${'</u></em>'.repeat(40)} end</p>`,
      [{ type: 'paragraph', children: [{ text: 'deep', underline: true }, { text: ' end' }] }],
    ],
  ];
  it.each(cases)('%s', (_name, html, expected) => {
    expect(htmlToContent(html)).toEqual(expected);
  });

  it('stores hostile markup as data only', () => {
    const nodes = htmlToContent(
      '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script><a href="javascript:alert(1)">j</a>',
    );
    expect((window as { __ran?: number }).__ran).toBeUndefined();
    expect(nodes).toEqual([
      { type: 'image', url: 'x', caption: '', children: [{ text: '' }] },
      // A script's text is transparent markup like any other: plain text.
      { text: 'window.__ran=2' },
      { type: 'link', url: 'javascript:alert(1)', children: [{ text: 'j' }] },
    ]);
  });

  function clipboard(entries: Record<string, string>): DataTransfer {
    return { getData: (type: string) => entries[type] ?? '' } as DataTransfer;
  }
  const encode = (value: unknown) => btoa(encodeURIComponent(JSON.stringify(value)));

  it('takes our own fragment once the engine checked it, else falls through', () => {
    const editor = headless([{ type: 'paragraph', children: [{ text: '' }] }]);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    insertContentData(editor, clipboard({ 'application/x-corvexa-fragment': encode([{ text: 'frag' }]) }), {});
    expect(Editor.string(editor, [])).toBe('frag');
    // Forged: not Base64, then not a document: the HTML or text is used.
    for (const forged of ['%%%not-base64', encode({ evil: true }), encode([{ text: 1 }])]) {
      const e = headless([{ type: 'paragraph', children: [{ text: '' }] }]);
      Transforms.select(e, { path: [0, 0], offset: 0 });
      insertContentData(e, clipboard({ 'application/x-corvexa-fragment': forged, 'text/plain': 'plain' }), {});
      expect(Editor.string(e, [])).toBe('plain');
    }
    expect(normalizeFragment([{ type: 'paragraph', children: 'x' }])).toBeNull();
  });

  it('keeps two lines of text in one block and hands over an address', () => {
    const editor = headless([{ type: 'paragraph', children: [{ text: '' }] }]);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    insertContentData(editor, clipboard({ 'text/plain': 'one\ntwo' }), {});
    expect(editor.children).toEqual([{ type: 'paragraph', children: [{ text: 'one\ntwo' }] }]);
    const pasted: string[] = [];
    insertContentData(editor, clipboard({ 'text/plain': 'see https://ex.com now' }), {
      insertResource: (u) => pasted.push(u),
    });
    expect(pasted).toEqual(['see https://ex.com now']);
  });
});

describe('breaks and deletion', () => {
  it('Shift+Enter adds a line feed in a paragraph and splits a heading', () => {
    const editor = headless([
      { type: 'paragraph', children: [{ text: 'ab' }] },
      { type: 'heading-one', children: [{ text: 'cd' }] },
    ]);
    Transforms.select(editor, { path: [0, 0], offset: 1 });
    editor.insertSoftBreak();
    Transforms.select(editor, { path: [1, 0], offset: 1 });
    editor.insertSoftBreak();
    expect(editor.children).toEqual([
      { type: 'paragraph', children: [{ text: 'a\nb' }] },
      { type: 'heading-one', children: [{ text: 'c' }] },
      { type: 'heading-one', children: [{ text: 'd' }] },
    ]);
  });

  it('Backspace after an image removes the empty paragraph and keeps the image', () => {
    const image = { type: 'image', url: 'https://ex.com/p.png', caption: '', children: [{ text: '' }] };
    const editor = headless([image, { type: 'paragraph', children: [{ text: '' }] }]);
    Transforms.select(editor, { path: [1, 0], offset: 0 });
    editor.deleteBackward('character');
    expect(editor.children).toEqual([image]);
  });

  it('deleting everything leaves the empty document', () => {
    const editor = headless([
      { type: 'heading-one', children: [{ text: 'a' }] },
      { type: 'paragraph', children: [{ text: 'b' }] },
    ]);
    Transforms.select(editor, { anchor: { path: [0, 0], offset: 0 }, focus: { path: [1, 0], offset: 1 } });
    editor.deleteFragment();
    expect(Editor.string(editor, [])).toBe('');
    expect(editor.children.length).toBe(1);
  });
});
