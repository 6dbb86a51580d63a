// The typed facade over the client's engine: the one place in the web client
// that knows the WebAssembly binding. Screens import it from here; its files
// are the binding core (core.ts), the record types (records.ts), the maps'
// handles (maps.ts) and one wrapper file per feature, each built on the core.
// This file only re-exports them.
export {
  call,
  compareVersions,
  dispatch,
  formatRelativeTime,
  getBuildSettings,
  getBusy,
  isRehydrated,
  jwtClaims,
  operation,
  persistStore,
  reduceVersion,
  registerErrorHandler,
  requireModule,
  resetEngineForTests,
  select,
  startEngine,
  subscribe,
  t,
  useBusy,
  useRehydrated,
  useSelector,
  useSession,
  useTheme,
  type BusyState,
  type HttpFailure,
  type MessageCallback,
  type MessageCallbackProps,
  type StartOptions,
} from './core';
export { buildSettings, type BuildSettings } from './settings';
export { registerBlob, releaseBlob, type TransportEnv } from './pageTransport';
export * from './records';
export * from './maps';
export * from './account';
export * from './knowledgeBases';
export * from './content';
export * from './explorer';
export * from './updates';
export * from './resources';
export * from './assistant';
export * from './notes';
export * from './mindSettings';
export * from './search';
export * from './items';
export * from './library';
export * from './quillarion';
export * from './extension';
export * from './timeMachine';
