// Typed wrappers of the open mind's content in the engine: the nodes, areas,
// relations and filters slices, their selectors (as functions and React
// hooks), the filter actions, and the operations of items, memberships,
// areas and relations.
//
// Lists of nodes and areas cross the binding as lists of ids; they are found
// here in their slice, which is read once per change of it. So a node is the
// same object in every list, and a list is the same array until a slice it
// depends on changes (screens may compare by identity).
//
// Operations take an optional report callback (reports become toasts) and
// resolve with their result, or null when they give nothing; none rejects.
import { useSyncExternalStore } from 'react';
import { dispatch, operation, select, subscribe, type MessageCallback } from './core';
import type {
  Color,
  IArea,
  IAreaMapping,
  IconType,
  IKnowledgeBaseIconLib,
  INode,
  IRelation,
  NodeTypeFilter,
  SvgIcon,
} from './records';

// ---- records and slices ----

export interface AreaActivityResponse {
  id: string;
  lastActivity?: string;
}

export interface IAreaGraphNode {
  id: string;
  name: string;
  nodeCount?: number;
  color?: Color;
  suggestion: boolean;
  applied: boolean;
  rejected: boolean;
  // A drawing in a graph built here; an icon name in one read from the server.
  icon?: SvgIcon | IconType | null;
}

export interface IAreaGraphEdge {
  source: string;
  target: string;
  weight: number;
  suggestion?: boolean;
}

export interface IAreaGraph {
  nodes: IAreaGraphNode[];
  edges: IAreaGraphEdge[];
}

export const UNCATEGORIZED_AREA_ID = 'uncategorized';

export interface NodesState {
  nodes: INode[];
}

export interface AreasState {
  areas: IArea[];
  areaGraph?: IAreaGraph;
}

export interface RelationsState {
  relations: IRelation[];
}

export type NodeOverviewSortField = 'updatedAt' | 'createdAt' | 'name';

export interface NodeOverviewSort {
  field: NodeOverviewSortField;
  asc: boolean;
}

export interface FiltersState {
  areaIds: string[];
  labelIds: string[];
  nodeTypes: NodeTypeFilter[];
  nodeOverviewSort: NodeOverviewSort;
  search: string;
  showOnlyExclusiveAreaItems: boolean;
}

// ---- finding listed records in their slice ----

interface Resolved<T> {
  index: Map<string, T>;
  list: T[];
}

const indexes = new WeakMap<object, Map<string, unknown>>();
const resolved = new WeakMap<object, Resolved<unknown>>();

function indexOf<T extends { id: string }>(records: T[]): Map<string, T> {
  let index = indexes.get(records) as Map<string, T> | undefined;
  if (!index) {
    index = new Map();
    for (const r of records) if (!index.has(r.id)) index.set(r.id, r);
    indexes.set(records, index);
  }
  return index;
}

// The records of `ids` from their slice's list (read now), the same array
// while both stay the same.
function resolve<T extends { id: string }>(ids: string[] | null, records: T[]): T[] {
  if (!ids) return [];
  const index = indexOf(records);
  const cached = resolved.get(ids) as Resolved<T> | undefined;
  if (cached && cached.index === index) return cached.list;
  const list: T[] = [];
  for (const id of ids) {
    const record = index.get(id);
    if (record) list.push(record);
  }
  resolved.set(ids, { index: index as Map<string, unknown>, list });
  return list;
}

const allNodes = (): INode[] => select<NodesState>('nodes').nodes;
const allAreas = (): IArea[] => select<AreasState>('areas').areas;
const nodesOf = (selector: string, args?: unknown): INode[] => resolve(select<string[]>(selector, args), allNodes());
const areasOf = (selector: string, args?: unknown): IArea[] => resolve(select<string[]>(selector, args), allAreas());

// ---- selectors ----

