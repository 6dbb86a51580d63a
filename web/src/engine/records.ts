// The records of the facade: the plain data that crosses the binding as
// JSON (minds, items, areas, relations, memberships, the vocabularies' names)
// and the state of the slices screens read. Types and constants only; no
// file of the facade is imported here.

// ---- drawings ----

/** An icon's drawing: its paths and the box they are drawn in. */
export interface SvgIcon {
  paths: { fill: string; d: string }[];
  viewBox?: string;
}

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
  'File' | 'PDF' | 'Link' | 'WikiLink' | 'YoutubeLink' | 'Image' | 'Video' | 'Audio' | 'EmbedReactSocial';

export type NodeTypeFilter = 'notes' | 'images' | 'videos' | 'audio' | 'links' | 'files';

export interface NodeTypeFilterEntry {
  name: NodeTypeFilter;
  nodeTypes: NodeType[];
  resourceTypes: ResourceTypes[];
}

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
export const VIEW_ONLY_PERMISSIONS: ICollaborationPermissions = {
  view: true,
  modify: false,
  remove: false,
  expand: false,
};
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

// ---- the theme and session slices ----

export type ActiveOverviewDisplayType = 0 | 1 | 2;
export type ActiveDetailTabType = 0 | 1;
export const ActiveOverviewDisplay = { list: 0, grid: 1, visualisation: 2 } as const;
export const ActiveDetailTab = { properties: 0, connection: 1 } as const;

export interface ThemeState {
  leftWidth: number;
  rightWidth: number;
  activeDetailTab: ActiveDetailTabType;
  activeOverviewDisplay: ActiveOverviewDisplayType;
}

export interface SessionState {
  idToken?: string;
  accessToken?: string;
  refreshToken?: string | null;
  refreshTokenObtained?: number;
  loading: boolean;
}
