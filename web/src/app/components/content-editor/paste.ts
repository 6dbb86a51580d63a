// Paste into the editor, in order: a fragment of the editor's own format,
// then HTML, then plain text (an address becomes a link item). Pasted HTML
// is parsed only in an inert document, its size capped; a fragment is
// decoded inside a guard and goes through the engine's shape check and
// normaliser before it is inserted.
import { Editor, Transforms, type Descendant } from 'slate';
import { normalizeFragment } from '../../../engine';
import { isWebAddress } from './urls';
import type { ContentElement, ContentText } from './types';

export const FRAGMENT_FORMAT = 'application/x-corvexa-fragment';
// Larger HTML than this is taken as plain text.
export const MAX_PASTED_HTML = 4 * 1024 * 1024;
const MAX_ENCODED_FRAGMENT = 6 * 1024 * 1024;

type Piece = string | ContentElement | ContentText;
type Result = Piece | Piece[] | null;

const ELEMENT_TAGS: Record<string, (el: HTMLElement) => Partial<ContentElement>> = {
  A: (el) => ({ type: 'link', url: el.getAttribute('href') ?? '' }),
  BLOCKQUOTE: () => ({ type: 'quote' }),
  H1: () => ({ type: 'heading-one' }),
  H2: () => ({ type: 'heading-two' }),
  H3: () => ({ type: 'heading-three' }),
  H4: () => ({ type: 'heading-four' }),
  H5: () => ({ type: 'heading-five' }),
  H6: () => ({ type: 'heading-six' }),
  IMG: (el) => ({ type: 'image', url: el.getAttribute('src') ?? '', caption: '' }),
  LI: () => ({ type: 'list-item' }),
  OL: () => ({ type: 'numbered-list' }),
  P: () => ({ type: 'paragraph' }),
  PRE: () => ({ type: 'code' }),
  UL: () => ({ type: 'bulleted-list' }),
};

const TEXT_TAGS: Record<string, string> = {
  CODE: 'code',
  DEL: 'strikethrough',
  EM: 'italic',
  I: 'italic',
  S: 'strikethrough',
  STRONG: 'bold',
  U: 'underline',
};

const TEXT_NODE = 3;
const ELEMENT_NODE = 1;

// Adjacent strings joined into one leaf; strings become leaves.
function asChildren(pieces: Piece[]): (ContentElement | ContentText)[] {
  const out: (ContentElement | ContentText)[] = [];
  let pending: string | null = null;
  for (const p of pieces) {
    if (typeof p === 'string') {
      pending = (pending ?? '') + p;
      continue;
    }
    if (pending !== null) out.push({ text: pending });
    pending = null;
    out.push(p);
  }
  if (pending !== null) out.push({ text: pending });
  return out;
}

function append(out: Piece[], result: Result): void {
  if (result === null) return;
  if (Array.isArray(result)) for (const piece of result) out.push(piece);
  else out.push(result);
}

// The pieces of one parsed node appended to `out`. Every node is visited
// once: a page's markup can nest marks hundreds deep.
function collect(node: globalThis.Node, out: Piece[]): void {
  if (node.nodeType === TEXT_NODE) {
    const text = node.textContent ?? '';
    out.push(text.includes('\n') ? text.replace(/\n/g, '') : text);
    return;
  }
  if (node.nodeType !== ELEMENT_NODE) return;
  const el = node as HTMLElement;
  const tag = el.nodeName.toUpperCase();
  if (tag === 'BR') {
    out.push('\n');
    return;
  }
  const mark = TEXT_TAGS[tag];
  if (mark) {
    let hasElements = false;
    for (let c = el.firstChild; c && !hasElements; c = c.nextSibling) hasElements = c.nodeType === ELEMENT_NODE;
    if (!hasElements) {
      out.push({ text: el.textContent ?? '', [mark]: true });
      return;
    }
    // Text right inside the tag takes its mark; elements inside convert as usual.
    for (let c = el.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === TEXT_NODE) out.push({ text: c.textContent ?? '', [mark]: true } as ContentText);
      else collect(c, out);
    }
    return;
  }
  let parent: globalThis.Node = el;
  if (tag === 'PRE' && el.firstChild?.nodeName.toUpperCase() === 'CODE') parent = el.firstChild;
  const children: Piece[] = [];
  for (let c = parent.firstChild; c; c = c.nextSibling) collect(c, children);
  if (children.length === 0) children.push({ text: '' });
  if (tag === 'BODY') {
    append(out, asChildren(children));
    return;
  }
  const make = ELEMENT_TAGS[tag];
  if (!make) {
    append(out, children);
    return;
  }
  let kept = children.filter((c) => c !== '');
  if (tag === 'A') {
    const joined = kept.map((c) => (typeof c === 'string' ? c : 'text' in c ? c.text : '')).join('');
    if (joined === '' && typeof kept[0] !== 'string') kept = [{ text: el.getAttribute('href') ?? '' }];
  }
  let elementChildren = asChildren(kept);
  if (tag === 'LI') {
    elementChildren = elementChildren.flatMap((c) =>
      'type' in c && (c as ContentElement).type === 'paragraph'
        ? ((c as ContentElement).children as (ContentElement | ContentText)[])
        : [c],
    );
  }
  if (elementChildren.length === 0) elementChildren = [{ text: '' }];
  out.push({ ...make(el), children: elementChildren } as ContentElement);
}

