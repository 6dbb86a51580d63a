// Which links, mentions and pictures the selection touches, worked out once
// per change of the editor instead of by a selection check in every such
// element: a long note holds thousands of them, and each keystroke would
// otherwise test them all. Only the elements whose answer changed are told.
import { useCallback, useSyncExternalStore } from 'react';
import { Editor, Element, Range } from 'slate';
import { INLINE_TYPES, VOID_TYPES, type ContentElement } from './types';

/** How the selection touches an element: not at all, as a cursor, or as a range. */
export type Touch = 'none' | 'cursor' | 'range';

const watched = (n: unknown) =>
  Element.isElement(n) &&
  (INLINE_TYPES.has((n as ContentElement).type ?? '') || VOID_TYPES.has((n as ContentElement).type ?? ''));

export class SelectedElements {
  private touched = new Set<object>();
  private collapsed = false;
  private listeners = new Map<object, Set<() => void>>();

  /** Reads the editor's selection again; call after every change. */
  update(editor: Editor): void {
    const next = new Set<object>();
    const { selection } = editor;
    if (selection) {
      try {
        for (const [n] of Editor.nodes(editor, { at: selection, voids: true, match: watched })) next.add(n);
      } catch {
        // a selection that no longer fits the document touches nothing
      }
    }
    const collapsed = !!selection && Range.isCollapsed(selection);
    const changed: object[] = [];
    for (const n of next) if (!this.touched.has(n) || collapsed !== this.collapsed) changed.push(n);
    for (const n of this.touched) if (!next.has(n)) changed.push(n);
    this.touched = next;
    this.collapsed = collapsed;
    for (const n of changed) this.listeners.get(n)?.forEach((tell) => tell());
  }

  touch(element: object): Touch {
    return this.touched.has(element) ? (this.collapsed ? 'cursor' : 'range') : 'none';
  }

  subscribe(element: object, listener: () => void): () => void {
    let set = this.listeners.get(element);
    if (!set) this.listeners.set(element, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.listeners.get(element) === set) this.listeners.delete(element);
    };
  }
}

const stores = new WeakMap<Editor, SelectedElements>();

/** The editor's store, made on first use. */
export function selectedElementsOf(editor: Editor): SelectedElements {
  let store = stores.get(editor);
  if (!store) stores.set(editor, (store = new SelectedElements()));
  return store;
}

/** How the selection touches `element` (a link, mention or picture); redraws only when that changes. */
export function useTouch(editor: Editor, element: object): Touch {
  const store = selectedElementsOf(editor);
  const subscribe = useCallback((tell: () => void) => store.subscribe(element, tell), [store, element]);
  return useSyncExternalStore(subscribe, () => store.touch(element));
}