export const nodeSelectors = {
  // Every node of the open mind, suggestions included, newest first.
  getNodes: allNodes,
  // Nodes that are not suggestions, or accepted ones, in store order.
  getAppliedNodes: () => nodesOf('getAppliedNodes'),
  // The applied node with that id, or null.
  getNode: (id: string | null | undefined) => select<INode | null>('getNode', id ?? ''),
  // The node-type filters the applied nodes match, when at least two do.
  getUniqueNodeTypes: () => select<NodeTypeFilter[]>('getUniqueNodeTypes'),
  // The applied nodes passing the filters' search, areas and types.
  filterNodes: () => nodesOf('filterNodes'),
  // The applied nodes in the filters' sort order.
  sortNodes: () => nodesOf('sortNodes'),
  getConnectedNodes: (id: string) => nodesOf('getConnectedNodes', id),
  getFilteredConnectedNodes: (id: string) => nodesOf('getFilteredConnectedNodes', id),
  getNodesByArea: (areaId: string | null | undefined) => nodesOf('getNodesByArea', areaId ?? ''),
  getSuggestedNodesByArea: (areaId: string | null | undefined) => nodesOf('getSuggestedNodesByArea', areaId ?? ''),
  getUncategorisedNodes: () => nodesOf('getUncategorisedNodes'),
};

export const areaSelectors = {
  getAreas: allAreas,
  getAreaGraph: (): IAreaGraph | undefined => select<AreasState>('areas').areaGraph,
  // The memberships of areas and nodes merged, one per area and node.
  getAreaMappings: () => select<IAreaMapping[]>('getAreaMappings'),
  getAppliedAreas: () => areasOf('getAppliedAreas'),
  getNonRejectedAreas: () => areasOf('getNonRejectedAreas'),
  getArea: (id: string | null | undefined) => select<IArea | null>('getArea', id ?? ''),
  getNodeAreas: (nodeId: string | null | undefined) => areasOf('getNodeAreas', nodeId ?? ''),
  searchAreas: () => areasOf('searchAreas'),
  // Applied areas active within the last two calendar months, newest first.
  getLastUpdatedAreas: () => areasOf('getLastUpdatedAreas'),
  getAbandonedAreas: () => areasOf('getAbandonedAreas'),
  getAreasWithAIHints: () => areasOf('getAreasWithAIHints'),
};

export const getRelations = (): IRelation[] => select<IRelation[]>('getRelations');
export const getFilters = (): FiltersState => select<FiltersState>('filters');

// React: a value re-read on every change of the store; the same object while
// unchanged.
function useStore<T>(read: () => T): T {
  return useSyncExternalStore((onChange) => subscribe(() => onChange()), read);
}

export const useNodes = () => useStore(allNodes);
export const useAppliedNodes = () => useStore(nodeSelectors.getAppliedNodes);
export const useNode = (id: string | null | undefined) => useStore(() => nodeSelectors.getNode(id));
export const useUniqueNodeTypes = () => useStore(nodeSelectors.getUniqueNodeTypes);
export const useFilteredNodes = () => useStore(nodeSelectors.filterNodes);
export const useSortedNodes = () => useStore(nodeSelectors.sortNodes);
export const useConnectedNodes = (id: string) => useStore(() => nodeSelectors.getConnectedNodes(id));
export const useFilteredConnectedNodes = (id: string) => useStore(() => nodeSelectors.getFilteredConnectedNodes(id));
export const useNodesByArea = (areaId: string | null | undefined) =>
  useStore(() => nodeSelectors.getNodesByArea(areaId));
export const useSuggestedNodesByArea = (areaId: string | null | undefined) =>
  useStore(() => nodeSelectors.getSuggestedNodesByArea(areaId));
export const useUncategorisedNodes = () => useStore(nodeSelectors.getUncategorisedNodes);

