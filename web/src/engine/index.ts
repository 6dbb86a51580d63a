// The typed facade over the client's engine: the one place in the web client
// that knows the WebAssembly binding. Screens read state through select() and
// the hooks, and change it through dispatch() and the engine's operations.
//
// Values cross the binding as JSON text. select() keeps the parsed value of
// each selector and gives the same object back for as long as the engine's
// stamp for it is unchanged, so React sees a stable reference.
import { useSyncExternalStore } from 'react';
import createCorvexaEngine, {
  type EngineModule,
  type EngineStorageAdapter,
  type NativeEngine,
} from './generated/corvexa_engine.mjs';
import wasmUrl from './generated/corvexa_engine.wasm?url';
import { createPageTransport, type TransportEnv } from './pageTransport';
import { createPageCollator } from './collation';
import { buildSettings, type BuildSettings } from './settings';

export { buildSettings, type BuildSettings } from './settings';
export { registerBlob, releaseBlob, type TransportEnv } from './pageTransport';
export * from './account';
export * from './knowledgeBases';
export * from './content';
export * from './updates';
export * from './library';

export type MessageCallbackProps = {
  type: 'error' | 'success' | 'info';
  message?: string;
  error?: unknown;
};

export type MessageCallback = (report: MessageCallbackProps) => void;

export interface StartOptions {
  // The storage that keeps state between starts; defaults to the page's local
  // storage when it can be used. null: the store runs without persistence.
  storage?: Storage | null;
  // The module's binary, for hosts that cannot fetch it by URL (tests).
  wasmBinary?: ArrayBuffer | Uint8Array;
  // Build settings that replace the build's own (tests, the desktop shell).
  settings?: Partial<BuildSettings>;
  // The network functions to use instead of the page's (tests).
  transport?: TransportEnv;
}

let module: EngineModule | null = null;
let engine: NativeEngine | null = null;
let rehydration: Promise<void> | null = null;
let rehydrated = false;
let settings: BuildSettings | null = null;
const rehydrationListeners = new Set<() => void>();
const cache = new Map<string, { stamp: string; value: unknown }>();
const busyCache = new Map<string, BusyState>();

function requireEngine(): NativeEngine {
  if (!engine) throw new Error('The engine has not been started');
  return engine;
}

// The loaded module, for the facade's own files.
export function requireModule(): EngineModule {
  if (!module) throw new Error('The engine has not been started');
  return module;
}

// The page's local storage if it can be read and written, else null.
function usableLocalStorage(): Storage | null {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return null;
    const probe = '__corvexa_probe__';
    storage.setItem(probe, probe);
    storage.removeItem(probe);
    return storage;
  } catch {
    return null;
  }
}

function storageAdapter(storage: Storage): EngineStorageAdapter {
  return {
    getItem(key) {
      try {
        return storage.getItem(key);
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        storage.setItem(key, value);
        return true;
      } catch {
        // Full or refused: the live state is unaffected.
        return false;
      }
    },
    removeItem(key) {
      try {
        storage.removeItem(key);
      } catch {
        // nothing to undo
      }
    },
  };
}

// Loads the engine and builds the store with every slice at its initial
// state. Calling it again does nothing.
export async function startEngine(options: StartOptions = {}): Promise<void> {
  if (engine) return;
  const loaded = await createCorvexaEngine(
    options.wasmBinary ? { wasmBinary: options.wasmBinary } : { locateFile: () => wasmUrl },
  );
  if (engine) return;  // started meanwhile
  const storage = options.storage === undefined ? usableLocalStorage() : options.storage;
  const timers = new Map<number, ReturnType<typeof setTimeout>>();
  const chosen = buildSettings(options.settings);
  let created: NativeEngine | null = null;
  const transport = createPageTransport(
    () =>
      created && {
        done: (id, result) => created?.transportDone(id, result),
        doneBytes: (id, head, body) => created?.transportDoneBytes(id, head, body),
        progress: (id, sent, total) => created?.transportProgress(id, sent, total),
      },
    options.transport,
  );
  created = new loaded.Engine({
    storage: storage ? storageAdapter(storage) : null,
    transport,
    settings: JSON.stringify(chosen),
    // Item names sorted in the order of the page's locale.
    collator: createPageCollator(),
    scheduler: {
      setTimeout(id, delayMs) {
        timers.set(
          id,
          setTimeout(() => {
            timers.delete(id);
            created?.fireTimer(id);
          }, delayMs),
        );
      },
      clearTimeout(id) {
        clearTimeout(timers.get(id));
        timers.delete(id);
      },
      now: () => Date.now(),
    },
  });
  module = loaded;
  engine = created;
  settings = chosen;
  created.subscribeBusy((group) => busyCache.delete(group));
}

