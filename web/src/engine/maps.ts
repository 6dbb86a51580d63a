// The maps' handles: node maps and area mosaics computed by the engine. Each
// open map is an instance in the engine, reached through its handle; close()
// frees it. Also the selectors the maps draw from.
import { requireEngine, requireModule, runningEngine, select, useSelector } from './core';
import type { SvgIcon } from './records';

// A colour as the maps carry it: a colour name of the vocabulary.
type ColorName = string;

/** `Circle` (0): items, group and add-button vertices; `Rectangle` (1): areas. */
export type VizNodeType = 0 | 1;
export const VizNodeType = { Circle: 0, Rectangle: 1 } as const;

export const VertexType = {
  Area: 0,
  Node: 1,
  Label: 2,
  Resource: 3,
  KB: 4,
  Domain: 5,
  Group: 6,
  AddButton: 7,
  NodeCnxLabelGroup: 8,
} as const;

export interface VizNodeInput {
  id: string;
  name: string;
  color?: ColorName;
  icon?: SvgIcon | null;
  thumbnail?: string;
  type: VizNodeType;
  updatedAt: number;
  isActive?: boolean;
}

export interface VizRelationInput {
  id: string;
  source: string;
  target: string;
}

export interface NameLine {
  text: string;
  totalLength: number;
}

export interface FractalConfig {
  RNode0: number;
  ROrbit0: number;
  FractalConstantRNode: number;
  FractalEasing: number;
  FractalConstantROrbit: number;
  maxDepthToVisualise: number;
  enterAnimationDuration: number;
  enterAnimationDelay: number;
  hasAddBtn: boolean;
  zoomPadding: number;
  orbitStrokeWidth: number;
  addButtonNodeSizeFactor: number;
  orbitScalingFactor: number;
  width: number;
  height: number;
  autoTransition: boolean;
  showTooltip: boolean;
  showTooltipThumbnailOnly?: boolean;
}

/** A vertex as the orbit layout placed it, with what drawing it needs. */
export interface FractalVisNode {
  id: string;
  name: string;
  splitName: NameLine[];
  labelLines: NameLine[];
  color: ColorName;
  updatedAt: number;
  thumbnail: string;
  type: number;
  vizNodeType: VizNodeType;
  icon?: SvgIcon;
  isGroupNode: boolean;
  addButton: boolean;
  bfsParent?: string;
  bfsDepth: number;
  position: { x: number; y: number };
  alpha?: number;
  Rorbit: number;
  radius: number;
  nChild: number;
  width: number;
  height: number;
  /** The circle as drawn: smaller than `radius` for an add button. */
  drawRadius: number;
  /** Tree children, drawn or not. */
  children: number;
  orbit: { radius: number; stroke: number; opacity: number };
  /** Present when the vertex travels along its parent's orbit. */
  spiral?: { fromAlpha: number; delta: number; fromRorbit: number; parentFrom: { x: number; y: number } };
}

export interface OrbitLayout {
  centralId: string;
  vertices: FractalVisNode[];
}

/** The engine side of one node map. */
export interface OrbitMapEngine {
  readonly config: FractalConfig;
  create(nodes: VizNodeInput[], relations: VizRelationInput[], centralVertexId?: string): OrbitLayout | null;
  updateData(nodes: VizNodeInput[], relations: VizRelationInput[], centralVertexId?: string): OrbitLayout | null;
  updateCentralVertexOutside(id: string): OrbitLayout | null;
  getCurrentActiveVertex(): string;
  close(): void;
}

function mapCall<T>(handle: number, op: string, args?: unknown): T {
  const text = requireEngine().mapCall(handle, op, args === undefined ? '' : JSON.stringify(args));
  return JSON.parse(text) as T;
}

