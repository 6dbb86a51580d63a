// The binding core of the facade: loading the engine's WebAssembly module and
// its four verbs (dispatch, select, call, subscribe), with the hooks over
// them. The facade's other files build on this one; screens import the
// facade through index.ts.
//
// Values cross the binding as JSON text. select() keeps the parsed value of
// each selector and gives the same object back for as long as the engine's
// stamp for it is unchanged, so React sees a stable reference. The store
// tells its subscribers once per step of an operation which slices changed;
// the operations' busy flags are one of them (the `busy` slice).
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
import type { SessionState, ThemeState } from './records';

/** A report of an operation: its kind and text, or the failure behind it. */
export type MessageCallbackProps = {
  type: 'error' | 'success' | 'info';
  message?: string;
  error?: unknown;
};

/** Receives an operation's reports, in order. */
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
// The engine's timers that have not fired yet, by the engine's id.
const timers = new Map<number, ReturnType<typeof setTimeout>>();

/** The running engine, for the facade's own files; throws before startEngine(). */
export function requireEngine(): NativeEngine {
  if (!engine) throw new Error('The engine has not been started');
  return engine;
}

/** The running engine, or null before startEngine() (and after a reset). */
export function runningEngine(): NativeEngine | null {
  return engine;
}

/** The loaded module, for the facade's own files; throws before startEngine(). */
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