export const useAreas = () => useStore(allAreas);
export const useAreaGraph = () => useStore(areaSelectors.getAreaGraph);
export const useAreaMappings = () => useStore(areaSelectors.getAreaMappings);
export const useAppliedAreas = () => useStore(areaSelectors.getAppliedAreas);
export const useNonRejectedAreas = () => useStore(areaSelectors.getNonRejectedAreas);
export const useArea = (id: string | null | undefined) => useStore(() => areaSelectors.getArea(id));
export const useNodeAreas = (nodeId: string | null | undefined) => useStore(() => areaSelectors.getNodeAreas(nodeId));
export const useSearchAreas = () => useStore(areaSelectors.searchAreas);
export const useLastUpdatedAreas = () => useStore(areaSelectors.getLastUpdatedAreas);
export const useAbandonedAreas = () => useStore(areaSelectors.getAbandonedAreas);
export const useAreasWithAIHints = () => useStore(areaSelectors.getAreasWithAIHints);

export const useRelations = () => useStore(getRelations);
export const useFilters = () => useStore(getFilters);

// ---- filter actions (each returns whether the filters changed) ----

export const addOrRemoveFilterAreaIds = (id: string) => dispatch('filters/addOrRemoveFilterAreaIds', id);
export const addOrRemoveFilterLabelIds = (id: string) => dispatch('filters/addOrRemoveFilterLabelIds', id);
export const addOrRemoveFilterNodeType = (type: NodeTypeFilter) => dispatch('filters/addOrRemoveFilterNodeType', type);
export const setFilterArea = (ids: string[]) => dispatch('filters/setFilterArea', ids);
export const setFilterNodeType = (types: NodeTypeFilter[]) => dispatch('filters/setFilterNodeType', types);
export const setFilterSearch = (text: string) => dispatch('filters/setFilterSearch', text);
export const setShowOnlyExclusiveAreaItems = (flag: boolean) => dispatch('filters/setShowOnlyExclusiveAreaItems', flag);
// Without `asc`: the current field flips its direction, another sorts descending.
export const setFilterSort = (sort: { field: NodeOverviewSortField; asc?: boolean }) =>
  dispatch('filters/setFilterSort', sort);
// Empties the area, label, type and search filters; keeps the sort and the
// exclusive flag.
export const clearFilter = () => dispatch('filters/clearFilter');

// The redraw signal of the maps: set it to now after a change they show.
export const setLastUpdate = (time: number = Date.now()) => dispatch('knowledgeBases/setLastUpdate', time);

// ---- operations ----

type Ref = string | { id: string };
const idOf = (ref: Ref) => (typeof ref === 'string' ? ref : ref.id);

// What a new item may carry; a missing name, colour and icon become "New
// Node", a random colour and "NoteDefault"; an empty description or
// thumbnail is left out.
export type INodeInput = Partial<
  Pick<INode, 'name' | 'description' | 'contents' | 'type' | 'color' | 'icon' | 'thumbnail'>
>;
export type IAreaInput = Partial<Pick<IArea, 'name' | 'description' | 'color' | 'icon'>>;
export type IRelationInput = Pick<IRelation, 'sourceNodeId' | 'targetNodeId'> & { name?: string };

// Busy flag "nodes": get, create, update, delete, and the membership kinds
// apply_area, remove_area, update_area_node_mapping, creating_area.
export const nodeOperations = {
  // The whole node with its body; failure: "failed to get item".
  getNode: (id: string, msgCallback?: MessageCallback) => operation<INode>('getNode', id, msgCallback),
  // Failure: "failed to create item".
  createNode: (node: INodeInput, msgCallback?: MessageCallback) => operation<INode>('createNode', node, msgCallback),
  createNodeAndApplyAreas: (node: INodeInput, areas: Ref[], msgCallback?: MessageCallback) =>
    operation<INode>('createNodeAndApplyAreas', { node, areas: areas.map(idOf) }, msgCallback),
  // Failure: "failed to update item".
  updateNodeField: (id: string, changes: Partial<INode>, msgCallback?: MessageCallback) =>
    operation<INode>('updateNodeField', { id, changes }, msgCallback),
  // True, or false; failure: "failed to delete item".
  deleteNode: async (node: Ref, msgCallback?: MessageCallback) =>
    (await operation<boolean>('deleteNode', idOf(node), msgCallback)) === true,
  // True, or false; failure: "failed to delete items".
  deleteNodes: async (nodes: Ref[], msgCallback?: MessageCallback) =>
    (await operation<boolean>('deleteNodes', nodes.map(idOf), msgCallback)) === true,
};

