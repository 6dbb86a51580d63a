// The editing operations of the toolbar, the shortcuts, the link panel and
// the mention search: marks, block formats and alignment, links, images and
// mentions. Each either completes or leaves the document as far as it got.
import { Editor, Element, Node, Path, Range, Text, Transforms } from 'slate';
import { ReactEditor } from 'slate-react';
import { LIST_TYPES, TEXT_ALIGN_TYPES, type ContentElement, type Mark, type MentionValueProps } from './types';

function focus(editor: Editor) {
  try {
    ReactEditor.focus(editor);
  } catch {
    // not mounted (headless tests)
  }
}

export function isMarkActive(editor: Editor, mark: Mark): boolean {
  try {
    const marks = Editor.marks(editor) as Record<string, unknown> | null;
    return marks?.[mark] === true;
  } catch {
    return false;
  }
}

export function toggleMark(editor: Editor, mark: Mark): void {
  focus(editor);
  if (isMarkActive(editor, mark)) editor.removeMark(mark);
  else editor.addMark(mark, true);
}

export function isBlockActive(
  editor: Editor,
  format: string,
  key: 'type' | 'align' = TEXT_ALIGN_TYPES.includes(format) ? 'align' : 'type',
): boolean {
  const { selection } = editor;
  if (!selection) return false;
  try {
    const [match] = Editor.nodes(editor, {
      at: Editor.unhangRange(editor, selection),
      match: (n) => Element.isElement(n) && (n as ContentElement)[key] === format,
    });
    return !!match;
  } catch {
    return false;
  }
}

export function toggleBlock(editor: Editor, format: string): void {
  try {
    if (editor.children.length > 0) focus(editor);
    const isAlign = TEXT_ALIGN_TYPES.includes(format);
    const active = isBlockActive(editor, format, isAlign ? 'align' : 'type');
    const isList = LIST_TYPES.includes(format);
    Editor.withoutNormalizing(editor, () => {
      if (!isAlign) {
        Transforms.unwrapNodes(editor, {
          match: (n) => Element.isElement(n) && LIST_TYPES.includes((n as ContentElement).type ?? ''),
          split: true,
        });
      }
      const blocks = (n: Node) => Element.isElement(n) && !editor.isInline(n) && Editor.isBlock(editor, n);
      if (isAlign) {
        if (active) Transforms.unsetNodes(editor, 'align', { match: blocks, mode: 'lowest' });
        else Transforms.setNodes(editor, { align: format }, { match: blocks, mode: 'lowest' });
      } else {
        const type = active ? 'paragraph' : isList ? 'list-item' : format;
        Transforms.setNodes(editor, { type }, { match: blocks, mode: 'lowest' });
      }
      if (isList && !active) Transforms.wrapNodes(editor, { type: format, children: [] });
    });
  } catch (error) {
    console.warn('[editor] toggleBlock', error);
  }
}

export function removeLink(editor: Editor): void {
  Transforms.unwrapNodes(editor, { match: (n) => Element.isElement(n) && (n as ContentElement).type === 'link' });
}

function elementAtFocus(editor: Editor): [ContentElement, Path] | null {
  const { selection } = editor;
  if (!selection) return null;
  const path = Path.parent(selection.focus.path);
  return [Node.get(editor, path) as ContentElement, path];
}

export function insertLink(editor: Editor, url: string, text: string): void {
  focus(editor);
  if (!url) return;
  const link: ContentElement = {
    type: 'link',
    url,
    href: url,
    children: [{ text: text || url, identifier: `${Date.now()}-${url}` }],
  };
  if (!editor.selection) {
    Transforms.insertNodes(editor, link, { at: [editor.children.length] });
    return;
  }
  const holder = elementAtFocus(editor);
  if (holder && holder[0].type === 'link') removeLink(editor);
  const after = elementAtFocus(editor);
  if (after && editor.isVoid(after[0])) {
    const blockPath = after[0].type === 'mention' ? Path.parent(after[1]) : after[1];
    const at = Path.next(blockPath);
    Transforms.insertNodes(
      editor,
      { type: 'paragraph', children: [{ text: '' }, link, { text: '' }] },
      { at, select: true },
    );
    return;
  }
  if (Range.isCollapsed(editor.selection)) {
    Transforms.insertNodes(editor, link, { select: true });
    return;
  }
  Transforms.wrapNodes(editor, { type: 'link', url, href: url, children: [] }, { split: true });
  Transforms.collapse(editor, { edge: 'end' });
}

