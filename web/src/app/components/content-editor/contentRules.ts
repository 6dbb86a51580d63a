// The editor's document rules over Slate: which elements are inline and
// void, the normaliser run after every edit (the same rules as the engine's
// load-time pass, and the same fixture table), and the break and deletion
// overrides.
import { Editor, Element, Node, Path, Text, Transforms, type NodeEntry } from 'slate';
import { isWebAddress } from './urls';
import { defaultContent, INLINE_TYPES, LIST_TYPES, VOID_TYPES, type ContentElement } from './types';

const isInlineEl = (n: unknown): n is ContentElement =>
  Element.isElement(n) && INLINE_TYPES.has((n as ContentElement).type ?? '');
const isVoidEl = (n: unknown) => Element.isElement(n) && VOID_TYPES.has((n as ContentElement).type ?? '');

// Whether two leaves agree on every property but `text`.
function sameProperties(a: Text, b: Text): boolean {
  const ka = Object.keys(a).filter((k) => k !== 'text');
  const kb = Object.keys(b).filter((k) => k !== 'text');
  if (ka.length !== kb.length) return false;
  return ka.every((k) => k in b && JSON.stringify((a as never)[k]) === JSON.stringify((b as never)[k]));
}

const emptyText = () => ({ text: '' });

function insideMention(editor: Editor, path: Path): boolean {
  let node: Node = editor;
  for (let i = 0; i < path.length - 1; i++) {
    node = (node as Element).children[path[i]];
    if ((node as ContentElement).type === 'mention') return true;
  }
  return false;
}

/** The normaliser of one node (rules 1 to 8, in order). */
export function normalizeContentNode(editor: Editor, [node, path]: NodeEntry): void {
  if (path.length === 0) {
    if (editor.children.length === 0) Transforms.insertNodes(editor, defaultContent()[0], { at: [0] });
    return;
  }
  if (insideMention(editor, path)) return;
  if (Text.isText(node)) {
    if (path.length === 1) Transforms.wrapNodes(editor, { type: 'paragraph', children: [] }, { at: path });
    return;
  }
  const el = node as ContentElement;
  const typed = 'type' in el;
  if (!Array.isArray(el.children) || (typed && el.children.length === 0)) {
    Transforms.removeNodes(editor, { at: path, voids: true });
    return;
  }
  if (typeof el.url === 'string' && isWebAddress(el.url)) {
    const captioned = 'caption' in el;
    if (captioned && el.type !== 'image') {
      Transforms.setNodes(editor, { type: 'image' }, { at: path, voids: true });
      return;
    }
    if (!captioned && el.type !== 'link') {
      Transforms.setNodes(editor, { type: 'link' }, { at: path, voids: true });
      return;
    }
  }
  if (LIST_TYPES.includes(el.type ?? '')) {
    for (let i = 0; i < el.children.length; i++) {
      const child = el.children[i];
      if (!Element.isElement(child) || isInlineEl(child) || (child as ContentElement).type === 'list-item') continue;
      if (isVoidEl(child)) {
        Transforms.unwrapNodes(editor, { at: path, match: (_n, p) => Path.equals(p, path), voids: true });
        return;
      }
      Transforms.setNodes(editor, { type: 'list-item' }, { at: path.concat(i), voids: true });
    }
    return;
  }
  if (el.type === 'list-item' && path.length === 1) {
    Transforms.unwrapNodes(editor, { at: path, match: (_n, p) => Path.equals(p, path), voids: true });
    return;
  }
  if (el.type === 'image') {
    if (!('caption' in el)) Transforms.setNodes(editor, { caption: '' }, { at: path, voids: true });
    for (let i = el.children.length - 1; i >= 0; i--) {
      if (Element.isElement(el.children[i])) Transforms.removeNodes(editor, { at: path.concat(i), voids: true });
    }
  }
  if (el.type === 'mention') return;
  mixedContent(editor, path);
}

const current = (editor: Editor, path: Path) => Node.get(editor, path) as ContentElement;

// Rule 8: the children are all blocks or all inline content.
function mixedContent(editor: Editor, path: Path): void {
  const at = (i: number) => path.concat(i);
  let el = current(editor, path);
  if (el.children.length === 0) {
    Transforms.insertNodes(editor, emptyText(), { at: at(0), voids: true });
    return;
  }
  const first = el.children[0];
  const inlineContent = isInlineEl(el) || Text.isText(first) || isInlineEl(first);
  let i = 0;
  for (;;) {
    el = current(editor, path);
    if (i >= el.children.length) break;
    const child = el.children[i];
    const text = Text.isText(child);
    const inline = !text && isInlineEl(child);
    if (!inlineContent) {
      if (text || inline) Transforms.removeNodes(editor, { at: at(i), voids: true });
      else i++;
      continue;
    }
    if (!text && !inline) {
      Transforms.unwrapNodes(editor, { at: at(i), match: (_n, p) => Path.equals(p, at(i)), voids: true });
      continue;
    }
    const prev = i > 0 ? el.children[i - 1] : undefined;
    if (inline) {
      if (!prev || !Text.isText(prev)) {
        Transforms.insertNodes(editor, emptyText(), { at: at(i), voids: true });
        i++;
      }
      i++;
      continue;
    }
    if (prev && Text.isText(prev)) {
      if (sameProperties(prev, child as Text)) {
        editor.apply({ type: 'merge_node', path: at(i), position: prev.text.length, properties: {} });
        continue;
      }
      if (prev.text === '') {
        Transforms.removeNodes(editor, { at: at(i - 1), voids: true });
        continue;
      }
      if ((child as Text).text === '') {
        Transforms.removeNodes(editor, { at: at(i), voids: true });
        continue;
      }
    }
    i++;
  }
  el = current(editor, path);
  if (inlineContent && isInlineEl(el.children[el.children.length - 1])) {
    Transforms.insertNodes(editor, emptyText(), { at: at(el.children.length), voids: true });
  }
}