// The build settings the engine was started with.
export function getBuildSettings(): BuildSettings {
  return settings ?? buildSettings();
}

// Applies a plain action, e.g. dispatch('theme/setLeftWidth', 400). Returns
// whether any state changed.
export function dispatch(action: string, payload?: unknown): boolean {
  return requireEngine().dispatch(action, payload === undefined ? '' : JSON.stringify(payload));
}

// The value of a memoised selector; the same object while it is unchanged.
export function select<T>(selector: string, args?: unknown): T {
  const native = requireEngine();
  const argsText = args === undefined ? '' : JSON.stringify(args);
  const key = `${selector}\u0000${argsText}`;
  const stamp = native.stamp(selector);
  const cached = cache.get(key);
  if (cached && stamp !== '' && cached.stamp === stamp) return cached.value as T;
  const value = JSON.parse(native.select(selector, argsText)) as T;
  cache.set(key, { stamp, value });
  return value;
}

// Runs a store operation of the engine; resolves with its result.
export function call<T>(operation: string, args?: unknown): Promise<T> {
  const native = requireEngine();
  return new Promise<T>((resolve) => {
    native.call(operation, args === undefined ? '' : JSON.stringify(args), (result) => {
      resolve(JSON.parse(result) as T);
    });
  });
}

// What a store operation of the service layer answers: its result (null
// when it gives nothing) and the reports it made, which go to `msgCallback`
// in order before the promise resolves.
export async function operation<T>(name: string, args?: unknown, msgCallback?: MessageCallback): Promise<T | null> {
  const answer = await call<{ result: T | null; reports: MessageCallbackProps[] } | null>(name, args);
  if (!answer) return null;  // no such operation, or arguments that are not JSON
  if (msgCallback) for (const report of answer.reports) msgCallback(report);
  return answer.result;
}

// The busy flag of a group of operations ("auth", "user", "webOnboarding",
// "timeMachine") with the kind of the running request.
export interface BusyState {
  state: boolean;
  type: string | null;
}

export function getBusy(group: string): BusyState {
  const cached = busyCache.get(group);
  if (cached) return cached;
  const value = JSON.parse(requireEngine().busy(group)) as BusyState;
  busyCache.set(group, value);
  return value;
}

// React: a group's busy flag, re-rendering when it changes.
export function useBusy(group: string): BusyState {
  return useSyncExternalStore(
    (onChange) => {
      const native = requireEngine();
      const id = native.subscribeBusy((changed) => {
        if (changed === group) onChange();
      });
      return () => native.unsubscribeBusy(id);
    },
    () => getBusy(group),
  );
}

// A failed core-API request, as handlers of the failure registry see it.
export interface HttpFailure {
  message: string;
  // "ERR_NETWORK": no response at all; "ETIMEDOUT": no response within the
  // time limit; "ERR_BAD_REQUEST" / "ERR_BAD_RESPONSE": a 4xx / 5xx answer.
  code: string;
  status?: number;
  response?: { status: number; headers: Record<string, string>; data: unknown };
}

// Adds a handler that every failed core-API request reaches, in registration
// order. Handlers stay as long as the page.
export function registerErrorHandler(handler: (failure: HttpFailure) => void): void {
  requireEngine().registerErrorHandler((failure) => handler(JSON.parse(failure) as HttpFailure));
}

