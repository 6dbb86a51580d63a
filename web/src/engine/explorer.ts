// Typed wrappers of the explorer's selectors and operations in the engine:
// the lists of its sidebars and dialogs, the area form's rules, where a map
// click leads, and the operations that change areas and memberships and then
// build the area graph again.
import { useSyncExternalStore } from 'react';
import { operation, select, subscribe, type MessageCallback } from './core';
import type { IAreaInput, NodesState } from './content';
import type { Color, IArea, INode, IconType } from './records';

export interface AreaInsight {
  id: string;
  name: string;
  color: Color | null;
  /** Pending suggested memberships (hints), or memberships in force. */
  count: number;
  /** The time since the area's last activity, in words ("5 minutes"). */
  elapsed: string;
}

export interface AreaInsights {
  aiHints: AreaInsight[];
  lastUpdated: AreaInsight[];
  abandoned: AreaInsight[];
}

export interface AreaContentsQuery {
  areaId: string;
  related?: string[];
  search?: string;
}

export interface AreaContents {
  items: INode[];
  suggested: INode[];
  /** Listed items that carry a pending suggestion somewhere. */
  hinted: Set<string>;
  /** Neither items nor suggestions, before the search. */
  empty: boolean;
  /** The list holds the items shared with the related filter. */
  common: boolean;
}

export interface RelatedAreaCard {
  id: string;
  name: string;
  color: Color | null;
  /** Items the area shares with the open one. */
  common: number;
}

export interface RelatedAreaCards {
  shown: RelatedAreaCard[];
  /** The areas not shown as cards, summed up; null when every one is shown. */
  more: { areas: number; common: number } | null;
}

export interface ExplorerFrame {
  empty: boolean;
  showInsights: boolean;
  popup: 'SMART_AREA_SUGGESTIONS_POPUP' | 'AREA_INSIGHT_PANEL_POPUP' | 'INTRODUCING_AREAS_POPUP' | null;
}

export type ExplorerClick = { path: string } | { suggestedArea: string | null } | Record<string, never>;

export interface AreaFormValues {
  name: string;
  description: string;
  icon: IconType | null;
  color: Color | null;
}

export interface AreaFormErrors {
  name?: string;
  description?: string;
  items?: string;
}

// ---- records by id, the same objects as in their slice ----

function byId<T extends { id: string }>(records: T[], cache: WeakMap<object, Map<string, T>>): Map<string, T> {
  let index = cache.get(records);
  if (!index) {
    index = new Map(records.map((r) => [r.id, r]));
    cache.set(records, index);
  }
  return index;
}
const nodeIndex = new WeakMap<object, Map<string, INode>>();
const pick = <T>(ids: string[], index: Map<string, T>): T[] => {
  const out: T[] = [];
  for (const id of ids) {
    const r = index.get(id);
    if (r) out.push(r);
  }
  return out;
};
const nodesById = () => byId(select<NodesState>('nodes').nodes, nodeIndex);

// A derived value kept while the selector's parsed answer stays the same.
function derived<R, T>(make: (raw: R) => T): (raw: R) => T {
  const cache = new WeakMap<object, T>();
  return (raw) => {
    const key = raw as unknown as object;
    let value = cache.get(key);
    if (value === undefined) {
      value = make(raw);
      cache.set(key, value);
    }
    return value;
  };
}

// The records an area's lists show, read by id: an area holds a few hundred
// items, and reading them alone saves parsing the whole item slice.
const nodesByIds = (ids: string[]) => (ids.length ? select<INode[]>('getNodesByIds', ids) : []);
type RawContents = { items: string[]; suggested: string[]; hinted: string[]; empty: boolean; common: boolean };
const contentsOf = derived((raw: RawContents) => {
  return {
    items: nodesByIds(raw.items),
    suggested: nodesByIds(raw.suggested),
    hinted: new Set(raw.hinted),
    empty: raw.empty,
    common: raw.common,
  } satisfies AreaContents;
});
const nodeList = derived((ids: string[]) => pick(ids, nodesById()));
const nodeRecords = derived((ids: string[]) => nodesByIds(ids));
type RawChooser = { ids: string[]; canCreate: boolean };
const chooserOf = derived((raw: RawChooser) => ({
  areas: raw.ids.length ? select<IArea[]>('getAreasByIds', raw.ids) : [],
  canCreate: raw.canCreate,
}));

