// The shape of the engine's WebAssembly module, as built from engine/wasm/.
// Only this folder imports it.
declare module '*corvexa_engine.mjs' {
  export interface EngineStorageAdapter {
    getItem(key: string): string | null;
    setItem(key: string, value: string): boolean;
    removeItem(key: string): void;
  }
  export interface EngineSchedulerAdapter {
    setTimeout(id: number, delayMs: number): void;
    clearTimeout(id: number): void;
    now(): number;
  }
  export interface EngineTransportAdapter {
    send(id: number, requestJson: string): void;
    stream(id: number, requestJson: string): void;
    abort(id: number): void;
  }
  export interface EngineAdapters {
    storage: EngineStorageAdapter | null;
    scheduler: EngineSchedulerAdapter;
    transport: EngineTransportAdapter;
    // JSON text of the build settings.
    settings: string;
    // Orders item names as the page's locale does: the ranks of a JSON list
    // of texts, as a JSON list.
    collator?: { ranks(textsJson: string): string };
  }
  export interface NativeEngine {
    dispatch(type: string, payloadJson: string): boolean;
    select(name: string, argsJson: string): string;
    stamp(name: string): string;
    call(name: string, argsJson: string, done: (resultJson: string) => void): void;
    subscribe(listener: (changedJson: string) => void): number;
    unsubscribe(id: number): void;
    fireTimer(id: number): void;
    transportDone(id: number, resultJson: string): void;
    // A response whose body comes as bytes; headJson: {kind, status, headers}.
    transportDoneBytes(id: number, headJson: string, body: Uint8Array): void;
    transportProgress(id: number, sent: number, total: number): void;
    transportHead(id: number, status: number, headersJson: string): void;
    transportChunk(id: number, bytes: Uint8Array): void;
    registerErrorHandler(handler: (failureJson: string) => void): void;
    busy(group: string): string;
    subscribeBusy(listener: (group: string) => void): number;
    unsubscribeBusy(id: number): void;
    mapOpen(kind: string, argsJson: string): number;
    mapCall(handle: number, op: string, argsJson: string): string;
    mapTick(handle: number): boolean;
    mapPositions(handle: number): Float64Array | null;
    mapClose(handle: number): void;
    delete(): void;
  }
  export interface EngineModule {
    Engine: new (adapters: EngineAdapters) => NativeEngine;
    translate(id: string, defaultText: string, valuesJson: string): string;
    formatRelativeTime(timeMs: number, nowMs: number): string;
    reduceVersion(release: string): string;
    compareVersions(a: string, b: string): number;
    jwtClaims(token: string): string;
    vocabularies(): string;
    fitLabels(argsJson: string): string;
    validateChatMessage(text: string): string;
    isWebAddress(text: string): boolean;
    // Note bodies: the stored contents' JSON text ('' when missing) made
    // ready for the editor; a pasted fragment checked and normalised ("null"
    // when refused); the open "@" search before the cursor.
    loadContent(contentsJson: string): string;
    normalizeFragment(fragmentJson: string): string;
    mentionSearch(textBeforeCursor: string): string;
    // Whether a selection's plain text may become a new item.
    offersSelectionAsItem(selectedText: string): boolean;
  }
  export interface EngineModuleOptions {
    locateFile?: (path: string, prefix: string) => string;
    wasmBinary?: ArrayBuffer | Uint8Array;
  }
  const createCorvexaEngine: (options?: EngineModuleOptions) => Promise<EngineModule>;
  export default createCorvexaEngine;
}