export const membershipOperations = {
  applyNodeArea: (area: Ref, node: Ref, msgCallback?: MessageCallback) =>
    operation<IAreaMapping>('applyNodeArea', { area: idOf(area), node: idOf(node) }, msgCallback),
  // Accept {applied: true, rejected: false}; decline {rejected: true, applied: false}.
  updateNodeAreaMapping: (area: Ref, node: Ref, changes: Partial<IAreaMapping>, msgCallback?: MessageCallback) =>
    operation<IAreaMapping>('updateNodeAreaMapping', { area: idOf(area), node: idOf(node), changes }, msgCallback),
  applyAreaToNodes: (area: Ref, nodeIds: string[], msgCallback?: MessageCallback) =>
    operation<IAreaMapping[]>('applyAreaToNodes', { area: idOf(area), nodeIds }, msgCallback),
  removeNodeArea: (area: Ref, node: Ref, msgCallback?: MessageCallback) =>
    operation<IAreaMapping>('removeNodeArea', { area: idOf(area), node: idOf(node) }, msgCallback),
  removeAreaFromNodes: (area: Ref, nodeIds: string[], msgCallback?: MessageCallback) =>
    operation<true>('removeAreaFromNodes', { area: idOf(area), nodeIds }, msgCallback),
  createAndApplyNodeArea: (area: IAreaInput, node: Ref, msgCallback?: MessageCallback) =>
    operation<IAreaMapping>('createAndApplyNodeArea', { area, node: idOf(node) }, msgCallback),
  // The new area; with node ids, its nodeMappings are the memberships made.
  createAndApplyNodesArea: (area: IAreaInput, nodeIds?: string[], msgCallback?: MessageCallback) =>
    operation<IArea>('createAndApplyNodesArea', nodeIds ? { area, nodeIds } : { area }, msgCallback),
};

// Busy flag "areas": create, get, update, delete, apply-area, reject-area,
// get-area-graph, get-activity. They report nothing.
export const areaOperations = {
  createArea: (area: IAreaInput) => operation<IArea>('createArea', area),
  updateArea: (id: string, changes: Partial<IArea>) => operation<IArea>('updateArea', { id, changes }),
  getArea: (id: string) => operation<IArea>('getArea', id),
  deleteArea: (id: string) => operation<true>('deleteArea', id),
  getAreaGraph: () => operation<IAreaGraph>('getAreaGraph'),
  // Builds the graph from the store's records (or those given) and stores
  // it; sets the redraw signal unless `rerun` is false.
  generateAreaGraph: (
    options: { areas?: IArea[]; nodes?: INode[]; icons?: IKnowledgeBaseIconLib[]; rerun?: boolean } = {},
  ) => operation<IAreaGraph>('generateAreaGraph', options),
  applyArea: (id: string) => operation<{ area: IArea; suggestedNodes: INode[] }>('applyArea', id),
  rejectArea: (id: string) => operation<IArea>('rejectArea', id),
  getAreasActivity: () => operation<AreaActivityResponse[]>('getAreasActivity'),
};

// Busy flag "relations": create, delete. They report nothing.
export const relationOperations = {
  // Pairs (source, target) among `knownRelations` ('store': the relations
  // state) are not created again.
  createRelations: (relations: IRelationInput[], knownRelations?: IRelation[] | 'store') =>
    operation<IRelation[]>('createRelations', knownRelations ? { relations, knownRelations } : relations),
  removeRelations: (ids: string[]) => operation<string[]>('removeRelations', ids),
  // Connects `sourceId` to each target, skipping pairs already stored.
  connectNodes: (sourceId: string, targetIds: string[]) =>
    operation<IRelation[]>('connectNodes', { sourceId, targetIds }),
  // Removes every relation between the two, either way; sets the redraw signal.
  disconnectNodes: (sourceId: string, targetId: string) =>
    operation<string[]>('disconnectNodes', { sourceId, targetId }),
};