export interface DeleteBackwardInfo {
  unit: string;
  path: Path;
  parent: ContentElement;
  parentIsEmpty: boolean;
  hasPrev: boolean;
}

export interface RuleOptions {
  onDeleteBackward?: (info: DeleteBackwardInfo) => void;
}

function ensureNotEmpty(editor: Editor) {
  if (editor.children.length === 0) Transforms.insertNodes(editor, defaultContent()[0], { at: [0], select: true });
}

/** Installs the document rules and the key overrides on `editor`. */
export function withContentRules(editor: Editor, options: RuleOptions = {}): Editor {
  const { deleteBackward, deleteFragment, insertBreak } = editor;
  editor.isInline = (el) => INLINE_TYPES.has((el as ContentElement).type ?? '');
  editor.isVoid = (el) => VOID_TYPES.has((el as ContentElement).type ?? '');
  editor.normalizeNode = (entry) => normalizeContentNode(editor, entry);

  editor.insertBreak = () => {
    const { selection } = editor;
    if (
      selection &&
      selection.anchor.offset === selection.focus.offset &&
      Path.equals(selection.anchor.path, selection.focus.path)
    ) {
      const holderPath = Path.parent(selection.anchor.path);
      const holder = Node.get(editor, holderPath) as ContentElement;
      if (editor.isVoid(holder)) {
        // A mention sits in a block: the new paragraph goes after that block.
        const blockPath = holder.type === 'mention' ? Path.parent(holderPath) : holderPath;
        const target = blockPath[blockPath.length - 1] === 0 && holder.type !== 'mention' ? [0] : Path.next(blockPath);
        Transforms.insertNodes(editor, { type: 'paragraph', children: [{ text: '' }] }, { at: target });
        Transforms.select(editor, Editor.start(editor, target));
        return;
      }
    }
    insertBreak();
  };

  editor.insertSoftBreak = () => {
    const { selection } = editor;
    if (!selection) return;
    const collapsed =
      selection.anchor.offset === selection.focus.offset && Path.equals(selection.anchor.path, selection.focus.path);
    const block = Editor.above(editor, { match: (n) => Element.isElement(n) && Editor.isBlock(editor, n) });
    const type = (block?.[0] as ContentElement | undefined)?.type ?? '';
    if (collapsed && ['code', 'paragraph', 'quote', 'block-quote'].includes(type)) {
      editor.insertText('\n');
      return;
    }
    editor.insertBreak();
  };

  editor.deleteFragment = (direction) => {
    if (!editor.selection) return;
    deleteFragment(direction);
    ensureNotEmpty(editor);
  };

  editor.deleteBackward = (unit) => {
    const { selection } = editor;
    if (
      selection &&
      selection.anchor.offset === 0 &&
      selection.focus.offset === 0 &&
      Path.equals(selection.anchor.path, selection.focus.path)
    ) {
      const parentPath = Path.parent(selection.anchor.path);
      const parent = Node.get(editor, parentPath) as ContentElement;
      const parentIsEmpty = Node.string(parent) === '';
      const hasPrev = parentPath.length > 0 && parentPath[parentPath.length - 1] > 0;
      options.onDeleteBackward?.({ unit, path: parentPath, parent, parentIsEmpty, hasPrev });
      if (parentIsEmpty && !hasPrev && parentPath.length > 1) {
        const ref = Editor.pathRef(editor, parentPath);
        Editor.withoutNormalizing(editor, () => {
          if (Node.has(editor, Path.next(parentPath))) {
            Transforms.insertNodes(editor, { type: 'paragraph', children: [{ text: '' }] }, { at: [0] });
          }
          if (ref.current) Transforms.removeNodes(editor, { at: ref.current });
        });
        ref.unref();
        ensureNotEmpty(editor);
        return;
      }
      if (parentIsEmpty && hasPrev && parentPath.length > 0) {
        const prev = Node.get(editor, Path.previous(parentPath));
        if (isVoidEl(prev)) {
          Transforms.removeNodes(editor, { at: parentPath });
          Transforms.select(editor, Editor.end(editor, Path.previous(parentPath)));
          return;
        }
      }
    }
    deleteBackward(unit);
    ensureNotEmpty(editor);
  };
  return editor;
}