export const explorerSelectors = {
  getAreaInsights: () => select<AreaInsights>('getAreaInsights'),
  getAreaContents: (query: AreaContentsQuery) => contentsOf(select<RawContents>('getAreaContents', query)),
  /** Applied items whose name holds `search`; those in `pinned` last. */
  getPickerNodes: (search: string, pinned: string[]) =>
    nodeList(select<string[]>('getPickerNodes', { search, pinned })),
  /** The icon names the picker offers for `search`, in list order. */
  getPickerIcons: (search: string) => select<IconType[]>('getPickerIcons', { search }),
  searchChooserAreas: (search: string) => chooserOf(select<RawChooser>('searchChooserAreas', { search })),
  getRelatedAreaCards: (areaId: string, all: boolean) =>
    select<RelatedAreaCards>('getRelatedAreaCards', { areaId, all }),
  /** The uncategorised items whose name holds `search`. */
  searchUncategorisedNodes: (search: string) => nodeRecords(select<string[]>('searchUncategorisedNodes', { search })),
  getUncategorisedSuggestedFor: (areaId: string) => select<string[]>('getUncategorisedSuggestedFor', { areaId }),
  getExplorerFrame: () => select<ExplorerFrame>('getExplorerFrame'),
  getExplorerClick: (click: {
    slug: string;
    areaId?: string;
    vertexId: string;
    vizNodeType: number;
    uncategorized?: boolean;
  }) => select<ExplorerClick>('getExplorerClick', click),
};

function useStore<T>(read: () => T): T {
  return useSyncExternalStore((onChange) => subscribe(() => onChange()), read);
}

export const useAreaInsights = () => useStore(explorerSelectors.getAreaInsights);
export const useExplorerFrame = () => useStore(explorerSelectors.getExplorerFrame);
export const useAreaContents = (areaId: string, related: string[], search: string) =>
  useStore(() => explorerSelectors.getAreaContents({ areaId, related, search }));
export const usePickerNodes = (search: string, pinned: string[]) =>
  useStore(() => explorerSelectors.getPickerNodes(search, pinned));
export const usePickerIcons = (search: string) => useStore(() => explorerSelectors.getPickerIcons(search));
export const useRelatedAreaCards = (areaId: string, all: boolean) =>
  useStore(() => explorerSelectors.getRelatedAreaCards(areaId, all));
export const useUncategorisedSearch = (search: string) =>
  useStore(() => explorerSelectors.searchUncategorisedNodes(search));
export const useChooserAreas = (search: string) => useStore(() => explorerSelectors.searchChooserAreas(search));

// ---- operations (reports go to the callback; none rejects) ----

export const explorerOperations = {
  /** The fetches on entering the overview or an area. */
  enterExplorer: (areaId: string | undefined) => operation<true>('enterExplorer', { areaId: areaId ?? '' }),
  acceptAreaSuggestion: (id: string) => operation<true>('acceptAreaSuggestion', id),
  rejectAreaSuggestion: (id: string) => operation<true>('rejectAreaSuggestion', id),
  removeAreaItem: (areaId: string, nodeId: string, msgCallback?: MessageCallback) =>
    operation<unknown>('removeAreaItem', { area: areaId, node: nodeId }, msgCallback),
  /** How many of the items were put into the area. */
  assignAreaToItems: async (areaId: string | null, nodeIds: string[], msgCallback?: MessageCallback) =>
    (await operation<{ count: number }>('assignAreaToItems', { area: areaId ?? '', nodeIds }, msgCallback))?.count ?? 0,
  /** The new area, the form's errors (nothing sent), or null on failure. */
  submitAreaForm: (values: AreaFormValues, nodeIds: string[], connected: boolean, msgCallback?: MessageCallback) =>
    operation<{ area: IArea } | { errors: AreaFormErrors }>(
      'submitAreaForm',
      { area: values satisfies IAreaInput | AreaFormValues, nodeIds, connected },
      msgCallback,
    ),
  connectAreaItems: (areaId: string, nodeIds: string[], msgCallback?: MessageCallback) =>
    operation<true>('connectAreaItems', { area: areaId, nodeIds }, msgCallback),
  deleteAreaAndRebuild: (id: string) => operation<true>('deleteAreaAndRebuild', id),
  saveAreaChanges: (id: string, changes: Partial<Pick<IArea, 'name' | 'description' | 'color' | 'icon'>>) =>
    operation<IArea>('saveAreaChanges', { id, changes }),
  answerItemSuggestion: (areaId: string, nodeId: string, accept: boolean, msgCallback?: MessageCallback) =>
    operation<unknown>('answerItemSuggestion', { area: areaId, node: nodeId, accept }, msgCallback),
};