/** Loads the engine and builds the store; a second call does nothing. */
// Loads the engine and builds the store with every slice at its initial
// state. Calling it again does nothing.
export async function startEngine(options: StartOptions = {}): Promise<void> {
  if (engine) return;
  const loaded = await createCorvexaEngine(
    options.wasmBinary ? { wasmBinary: options.wasmBinary } : { locateFile: () => wasmUrl },
  );
  if (engine) return; // started meanwhile
  const storage = options.storage === undefined ? usableLocalStorage() : options.storage;
  const chosen = buildSettings(options.settings);
  let created: NativeEngine | null = null;
  const transport = createPageTransport(
    () =>
      created && {
        done: (id, result) => created?.transportDone(id, result),
        doneBytes: (id, head, body) => created?.transportDoneBytes(id, head, body),
        progress: (id, sent, total) => created?.transportProgress(id, sent, total),
        head: (id, status, headers) => created?.transportHead(id, status, headers),
        chunk: (id, bytes) => created?.transportChunk(id, bytes),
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
}

/** The build settings the engine was started with. */
export function getBuildSettings(): BuildSettings {
  return settings ?? buildSettings();
}

/** Applies a plain action; whether any state changed. */
// Applies a plain action, e.g. dispatch('theme/setLeftWidth', 400). Returns
// whether any state changed.
export function dispatch(action: string, payload?: unknown): boolean {
  return requireEngine().dispatch(action, payload === undefined ? '' : JSON.stringify(payload));
}

/** The value of a memoised selector; the same object while it is unchanged. */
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

/** Runs a store operation of the engine; resolves with its raw answer. */
export function call<T>(operation: string, args?: unknown): Promise<T> {
  const native = requireEngine();
  return new Promise<T>((resolve) => {
    native.call(operation, args === undefined ? '' : JSON.stringify(args), (result) => {
      resolve(JSON.parse(result) as T);
    });
  });
}

/** Runs a store operation; its reports go to `msgCallback`, the promise gives its result or null. */
// What a store operation of the service layer answers: its result (null
// when it gives nothing) and the reports it made, which go to `msgCallback`
// in order before the promise resolves.
export async function operation<T>(name: string, args?: unknown, msgCallback?: MessageCallback): Promise<T | null> {
  const answer = await call<{ result: T | null; reports: MessageCallbackProps[] } | null>(name, args);
  if (!answer) return null; // no such operation, or arguments that are not JSON
  if (msgCallback) for (const report of answer.reports) msgCallback(report);
  return answer.result;
}

// The busy flag of a group of operations ("auth", "user", "webOnboarding",
// "timeMachine", …) with the kind of the running request.
export interface BusyState {
  state: boolean;
  type: string | null;
}

const IDLE: BusyState = Object.freeze({ state: false, type: null });
// The last flag handed out per group: a group whose flag did not change
// keeps its object when another group's flag changes the slice.
const lastBusy = new Map<string, BusyState>();

/** The busy flag of `group`, read from the store's `busy` slice. */
export function getBusy(group: string): BusyState {
  const flag = select<Record<string, BusyState>>('busy')?.[group] ?? IDLE;
  const last = lastBusy.get(group);
  if (last && last.state === flag.state && last.type === flag.type) return last;
  lastBusy.set(group, flag);
  return flag;
}

/** React: a group's busy flag, re-rendering when it changes. */
export function useBusy(group: string): BusyState {
  return useSyncExternalStore(
    (onChange) => subscribe(() => onChange()),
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

/** Adds a handler that every failed core-API request reaches. */
// Adds a handler that every failed core-API request reaches, in registration
// order. Handlers stay as long as the page.
export function registerErrorHandler(handler: (failure: HttpFailure) => void): void {
  requireEngine().registerErrorHandler((failure) => handler(JSON.parse(failure) as HttpFailure));
}

/** `release` reduced to major.minor.patch ("0.0.0" when empty). */
export function reduceVersion(release: string): string {
  if (!module) throw new Error('The engine has not been started');
  return module.reduceVersion(release);
}

/** Compares dotted versions part by part as numbers: -1, 0 or 1. */
// Compares dotted versions part by part as numbers ("1.0.957" < "1.0.958" <
// "1.0.1000"; a missing part counts as 0; "1.2.0-beta" < "1.2.0"): -1, 0 or 1.
export function compareVersions(a: string, b: string): number {
  if (!module) throw new Error('The engine has not been started');
  return module.compareVersions(a, b);
}

/** The claims of a JWT, read without checking its signature; null when `token` is not one. */
export function jwtClaims<T extends object = Record<string, unknown>>(token: string | null | undefined): T | null {
  if (!module) throw new Error('The engine has not been started');
  if (!token) return null;
  return JSON.parse(module.jwtClaims(token)) as T | null;
}

/** Tells `listener` which slices changed after each step; returns the function that stops it. */
export function subscribe(listener: (changedSlices: string[]) => void): () => void {
  const native = requireEngine();
  const id = native.subscribe((changed) => listener(JSON.parse(changed) as string[]));
  return () => native.unsubscribe(id);
}

/** Starts restoring the persisted slices; resolves once all are restored (or given up on). */
// Calling it again gives the same promise.
export function persistStore(): Promise<void> {
  if (!rehydration) {
    rehydration = call<boolean>('persistStore').then(() => {
      rehydrated = true;
      for (const listener of rehydrationListeners) listener();
    });
  }
  return rehydration;
}

/** Whether the persisted slices have been restored. */
export function isRehydrated(): boolean {
  return rehydrated;
}

/** The text of message `id` with its placeholders filled in; render it as text. */
// The text of message `id`: its default with {{placeholders}} filled in, or
// the id itself when there is no default. Render the result as text.
export function t(id: string, defaultValue?: string, values?: Record<string, string | number>): string {
  if (!module) return defaultValue && defaultValue.length > 0 ? defaultValue : id;
  return module.translate(id, defaultValue ?? '', values ? JSON.stringify(values) : '');
}

/** How long ago `time` was, in words: "5 minutes ago". */
export function formatRelativeTime(time: number | string | Date, now: number = Date.now()): string {
  const ms = time instanceof Date ? time.getTime() : typeof time === 'string' ? Date.parse(time) : time;
  if (!module || Number.isNaN(ms)) return '';
  return module.formatRelativeTime(ms, now);
}

/** React: the selector's value, re-rendering when it changes. */
export function useSelector<T>(selector: string, args?: unknown): T {
  return useSyncExternalStore(
    (onChange) => subscribe(() => onChange()),
    () => select<T>(selector, args),
  );
}

/** React: whether the persisted state has been restored. */
export function useRehydrated(): boolean {
  return useSyncExternalStore(
    (onChange) => {
      rehydrationListeners.add(onChange);
      return () => rehydrationListeners.delete(onChange);
    },
    () => rehydrated,
  );
}

/** React: the `theme` slice (panel widths and display choices). */
export const useTheme = (): ThemeState => useSelector<ThemeState>('theme');
/** React: the `session` slice (the stored tokens). */
export const useSession = (): SessionState => useSelector<SessionState>('session');

/** For tests: forgets the running engine so the next startEngine() builds a fresh one. */
export function resetEngineForTests(): void {
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  engine?.delete();
  engine = null;
  module = null;
  rehydration = null;
  rehydrated = false;
  settings = null;
  cache.clear();
  lastBusy.clear();
  rehydrationListeners.clear();
}
