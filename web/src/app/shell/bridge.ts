// The client's side of the desktop shell's command bridge. Inside the shell a
// script the shell injects into the top frame sets the presence flag and
// offers `invoke`; outside it (an ordinary browser) neither exists and every
// shell operation takes its browser fallback.

/** Settings the shell passes to the page it serves (read by the build settings). */
export interface ShellSettings {
  serverOrigin: string;
  coreApiUrl: string;
}

interface ShellIpc {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (message: unknown) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __CORVEXA_SHELL__?: boolean;
    __CORVEXA_IPC__?: ShellIpc;
    __CORVEXA_SHELL_SETTINGS__?: ShellSettings;
  }
}

/** The shell presence test: true only in pages the desktop shell serves. */
export function isShell(): boolean {
  return typeof window !== 'undefined' && window.__CORVEXA_SHELL__ === true;
}

function ipc(): ShellIpc {
  const bridge = isShell() ? window.__CORVEXA_IPC__ : undefined;
  if (!bridge) throw new Error('Not running inside the desktop shell');
  return bridge;
}

/**
 * Calls a shell command, e.g. invoke('get_app_version'). Throws at once
 * outside the shell; otherwise the promise rejects with the shell's error
 * text when the command fails or is refused.
 */
export function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  return ipc().invoke(command, args) as Promise<T>;
}

/** A channel the shell sends a stream of messages to (download progress). */
export class Channel<T> {
  readonly id: number;

  constructor(onMessage: (message: T) => void) {
    this.id = ipc().transformCallback((message) => onMessage(message as T));
  }

  close(): void {
    window.__CORVEXA_IPC__?.unregisterCallback(this.id);
  }

  toJSON(): number {
    return this.id;
  }
}

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/**
 * Listens for a shell event such as "deep-link://new-url"; resolves with the
 * function that stops listening.
 */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => Promise<void>> {
  const bridge = ipc();
  const callback = bridge.transformCallback((message) => handler(message as ShellEvent<T>));
  const eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: callback });
  return async () => {
    bridge.unregisterCallback(callback);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