/** Converts a parsed HTML subtree into content nodes. */
export function deserializeHtmlToContent(node: globalThis.Node): Result {
  const out: Piece[] = [];
  collect(node, out);
  const tag = node.nodeType === ELEMENT_NODE ? node.nodeName.toUpperCase() : '';
  // A single node gives a single piece, except the body, marks and other
  // transparent tags, which give their list.
  if (node.nodeType === TEXT_NODE || tag === 'BR' || ELEMENT_TAGS[tag]) return out[0] ?? null;
  if (node.nodeType !== ELEMENT_NODE) return null;
  return out;
}

/** The document nodes of an HTML text, parsed in an inert document; null when it gives no list. */
export function htmlToContent(html: string): Descendant[] | null {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const result = deserializeHtmlToContent(doc.body);
  if (!Array.isArray(result)) {
    console.warn('Unexpected fragmentsRaw is not an array');
    return null;
  }
  return result.filter(
    (n) => !(typeof n === 'object' && 'text' in n && !('children' in n) && ['', '\n', '\n\n'].includes(n.text)),
  ) as Descendant[];
}

/** A fragment of the editor's own format from the clipboard, checked; null when there is none or it is not sound. */
export function clipboardFragment(data: DataTransfer): Descendant[] | null {
  let encoded = data.getData(FRAGMENT_FORMAT);
  if (!encoded) {
    const html = data.getData('text/html');
    // Parsed only when the attribute can be there: a large page pasted is
    // otherwise parsed twice.
    if (html && html.length <= MAX_PASTED_HTML && html.includes('data-slate-fragment')) {
      const doc = new DOMParser().parseFromString(html, 'text/html');
      encoded = doc.querySelector('[data-slate-fragment]')?.getAttribute('data-slate-fragment') ?? '';
    }
  }
  if (!encoded || encoded.length > MAX_ENCODED_FRAGMENT) return null;
  try {
    const decoded: unknown = JSON.parse(decodeURIComponent(window.atob(encoded)));
    return normalizeFragment(decoded) as Descendant[] | null;
  } catch {
    return null;
  }
}

export interface PasteOptions {
  onPasteSingleLink?: (url: string) => void;
  disablePasteLinkAsResource?: boolean;
  insertResource?: (url: string) => void;
}

/** Paste (`insertData`): fragment, HTML, then plain text or an address. */
export function insertContentData(editor: Editor, data: DataTransfer, options: PasteOptions): void {
  const fragment = clipboardFragment(data);
  if (fragment) {
    Transforms.insertFragment(editor, fragment);
    return;
  }
  const html = data.getData('text/html');
  if (html && html.length <= MAX_PASTED_HTML) {
    const nodes = htmlToContent(html);
    if (!nodes) return;
    try {
      // Large pastes are repaired by the engine in one pass first.
      const repaired = nodes.length > 50 ? ((normalizeFragment(nodes) as Descendant[] | null) ?? nodes) : nodes;
      Editor.withoutNormalizing(editor, () => Transforms.insertFragment(editor, repaired));
      Transforms.move(editor, { distance: 1, unit: 'character' });
    } catch (error) {
      console.warn('Error inserting data', error);
    }
    return;
  }
  const text = data.getData('text/plain');
  if (!text) return;
  if (isWebAddress(text)) {
    if (options.onPasteSingleLink) {
      options.onPasteSingleLink(text);
      return;
    }
    if (!options.disablePasteLinkAsResource && options.insertResource) {
      options.insertResource(text);
      return;
    }
  }
  editor.insertText(text);
}