/** Opens a node map of `width` × `height` with the given configuration keys. */
export function openOrbitMap(config: Partial<FractalConfig>, width: number, height: number): OrbitMapEngine {
  const handle = requireEngine().mapOpen('orbit', JSON.stringify({ config, width, height }));
  const layoutOf = (answer: { layout: OrbitLayout | null } | null) => answer?.layout ?? null;
  return {
    config: mapCall<FractalConfig>(handle, 'config'),
    create: (nodes, relations, centralVertexId) =>
      layoutOf(mapCall(handle, 'create', { nodes, relations, centralVertexId: centralVertexId ?? '' })),
    updateData: (nodes, relations, centralVertexId) =>
      layoutOf(mapCall(handle, 'updateData', { nodes, relations, centralVertexId: centralVertexId ?? '' })),
    updateCentralVertexOutside: (id) => layoutOf(mapCall(handle, 'updateCentralVertexOutside', { id })),
    getCurrentActiveVertex: () => mapCall<string>(handle, 'getCurrentActiveVertex'),
    close: () => runningEngine()?.mapClose(handle),
  };
}

/** The tile record of the area mosaic. */
export interface AreaVisualisationNode {
  id: string;
  name: string;
  color: ColorName;
  type: VizNodeType;
  nodeCount: number;
  line: 'solid' | 'dotted';
  useSuggestionGradient: boolean;
  hasXButton: boolean;
  icon?: SvgIcon | null;
}

export interface MosaicTile {
  tile: AreaVisualisationNode;
  lines: NameLine[];
  width: number;
  height: number;
  x: number;
  y: number;
}

export interface MosaicState {
  tiles: MosaicTile[];
  running: boolean;
}

/** The engine side of one area mosaic and its simulation. */
export interface MosaicEngine {
  create(tiles: AreaVisualisationNode[]): MosaicState;
  updateData(tiles: AreaVisualisationNode[], rerun: boolean): MosaicState;
  /** One tick of the simulation; false once it has stopped. */
  tick(): boolean;
  /** x, y of every tile in list order: a view over the engine's memory, valid until the next call. */
  positions(): Float64Array;
  stop(): void;
  close(): void;
}

/** Opens an area mosaic of `width` × `height`. */
export function openMosaic(width: number, height: number): MosaicEngine {
  const handle = requireEngine().mapOpen('mosaic', JSON.stringify({ width, height }));
  return {
    create: (tiles) => mapCall<MosaicState>(handle, 'create', { tiles }),
    updateData: (tiles, rerun) => mapCall<MosaicState>(handle, 'updateData', { tiles, rerun }),
    tick: () => requireEngine().mapTick(handle),
    positions: () => requireEngine().mapPositions(handle) ?? new Float64Array(0),
    stop: () => {
      mapCall(handle, 'stop');
    },
    close: () => runningEngine()?.mapClose(handle),
  };
}

export interface LabelToFit {
  w: number;
  h: number;
  hasIcon: boolean;
  /** Width of each line measured at 16 px. */
  widths16: number[];
  addButton?: boolean;
}

export interface LabelFit {
  fontSize: number;
  firstLineWidth: number;
}

/** Font sizes of a batch of labels, from their lines' widths at 16 px. */
export function fitLabels(variant: 'nodeMap' | 'mosaic', labels: LabelToFit[]): LabelFit[] {
  return JSON.parse(requireModule().fitLabels(JSON.stringify({ variant, labels }))) as LabelFit[];
}

/** The node map of one area: its vertices and relations. */
export interface TransformedAreaGraph {
  nodes: VizNodeInput[];
  relations: VizRelationInput[];
}

/** React: the mosaic's tiles, one per area of the area graph. */
export const useAreaVisualisationNodes = (): AreaVisualisationNode[] =>
  useSelector<AreaVisualisationNode[]>('getAreaVisualisationNodes');

/** React: the node map of area `areaId` (or of "uncategorized"). */
export const useAreaFractalVisualization = (areaId: string): TransformedAreaGraph =>
  useSelector<TransformedAreaGraph>('getAreaFractalVisualization', areaId);

/** React: the area records shown round `areaId`, with their memberships shared with it. */
export const useRelatedAreas = <T = Record<string, unknown>>(areaId: string): T[] =>
  useSelector<T[]>('getRelatedAreas', areaId);

/** React: node-map input for every relation of the mind. */
export const useFractalRelations = (): VizRelationInput[] => useSelector<VizRelationInput[]>('getFractalRelations');

/** Node-map input for the given items (records of the mind). */
export function getFractalNodes(items: unknown[]): VizNodeInput[] {
  return select<VizNodeInput[]>('getFractalNodes', items);
}
