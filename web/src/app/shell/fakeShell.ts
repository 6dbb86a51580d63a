// For tests: a stand-in for the desktop shell's bridge in a simulated DOM,
// where the real shell cannot run. Commands are answered by `handlers`;
// every call is recorded; `send` delivers a message to a registered callback.
type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  send(callbackId: number, message: unknown): void;
  callbackIds(): number[];
  remove(): void;
}

export function installFakeShell(handlers: Record<string, Handler>): FakeShell {
  const callbacks = new Map<number, (message: unknown) => void>();
  let next = 1;
  const calls: FakeShell['calls'] = [];
  Object.defineProperty(window, '__CORVEXA_SHELL__', { value: true, configurable: true });
  Object.defineProperty(window, '__CORVEXA_IPC__', {
    configurable: true,
    value: {
      invoke(command: string, args: Record<string, unknown> = {}) {
        calls.push({ command, args });
        const handler = handlers[command];
        if (!handler) return Promise.reject(`command ${command} not found`);
        try {
          return Promise.resolve(handler(args));
        } catch (error) {
          return Promise.reject(error instanceof Error ? error.message : error);
        }
      },
      transformCallback(callback: (message: unknown) => void) {
        const id = next++;
        callbacks.set(id, callback);
        return id;
      },
      unregisterCallback(id: number) {
        callbacks.delete(id);
      },
    },
  });
  return {
    calls,
    send(callbackId, message) {
      callbacks.get(callbackId)?.(message);
    },
    callbackIds: () => [...callbacks.keys()],
    remove() {
      delete (window as { __CORVEXA_SHELL__?: boolean }).__CORVEXA_SHELL__;
      delete (window as { __CORVEXA_IPC__?: unknown }).__CORVEXA_IPC__;
    },
  };
}
