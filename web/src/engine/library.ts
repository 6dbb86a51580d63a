// Typed wrappers of the library screen's selectors and operations in the
// engine: the overview's list, the area tags of an item and how many fit on
// a line, the items with area hints, the filter changes that also set the
// maps' redraw signal, the decision on a suggestion, and item pictures.
import { useSyncExternalStore } from 'react';
import { operation, select, subscribe, type MessageCallback } from './core';
import { registerBlob, releaseBlob } from './pageTransport';
import { nodeSelectors } from './content';
import type { Color, INode, NodeTypeFilter } from './records';

export interface LibraryAreaTag {
  id: string;
  name: string;
  color: Color | null;
  /** A suggestion neither accepted nor declined. */
  pending: boolean;
}

export interface LibrarySidebarArea {
  id: string;
  name: string;
  color: Color | null;
}

export interface AreaTagFit {
  shown: number;
  hiddenApplied: number;
  hiddenPending: number;
}

const byId = new WeakMap<INode[], Map<string, INode>>();
const resolved = new WeakMap<string[], { nodes: INode[]; list: INode[] }>();

// The nodes of `ids` from the nodes slice; the same array while both stay.
function nodesFor(ids: string[]): INode[] {
  const nodes = nodeSelectors.getNodes();
  const cached = resolved.get(ids);
  if (cached && cached.nodes === nodes) return cached.list;
  let index = byId.get(nodes);
  if (!index) {
    index = new Map(nodes.map((n) => [n.id, n]));
    byId.set(nodes, index);
  }
  const list: INode[] = [];
  for (const id of ids) {
    const node = index.get(id);
    if (node) list.push(node);
  }
  resolved.set(ids, { nodes, list });
  return list;
}

const hintSets = new WeakMap<string[], Set<string>>();

export const librarySelectors = {
  // The filtered items in the filters' sort order: the overview's list.
  getLibraryNodes: (): INode[] => nodesFor(select<string[]>('getLibraryNodes')),
  // An item's area tags, shortest name first.
  getLibraryAreaTags: (nodeId: string): LibraryAreaTag[] => select<LibraryAreaTag[]>('getLibraryAreaTags', nodeId),
  // Ids of the items with an area suggestion still to decide.
  getNodesWithAIHints: (): Set<string> => {
    const ids = select<string[]>('getNodesWithAIHints');
    let set = hintSets.get(ids);
    if (!set) {
      set = new Set(ids);
      hintSets.set(ids, set);
    }
    return set;
  },
};

// How many of a line's tags fit in `available` pixels, 8 pixels apart, with
// room for the "+n" counters of the hidden ones (applied and pending apart).
export function fitAreaTags(widths: number[], pending: boolean[], available: number, counterWidth: number): AreaTagFit {
  return select<AreaTagFit>('fitAreaTags', {
    widths: widths.map((w) => Math.ceil(w)),
    pending,
    available: Math.floor(available),
    gap: 8,
    counterWidth: Math.ceil(counterWidth),
  });
}

function useStore<T>(read: () => T): T {
  return useSyncExternalStore((onChange) => subscribe(() => onChange()), read);
}

export const useLibraryNodes = () => useStore(librarySelectors.getLibraryNodes);

// The lists as ids, and one record by id: a screen that draws only what is
// on screen reads only those records, never the whole nodes slice.
const noIds: string[] = [];
export const useLibraryNodeIds = () => useStore(() => select<string[] | null>('getLibraryNodes') ?? noIds);
export const useFilteredNodeIds = () => useStore(() => select<string[] | null>('filterNodes') ?? noIds);
export const useHasAppliedNodes = () =>
  useStore(() => (select<string[] | null>('getAppliedNodes') ?? noIds).length > 0);
// The sidebar's area tags: the applied areas whose name holds the search
// text, and those of the area filter.
export const useLibrarySidebarAreas = () => useStore(() => select<LibrarySidebarArea[]>('getLibrarySidebarAreas'));
// The applied item with that id, or null.
export const useLibraryNode = (id: string) => useStore(() => select<INode | null>('getNode', id));
export const useLibraryAreaTags = (nodeId: string) => useStore(() => librarySelectors.getLibraryAreaTags(nodeId));
export const useNodesWithAIHints = () => useStore(librarySelectors.getNodesWithAIHints);

// ---- operations: filters (each sets the redraw signal; true when changed) ----

export const commitLibrarySearch = (text: string) => operation<boolean>('commitLibrarySearch', text);
export const toggleLibraryAreaFilter = (areaId: string) => operation<boolean>('toggleLibraryAreaFilter', areaId);
export const clearLibraryAreaFilter = () => operation<boolean>('clearLibraryAreaFilter');
export const toggleLibraryKind = (kind: NodeTypeFilter) => operation<boolean>('toggleLibraryKind', kind);

// Accepts or declines a pending area suggestion of an item; an applied
// membership is left alone (null, nothing sent). Failure: "failed to update
// area mapping".
export const decideAreaSuggestion = (areaId: string, nodeId: string, accept: boolean, msgCallback?: MessageCallback) =>
  operation<unknown>('decideAreaSuggestion', { area: areaId, node: nodeId, accept }, msgCallback);

// Uploads a JPEG or PNG picture (64 MB at most) and saves it as the item's
// thumbnail; another type or a larger file is refused with a report.
export async function setNodePicture(nodeId: string, file: File | Blob, msgCallback?: MessageCallback) {
  const blobRef = registerBlob(file);
  try {
    const name = 'name' in file && typeof file.name === 'string' ? file.name : 'picture';
    return await operation<INode>(
      'setNodePicture',
      { node: nodeId, file: { blobRef, name, type: file.type, size: file.size } },
      msgCallback,
    );
  } finally {
    releaseBlob(blobRef);
  }
}

export const removeNodePicture = (nodeId: string, msgCallback?: MessageCallback) =>
  operation<INode>('removeNodePicture', nodeId, msgCallback);