export function insertImage(
  editor: Editor,
  node: { id: string; name?: string; resource?: { url?: string; type?: string } },
): boolean {
  const image: ContentElement = {
    type: 'image',
    url: node.resource?.url,
    caption: node.name ?? '',
    value: {
      type: 'Resource',
      node: { id: node.id, name: node.name },
      resource: { url: node.resource?.url, type: node.resource?.type },
    },
    children: [{ text: node.name ?? '' }],
  };
  Transforms.insertNodes(editor, image);
  return true;
}

/** The name a mention's text leaf holds. */
export function mentionName(value: MentionValueProps): string {
  return value.node?.name ?? value.area?.name ?? value.label?.name ?? 'Unknown Node';
}

/** Replaces `range` (the at sign and the term) by a mention of `value`. */
export function insertMention(
  editor: Editor,
  range: Range,
  value: MentionValueProps,
  identifier?: string | number,
): boolean {
  if (!value.type) return false;
  const mention: ContentElement = {
    type: 'mention',
    value,
    children: [{ text: mentionName(value), identifier: identifier ?? value.node?.id ?? Date.now() }],
  };
  replaceWithInline(editor, range, mention);
  return true;
}

/**
 * Deletes `range` (from its start to its end, whichever way it was
 * selected), puts `inline` at its start and the cursor just after it.
 */
export function replaceWithInline(editor: Editor, range: Range, inline: ContentElement): void {
  const [start, end] = Range.edges(range);
  Transforms.select(editor, { anchor: start, focus: end });
  Transforms.delete(editor);
  Transforms.insertNodes(editor, inline);
  Transforms.move(editor);
}

/** The plain text of `range`: every leaf's text, mentions' names included, nothing between blocks. */
export function plainText(editor: Editor, range: Range): string {
  try {
    return Editor.string(editor, range, { voids: true });
  } catch {
    return '';
  }
}

/** The mention values in `nodes` (the document), in order. */
export function mentionValues(nodes: Node[]): MentionValueProps[] {
  const out: MentionValueProps[] = [];
  const stack: Node[] = [...nodes].reverse();
  while (stack.length) {
    const n = stack.pop() as Node;
    if (Text.isText(n)) continue;
    const el = n as ContentElement;
    if (el.type === 'mention') {
      if (el.value) out.push(el.value);
      continue;
    }
    if (Array.isArray(el.children)) for (let i = el.children.length - 1; i >= 0; i--) stack.push(el.children[i]);
  }
  return out;
}

/**
 * The text from up to 50 characters before the cursor to the cursor,
 * within the cursor's own text run (not across blocks, inline elements or
 * their edges); null without a collapsed cursor.
 */
export function textBeforeCursor(editor: Editor): { text: string; anchor: Path; offset: number } | null {
  const { selection } = editor;
  if (!selection || !Range.isCollapsed(selection)) return null;
  const { path, offset } = selection.anchor;
  const leaf = Node.get(editor, path);
  if (!Text.isText(leaf)) return null;
  // The run: this leaf and the leaves before it with the same parent, up to
  // an inline element.
  const parentPath = Path.parent(path);
  const parent = Node.get(editor, parentPath) as ContentElement;
  let text = leaf.text.slice(0, offset);
  for (let i = path[path.length - 1] - 1; i >= 0 && text.length < 200; i--) {
    const sibling = parent.children[i];
    if (!Text.isText(sibling)) break;
    text = sibling.text + text;
  }
  return { text, anchor: path, offset };
}

/**
 * The caret to the start or the end of the whole body, or with `extend` the
 * selection's moving end. Done here and not left to the browser: it stops
 * at the first block of a run it has not laid out.
 */
export function selectDocumentEdge(editor: Editor, edge: 'start' | 'end', extend: boolean): void {
  if (editor.children.length === 0) return;
  const point = edge === 'start' ? Editor.start(editor, []) : Editor.end(editor, []);
  const anchor = extend && editor.selection ? editor.selection.anchor : point;
  Transforms.select(editor, { anchor, focus: point });
}