// `release` reduced to major.minor.patch ("0.0.0" when empty).
export function reduceVersion(release: string): string {
  if (!module) throw new Error('The engine has not been started');
  return module.reduceVersion(release);
}

// Compares dotted versions part by part as numbers ("1.0.957" < "1.0.958" <
// "1.0.1000"; a missing part counts as 0; "1.2.0-beta" < "1.2.0"): -1, 0 or 1.
export function compareVersions(a: string, b: string): number {
  if (!module) throw new Error('The engine has not been started');
  return module.compareVersions(a, b);
}

// The claims of a JWT, read without checking its signature; null when
// `token` is not one.
export function jwtClaims<T extends object = Record<string, unknown>>(token: string | null | undefined): T | null {
  if (!module) throw new Error('The engine has not been started');
  if (!token) return null;
  return JSON.parse(module.jwtClaims(token)) as T | null;
}

// Tells `listener` which slices changed after each change; returns the
// function that stops it.
export function subscribe(listener: (changedSlices: string[]) => void): () => void {
  const native = requireEngine();
  const id = native.subscribe((changed) => listener(JSON.parse(changed) as string[]));
  return () => native.unsubscribe(id);
}

// Starts restoring the persisted slices; resolves once all are restored (or
// given up on). Calling it again gives the same promise.
export function persistStore(): Promise<void> {
  if (!rehydration) {
    rehydration = call<boolean>('persistStore').then(() => {
      rehydrated = true;
      for (const listener of rehydrationListeners) listener();
    });
  }
  return rehydration;
}

export function isRehydrated(): boolean {
  return rehydrated;
}

// The text of message `id`: its default with {{placeholders}} filled in, or
// the id itself when there is no default. Render the result as text.
export function t(id: string, defaultValue?: string, values?: Record<string, string | number>): string {
  if (!module) return defaultValue && defaultValue.length > 0 ? defaultValue : id;
  return module.translate(id, defaultValue ?? '', values ? JSON.stringify(values) : '');
}

// How long ago `time` was, in words: "5 minutes ago".
export function formatRelativeTime(time: number | string | Date, now: number = Date.now()): string {
  const ms = time instanceof Date ? time.getTime() : typeof time === 'string' ? Date.parse(time) : time;
  if (!module || Number.isNaN(ms)) return '';
  return module.formatRelativeTime(ms, now);
}

// React: the selector's value, re-rendering when it changes.
export function useSelector<T>(selector: string, args?: unknown): T {
  return useSyncExternalStore(
    (onChange) => subscribe(() => onChange()),
    () => select<T>(selector, args),
  );
}

// React: whether the persisted state has been restored.
export function useRehydrated(): boolean {
  return useSyncExternalStore(
    (onChange) => {
      rehydrationListeners.add(onChange);
      return () => rehydrationListeners.delete(onChange);
    },
    () => rehydrated,
  );
}

// The state of the two slices this layer defines, as screens read them.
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

export const useTheme = (): ThemeState => useSelector<ThemeState>('theme');
export const useSession = (): SessionState => useSelector<SessionState>('session');

// For tests: forget the running engine so the next startEngine() builds a
// fresh one.
export function resetEngineForTests(): void {
  engine?.delete();
  engine = null;
  module = null;
  rehydration = null;
  rehydrated = false;
  settings = null;
  cache.clear();
  busyCache.clear();
  rehydrationListeners.clear();
}

// ---------------------------------------------------------------------------
// The maps: node maps and area mosaics computed by the engine. Each open map
// is an instance in the engine, reached through its handle; close() frees it.

export type Color = string;

export interface SvgIcon {
  paths: { fill: string; d: string }[];
  viewBox?: string;
}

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
  color?: Color;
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
  color: Color;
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
    close: () => engine?.mapClose(handle),
  };
}

/** The tile record of the area mosaic. */
export interface AreaVisualisationNode {
  id: string;
  name: string;
  color: Color;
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
    close: () => engine?.mapClose(handle),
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
  if (!module) throw new Error('The engine has not been started');
  return JSON.parse(module.fitLabels(JSON.stringify({ variant, labels }))) as LabelFit[];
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
