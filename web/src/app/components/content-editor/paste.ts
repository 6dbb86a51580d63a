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

function flat(results: Result[]): Piece[] {
  const out: Piece[] = [];
  for (const r of results) {
    if (r === null) continue;
    if (Array.isArray(r)) out.push(...r);
    else out.push(r);
  }
  return out;
}

/** Converts a parsed HTML subtree into content nodes. */
export function deserializeHtmlToContent(node: globalThis.Node): Result {
  if (node.nodeType === TEXT_NODE) return (node.textContent ?? '').replace(/\n/g, '');
  if (node.nodeType !== ELEMENT_NODE) return null;
  const el = node as HTMLElement;
  const tag = el.nodeName.toUpperCase();
  if (tag === 'BR') return '\n';
  let parent: globalThis.Node = el;
  if (tag === 'PRE' && el.childNodes[0]?.nodeName.toUpperCase() === 'CODE') parent = el.childNodes[0];
  let children = flat(Array.from(parent.childNodes).map(deserializeHtmlToContent));
  if (children.length === 0) children = [{ text: '' }];
  if (tag === 'BODY') return asChildren(children);
  const make = ELEMENT_TAGS[tag];
  if (make) {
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
    return { ...make(el), children: elementChildren } as ContentElement;
  }
  const mark = TEXT_TAGS[tag];
  if (mark) {
    const hasElements = Array.from(el.childNodes).some((c) => c.nodeType === ELEMENT_NODE);
    if (!hasElements) return [{ text: el.textContent ?? '', [mark]: true }];
    // The tag's other children are converted by walking them in place: the
    // same result as re-reading their markup, without parsing it again.
    return flat(
      Array.from(el.childNodes).map((c) =>
        c.nodeType === TEXT_NODE
          ? ({ text: c.textContent ?? '', [mark]: true } as ContentText)
          : deserializeHtmlToContent(c),
      ),
    );
  }
  return children;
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
