// Note bodies: what the content editor asks of the engine. The repair of a
// stored body and of a pasted fragment, the "@" search window, the quiet
// period before a save, the mention relations, and the mention suggestions.
import { operation, requireModule } from './core';
import { nodeSelectors, areaSelectors, nodeOperations } from './content';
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
export interface AutocompleteSuggestion {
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

const MAX_FALLBACK_SUGGESTIONS = 20;

// Until the mind's autocomplete operation is installed: the stored items and
// applied areas whose names contain the text.
function storeSuggestions(query: string): AutocompleteSuggestion[] {
  const q = query.trim().toLocaleLowerCase();
  const out: AutocompleteSuggestion[] = [];
  for (const n of nodeSelectors.getAppliedNodes()) {
    if (out.length >= MAX_FALLBACK_SUGGESTIONS) break;
    if (q && !(n.name ?? '').toLocaleLowerCase().includes(q)) continue;
    const resource = n.type === 'Resource';
    out.push({
      entityId: n.id,
      type: resource ? 'RESOURCE_CONTENT' : 'NODE',
      entityType: resource ? 'Resource' : 'Note',
      name: n.name,
      color: n.color ?? null,
      icon: n.icon ?? null,
      thumbnail: n.thumbnail ?? null,
      nodeType: n.type,
    });
  }
  for (const a of areaSelectors.getAppliedAreas()) {
    if (out.length >= MAX_FALLBACK_SUGGESTIONS) break;
    if (q && !(a.name ?? '').toLocaleLowerCase().includes(q)) continue;
    out.push({
      entityId: a.id,
      type: 'AREA',
      entityType: 'Area',
      name: a.name,
      color: a.color ?? null,
      icon: a.icon ?? null,
    });
  }
  return out;
}

/**
 * The suggestions for a mention search: the engine's `autocomplete`
 * operation when it is installed, else a name filter over the stored items.
 */
export async function mentionSuggestions(query: string): Promise<AutocompleteSuggestion[]> {
  const answer = await operation<AutocompleteSuggestion[] | { suggestions?: AutocompleteSuggestion[] }>(
    'autocomplete',
    { query },
  );
  if (Array.isArray(answer)) return answer;
  if (answer && Array.isArray(answer.suggestions)) return answer.suggestions;
  return storeSuggestions(query);
}
