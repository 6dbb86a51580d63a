// Note bodies: what the content editor asks of the engine. The repair of a
// stored body and of a pasted fragment, the "@" search window, the quiet
// period before a save, the mention relations, and the mention suggestions.
import { operation, requireModule } from './core';
import { nodeOperations } from './content';
import type { INode, IRelation } from './records';

/** A body as the editor holds it: the JSON tree of the item's `contents`. */
export type ContentDocument = unknown[];

/** A stored body made ready for the editor. */
export interface LoadedContent {
  document: ContentDocument;
  // How many repairs the normaliser made (0: the body was already normal).
  repairs: number;
  // The stored value was not a document: the editor shows the empty note.
  invalid: boolean;
}

/** The stored `contents` of an item repaired in one pass, or the empty note. */
export function loadContent(contents: unknown): LoadedContent {
  let text = '';
  if (contents !== undefined) {
    try {
      text = JSON.stringify(contents) ?? '';
    } catch {
      text = '"unreadable"';
    }
  }
  return JSON.parse(requireModule().loadContent(text)) as LoadedContent;
}

/** A pasted fragment checked and normalised; null when it is not a document. */
export function normalizeFragment(fragment: unknown): ContentDocument | null {
  let text: string;
  try {
    text = JSON.stringify(fragment);
  } catch {
    return null;
  }
  if (typeof text !== 'string') return null;
  return JSON.parse(requireModule().normalizeFragment(text)) as ContentDocument | null;
}

/** The open "@" search in the text before the cursor. */
export interface MentionSearch {
  found: boolean;
  search: string;
  // UTF-16 units from the at sign to the cursor.
  length: number;
}

export function mentionSearch(textBeforeCursor: string): MentionSearch {
  return JSON.parse(requireModule().mentionSearch(textBeforeCursor)) as MentionSearch;
}

/** Whether the plain text of a selection may become a new item ("Create new item"). */
export function offersSelectionAsItem(selectedText: string): boolean {
  return requireModule().offersSelectionAsItem(selectedText);
}

/**
 * A new note named `name` (a selection's text) for the selection it replaces:
 * the mention element to insert, its "mention" relation from `nodeId` sent in
 * the background; null while another conversion runs, for a refused name, or
 * when the note was not created (reported).
 */
export function convertSelectionToItem(
  name: string,
  nodeId: string,
  msgCallback?: Parameters<typeof nodeOperations.createNode>[1],
): Promise<Record<string, unknown> | null> {
  return operation<Record<string, unknown>>('convertSelectionToItem', { name, nodeId }, msgCallback);
}

/** True once `delayMs` passed with no newer call for `key`; false when replaced. */
export async function waitForQuiet(key: string, delayMs: number): Promise<boolean> {
  return (await operation<boolean>('waitForQuiet', { key, delayMs })) ?? false;
}

/** Saves a whole body through the node update; the node, or null (reported). */
export function saveContents(
  id: string,
  contents: ContentDocument,
  msgCallback?: Parameters<typeof nodeOperations.updateNodeField>[2],
) {
  return nodeOperations.updateNodeField(id, { contents } as Partial<INode>, msgCallback);
}

/** The "mention" relation from the edited node to a picked item, in the background. */
export function createMentionRelation(sourceNodeId: string, targetNodeId: string): Promise<IRelation[] | null> {
  return operation<IRelation[]>('createMentionRelation', { sourceNodeId, targetNodeId });
}

/** Tells the engine the mention values now in the body of `nodeId`. */
export function syncMentions(
  nodeId: string,
  mentions: unknown[],
  baseline = false,
): Promise<{ removed: string[]; created: number } | null> {
  return operation('syncMentions', { nodeId, mentions, baseline });
}

/** One suggestion of the mention search (the autocomplete result record). */
export interface MentionSuggestion {
  entityId: string;
  type: 'NODE' | 'RESOURCE_CONTENT' | 'AREA';
  entityType: string;
  name: string;
  description?: string;
  color?: string | null;
  icon?: string | null;
  thumbnail?: string | null;
  nodeType?: string;
}

/** What the engine's autocomplete panel answers for one text. */
interface PanelAnswer {
  current: boolean;
  results: (Omit<MentionSuggestion, 'color' | 'icon' | 'thumbnail' | 'nodeType'> & {
    record?: { color?: string | null; icon?: string | null; thumbnail?: string | null; type?: string };
  })[];
}

/**
 * The suggestions for a mention search in `panel`: the engine's autocomplete,
 * which waits for a pause in typing and answers the newest text only. Null
 * when a newer text replaced this one (or the search failed).
 */
export async function mentionSuggestions(panel: string, query: string): Promise<MentionSuggestion[] | null> {
  const answer = await operation<PanelAnswer>('autocomplete', { panel, text: query });
  if (!answer || !answer.current) return null;
  return answer.results.map(({ record, ...hit }) => ({
    ...hit,
    color: record?.color ?? null,
    icon: record?.icon ?? null,
    thumbnail: record?.thumbnail ?? null,
    nodeType: record?.type,
  }));
}

/** Forgets the mention search of `panel` (its editor went). */
export function closeMentionSearch(panel: string): void {
  void operation('closeAutocomplete', { panel });
}
