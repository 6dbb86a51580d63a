// Typed wrappers of the engine's operations for the browser extension's two
// saving screens. They keep nothing: each takes the screen's session and the
// token of the mind it works in, and gives the new state back, so the screen
// holds its own state and the store is never changed. Each resolves with its
// result, or null when it gives nothing; none rejects.
import { operation, type MessageCallback } from './core';
import { registerBlob, releaseBlob } from './pageTransport';
import type { IArea, IAreaMapping, IKnowledgeBase, INode } from './records';

/** The session the screens work with, as the extension receives it. */
export interface ExtensionSession {
  id_token: string;
  access_token: string;
  refresh_token?: string;
}

/** A mind the screen opened: its own token, its record and its applied areas. */
export interface OpenedMind {
  kbId: string;
  kbToken: string;
  knowledgeBase: IKnowledgeBase;
  areas: IArea[];
}

/** A note made from a selection event. */
export interface SelectionNote {
  name: string;
  contents: unknown[];
}

/** The session to work with, refreshed when a token has expired; null without one. */
export const extensionAuthenticate = (session: ExtensionSession) =>
  operation<ExtensionSession>('extension/authenticate', session);

/** The user's minds; an empty list on failure. */
export async function extensionListMinds(session: ExtensionSession): Promise<IKnowledgeBase[]> {
  return (await operation<IKnowledgeBase[]>('extension/getKBS', { session })) ?? [];
}

/** Opens a mind for the screen alone: its token, record and applied areas. */
export const extensionOpenMind = (session: ExtensionSession, kbId: string) =>
  operation<OpenedMind>('extension/openKB', { session, kbId });

/** The note of a selection event, checked and normalised; null for anything else. */
export const readSelectionEvent = (payload: unknown) => operation<SelectionNote>('extension/readSelection', payload);

export const extensionCreateNode = (
  session: ExtensionSession,
  kbToken: string,
  node: Partial<INode>,
  msgCallback?: MessageCallback,
) => operation<INode>('extension/createNode', { session, kbToken, node }, msgCallback);

/** A resource with `file` as its stored file. */
export async function extensionCreateResource(
  session: ExtensionSession,
  kbToken: string,
  input: { name?: string },
  file: File,
  msgCallback?: MessageCallback,
): Promise<INode | null> {
  const blobRef = registerBlob(file);
  try {
    return await operation<INode>(
      'extension/createResource',
      { session, kbToken, input, file: { blobRef, name: file.name, type: file.type } },
      msgCallback,
    );
  } finally {
    releaseBlob(blobRef);
  }
}

/** Saves the form: the node's fields, its picture and its areas. */
export async function extensionUpdateNodeAndApplyAreas(
  session: ExtensionSession,
  kbToken: string,
  values: Partial<INode> & { id: string },
  selectedAreas: IArea[],
  thumbnail?: File,
  msgCallback?: MessageCallback,
): Promise<INode | null> {
  const blobRef = thumbnail ? registerBlob(thumbnail) : null;
  try {
    return await operation<INode>(
      'extension/updateNodeAndApplyAreas',
      {
        session,
        kbToken,
        values,
        selectedAreas,
        thumbnail: thumbnail && blobRef ? { blobRef, name: thumbnail.name, type: thumbnail.type } : undefined,
      },
      msgCallback,
    );
  } finally {
    if (blobRef) releaseBlob(blobRef);
  }
}

export const extensionApplyNodeArea = (session: ExtensionSession, kbToken: string, area: IArea, node: INode) =>
  operation<INode>('extension/applyNodeArea', { session, kbToken, area, node });

export const extensionRemoveNodeArea = (session: ExtensionSession, kbToken: string, area: IArea, node: INode) =>
  operation<INode>('extension/removeNodeArea', { session, kbToken, area, node });

export const extensionCreateArea = (session: ExtensionSession, kbToken: string, area: Partial<IArea>) =>
  operation<IArea>('extension/createArea', { session, kbToken, area });

export const extensionCreateAndApplyNodeArea = (
  session: ExtensionSession,
  kbToken: string,
  area: Partial<IArea>,
  node: INode,
) => operation<{ area: IArea; node: INode }>('extension/createAndApplyNodeArea', { session, kbToken, area, node });

/** What a move gave: the item in the new mind, and whether the old one is gone. */
export interface MovedItem {
  node: INode;
  sourceRemoved: boolean;
}

/** Moves the item: made again in the mind of `toKbToken`, then removed from the other. */
export const extensionMoveItem = (
  kind: 'note' | 'resource',
  session: ExtensionSession,
  node: INode,
  fromKbToken: string,
  toKbToken: string,
  msgCallback?: MessageCallback,
) =>
  operation<MovedItem>(
    kind === 'note' ? 'extension/moveNoteToKb' : 'extension/moveResourceToKb',
    { session, node, fromKbToken, toKbToken },
    msgCallback,
  );

/** The kept areas that the node's memberships name, whatever their state. */
export function nodeAreas(areas: readonly IArea[], node: INode | null): IArea[] {
  const ids = new Set(((node?.areaMappings ?? []) as IAreaMapping[]).map((mapping) => mapping.areaId));
  return areas.filter((area) => ids.has(area.id));
}
