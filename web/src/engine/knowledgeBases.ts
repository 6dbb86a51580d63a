// Typed wrappers of the engine's operations on minds (knowledge bases) and
// on sharing them, the `knowledgeBases` slice and its selectors, and the
// vocabularies of the shared model (colours, icon names, node-type filters);
// their records are in records.ts. Each operation takes an optional report
// callback (reports become toasts) and resolves with its result, or null
// when it gives nothing; none rejects.
import { operation, requireModule, useSelector, type MessageCallback } from './core';
import { registerBlob, releaseBlob } from './pageTransport';
import type {
  Color,
  ColorShade,
  ICollaboration,
  ICollaborationInvite,
  ICollaborationPermissions,
  IconType,
  IKnowledgeBase,
  IKnowledgeBaseInput,
  KnowledgeBasesState,
  NodeTypeFilterEntry,
} from './records';

interface Vocabularies {
  colors: Color[];
  shades: Record<Color, Record<ColorShade, string>>;
  icons: IconType[];
  nodeTypesFilter: NodeTypeFilterEntry[];
}

let vocabularies: Vocabularies | null = null;

function vocabulary(): Vocabularies {
  if (!vocabularies) vocabularies = JSON.parse(requireModule().vocabularies()) as Vocabularies;
  return vocabularies;
}

// The sixteen colour names in picker order.
export const colors = (): readonly Color[] => vocabulary().colors;

// A colour's shade as a CSS colour ("#4354DD"); `accent` stands in for a
// missing or unknown colour.
export function colorShade(color: Color | string | null | undefined, shade: ColorShade): string {
  const table = vocabulary().shades;
  return (table[color as Color] ?? table.accent)[shade];
}

// Every IconType name, in picker order.
export const icons = (): readonly IconType[] => vocabulary().icons;

// The node-type filters, in list order, with their node and resource types.
export const nodeTypesFilter = (): readonly NodeTypeFilterEntry[] => vocabulary().nodeTypesFilter;

// The icon that pickers show as "No icon" (choosing it stores null).
export const NO_ICON_CHOICE: IconType = 'Prohibit';

// ---- minds ----

// The minds the user owns or shares, stored. Failure: "Failed to get
// knowledge bases" (the stored list stays).
export const listKBs = (msgCallback?: MessageCallback) =>
  operation<IKnowledgeBase[]>('listKBs', undefined, msgCallback);

// Opens a mind: its token becomes the current mind token and its whole
// content fills the store. True, or null (the open mind emptied).
// `synchronizing` turns false 200 ms after the end. With `clearFirst` the old
// content goes at once; without it stays until the new one arrives.
export const syncKB = (id: string, clearFirst?: boolean) =>
  operation<boolean>('syncKB', { id, clearFirst: clearFirst === true });

// Empties the open mind and its content.
export const clearKB = () => operation<null>('clearKB');

async function withFile<T>(name: string, input: IKnowledgeBaseInput, msgCallback?: MessageCallback): Promise<T | null> {
  const { file, ...fields } = input;
  if (!file) return operation<T>(name, fields, msgCallback);
  const blobRef = registerBlob(file);
  try {
    const fileName = 'name' in file && typeof file.name === 'string' ? file.name : 'file';
    return await operation<T>(name, { ...fields, file: { blobRef, name: fileName, type: file.type } }, msgCallback);
  } finally {
    releaseBlob(blobRef);
  }
}

// Creates a mind and adds it to the list. Failure: "Failed to create mind".
export const createKB = (input: IKnowledgeBaseInput, msgCallback?: MessageCallback) =>
  withFile<IKnowledgeBase>('createKB', input, msgCallback);

// Changes the mind `input.id` with a token fetched for it alone, and merges
// the answer into the list. Null at once without an id. Failure: "Failed to
// update mind".
export const updateKB = (input: IKnowledgeBaseInput & { id: string }, msgCallback?: MessageCallback) =>
  withFile<IKnowledgeBase>('updateKB', input, msgCallback);

// Deletes a mind with a token fetched for it alone and removes it from the
// list. True, or null. Failure: "Failed to delete mind".
export const deleteKB = (id: string, msgCallback?: MessageCallback) => operation<true>('deleteKB', { id }, msgCallback);

// The stock pictures offered for minds, stored; an empty list on failure.
export const getKBStaticImages = () => operation<string[]>('getKBStaticImages');

// ---- sharing (they report nothing and give null on failure) ----

export const getCollabList = (kbId: string) => operation<ICollaboration[]>('getCollabList', { kbId });

export const collabInvite = (kbId: string, invite: ICollaborationInvite) =>
  operation<ICollaboration>('collabInvite', { kbId, invite });

export const collabUpdate = (kbId: string, collaborationId: string, permissions: ICollaborationPermissions) =>
  operation<ICollaboration>('collabUpdate', { kbId, collaborationId, permissions });

export const collabRemove = (kbId: string, collaborationId: string) =>
  operation<unknown>('collabRemove', { kbId, collaborationId });

// Joins by an invitation code; the result's id is the joined mind's id. An
// unknown, used or someone else's code gives null without a report; a request
// that got no answer reports "Try the invitation link later".
export const collabJoin = (code: string, msgCallback?: MessageCallback) =>
  operation<IKnowledgeBase & { id: string }>('collabJoin', { code }, msgCallback);

// ---- state ----

export const useKnowledgeBases = (): KnowledgeBasesState => useSelector<KnowledgeBasesState>('knowledgeBases');

// The list entry with that id, or null (also for an empty id).
export const useKB = (id: string | null | undefined) => useSelector<IKnowledgeBase | null>('getKB', id ?? '');

// The minds the user owns, in list order.
export const useOwnedKBs = (userId: string | null | undefined) =>
  useSelector<IKnowledgeBase[]>('getOwnedKBs', userId ?? '');
