// Typed wrappers of the engine's operations on minds (knowledge bases) and
// on sharing them, the records they exchange, the `knowledgeBases` slice
// and its selectors, and the vocabularies of the shared model (colours,
// icon names, node-type filters). Each operation takes an optional report
// callback (reports become toasts) and resolves with its result, or null
// when it gives nothing; none rejects.
import { operation, registerBlob, releaseBlob, requireModule, useSelector, type MessageCallback } from './index';

// ---- vocabularies ----

export type Color =
  | 'pomegranate'
  | 'orange'
  | 'persiangreen'
  | 'teal'
  | 'purple'
  | 'blue'
  | 'green'
  | 'yellow'
  | 'violet'
  | 'accent'
  | 'melon'
  | 'burntsienna'
  | 'sandybrown'
  | 'burgundy'
  | 'gray'
  | 'darkindigo';

export type ColorShade =
  | 'light'
  | 'light-hover'
  | 'light-active'
  | 'normal'
  | 'normal-hover'
  | 'normal-active'
  | 'dark'
  | 'dark-hover'
  | 'dark-active'
  | 'darker';

// A name of the list icons(); a stored name that is not on it shows nothing.
export type IconType = string;

export type NodeType = 'Note' | 'Resource';

export type ResourceTypes =
  | 'File'
  | 'PDF'
  | 'Link'
  | 'WikiLink'
  | 'YoutubeLink'
  | 'Image'
  | 'Video'
  | 'Audio'
  | 'EmbedReactSocial';

export type NodeTypeFilter = 'notes' | 'images' | 'videos' | 'audio' | 'links' | 'files';

export interface NodeTypeFilterEntry {
  name: NodeTypeFilter;
  nodeTypes: NodeType[];
  resourceTypes: ResourceTypes[];
}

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

// ---- records ----

export interface ICommonApiData {
  id: string;
  data?: unknown;
  createdByUser: string;
  createdAt: string;
  updatedByUser?: unknown;
  updatedAt: string;
  deleted?: boolean;
  deletedAt?: string;
  [key: string]: unknown;
}

export interface ICollaborationPermissions {
  view: boolean;
  modify: boolean;
  remove: boolean;
  expand: boolean;
}

// The two combinations the client writes: "Can view" and "Can edit".
export const VIEW_ONLY_PERMISSIONS: ICollaborationPermissions = { view: true, modify: false, remove: false, expand: false };
export const EDIT_PERMISSIONS: ICollaborationPermissions = { view: true, modify: true, remove: true, expand: true };

export interface IKnowledgeBase extends ICommonApiData {
  name: string;
  description: string;
  thumbnail: string;
  public: boolean;
  collaborators: { userId: string; permissions: ICollaborationPermissions }[];
}

export interface IKnowledgeBaseIconLib {
  id: string;
  name: string;
  paths: { fill: string; path: string; id?: string; weight?: string }[];
  viewBox: string;
  tags?: string[];
  createdAt?: string;
  updatedAt?: string;
}

export interface IAreaMapping {
  id: string;
  areaId: string;
  nodeId: string;
  applied: boolean;
  suggestion: boolean;
  rejected: boolean;
  data?: { appliedFrom?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface IArea extends ICommonApiData {
  name: string;
  description: string;
  color?: Color;
  icon?: IconType | null;
  iconRef?: IKnowledgeBaseIconLib;
  suggestion: boolean;
  applied: boolean;
  rejected: boolean;
  nodeMappings?: IAreaMapping[];
  lastActivity?: string;
}

export interface IRelation extends ICommonApiData {
  sourceNodeId: string;
  targetNodeId: string;
  name?: string;
}

export interface IResource extends ICommonApiData {
  nodeId: string;
  url: string;
  type?: ResourceTypes;
  previewUrl?: string;
  enrichOnTheFly?: boolean;
  linkPreviewData?: { title: string; description: string; image: string; url: string };
}

export interface INode extends ICommonApiData {
  name: string;
  description: string;
  contents?: unknown[];
  type?: NodeType;
  areaMappings?: IAreaMapping[];
  color?: Color;
  icon?: IconType | null;
  iconRef?: IKnowledgeBaseIconLib;
  thumbnail?: string | null;
  resource?: Partial<IResource>;
  incomingLinks?: IRelation[];
  outgoingLinks?: IRelation[];
  areas?: IArea[];
  suggestion?: boolean;
  applied?: boolean;
  rejected?: boolean;
}

export interface IKnowledgeBaseCompact extends IKnowledgeBase {
  nodes: INode[];
  areas: IArea[];
  relations: IRelation[];
}

// What creates or changes a mind; fields left out (or null) are not sent,
// and thumbnail "" removes the picture.
export interface IKnowledgeBaseInput {
  id?: string;
  name?: string;
  description?: string;
  public?: boolean;
  thumbnail?: string;
  // A JPEG or PNG picture the user chose.
  file?: Blob | File | null;
}

export interface IKnowledgeBasePermission {
  kbUuid: string;
  modify: boolean;
  [claim: string]: unknown;
}

export interface ICollaborationInvite {
  email: string;
  permissions: ICollaborationPermissions;
}

export interface ICollaboration extends ICommonApiData {
  knowledgeBaseId: string;
  invitationEmail: string;
  permissions: ICollaborationPermissions;
}

// The `knowledgeBases` slice.
export interface KnowledgeBasesState {
  knowledgeBases: IKnowledgeBase[];
  // The open mind; its nodes, areas and relations are in their own slices.
  knowledgeBase?: IKnowledgeBase;
  knowledgeBasePermission?: IKnowledgeBasePermission;
  knowledgeBaseIconLibs: IKnowledgeBaseIconLib[];
  synchronizing: boolean;
  lastUpdate?: number;
  staticImages: string[];
}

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

async function withFile<T>(
  name: string,
  input: IKnowledgeBaseInput,
  msgCallback?: MessageCallback,
): Promise<T | null> {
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
export const deleteKB = (id: string, msgCallback?: MessageCallback) =>
  operation<true>('deleteKB', { id }, msgCallback);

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
export const useOwnedKBs = (userId: string | null | undefined) => useSelector<IKnowledgeBase[]>('getOwnedKBs', userId ?? '');
