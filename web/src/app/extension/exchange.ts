// The page events exchanged with the browser extension. The client sends
// one event, `IO_EXT` on the document, whose detail says what it carries:
// the session's tokens (`IO_LOGIN`) and the open mind (`IO_OPEN_KB`), both
// encrypted for the extension's public key, or the sign-out (`IO_LOGOUT`).
// The extension hands over content to save with events on the window.
//
// The public key is kept in local storage. It is stored only after the user
// confirmed it on the sign-in screen, and only when it is an RSA key of at
// least 2,048 bits with the exponent 65537; without one nothing is sent.
import { EXTENSION_KEY_STORAGE } from '../config';
import { encryptMessage, importExtensionKey } from './crypto';

export const IOEventType = {
  IO_EXT: 'IO_EXT',
  IO_LOGIN: 'IO_LOGIN',
  IO_OPEN_KB: 'IO_OPEN_KB',
  IO_LOGOUT: 'IO_LOGOUT',
  IO_CONTEXT_MENU_DATA: 'IO_CONTEXT_MENU_DATA',
  IO_CONTEXT_MENU_RESOURCE_DATA: 'IO_CONTEXT_MENU_RESOURCE_DATA',
  IO_EXT_BACKGROUND: 'IO_EXT_BACKGROUND',
  IO_LOG: 'IO_LOG',
  IO_GENERATE_KEY: 'IO_GENERATE_KEY',
  IO_GET_PAGE_DATA: 'IO_GET_PAGE_DATA',
} as const;
export type IOEventType = (typeof IOEventType)[keyof typeof IOEventType];

/** Keys of the extension's own storage. */
export const IOStorageType = {
  IO_KEY: 'IO_KEY',
  IO_SESS: 'IO_SESS',
  IO_OPEN_KB: 'IO_OPEN_KB',
  IO_CONTEXT_MENU_DATA: 'IO_CONTEXT_MENU_DATA',
} as const;

export const NO_PUB_KEY = "can't sync authentication token, no pub key found";

/** The tokens handed to the extension. */
export interface ExtensionTokens {
  id_token: string;
  refresh_token: string;
  access_token: string;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored public key of the extension, or null. */
export function storedExtensionKey(): string | null {
  return storage()?.getItem(EXTENSION_KEY_STORAGE) || null;
}

/** Checks `pub` and stores it; throws an ExtensionKeyError for a key that is refused. */
export async function storeExtensionKey(pub: string): Promise<void> {
  const normalised = pub.replace(/ /g, '+');
  await importExtensionKey(normalised);
  storage()?.setItem(EXTENSION_KEY_STORAGE, normalised);
}

/** Whether `pub` is the key already stored (so it needs no confirmation). */
export function isStoredExtensionKey(pub: string): boolean {
  return storedExtensionKey() === pub.replace(/ /g, '+');
}

function send(type: IOEventType, payload?: unknown): void {
  document.dispatchEvent(new CustomEvent(IOEventType.IO_EXT, { detail: { type, payload } }));
}

// Encrypts `message` for the stored key and sends it as `type`. Without a
// key, or when the encryption fails, only the reason is logged.
async function sendEncrypted(type: IOEventType, message: unknown): Promise<boolean> {
  if (typeof document === 'undefined') return false;
  const pub = storedExtensionKey();
  if (!pub) {
    console.info(NO_PUB_KEY);
    return false;
  }
  try {
    send(type, await encryptMessage(message, pub));
    return true;
  } catch (error) {
    console.warn('[extension] message not sent:', error instanceof Error ? error.message : 'encryption failed');
    return false;
  }
}

/** Hands the session's tokens to the extension; whether they were sent. */
export function syncAuthenticationToken(tokens: ExtensionTokens): Promise<boolean> {
  return sendEncrypted(IOEventType.IO_LOGIN, {
    id_token: tokens.id_token,
    refresh_token: tokens.refresh_token,
    access_token: tokens.access_token,
  });
}

/** Tells the extension which mind is active ("" for none). */
export function syncActiveKB(mindId: string): Promise<boolean> {
  return sendEncrypted(IOEventType.IO_OPEN_KB, mindId);
}

/** Tells the extension that the user signed out. */
export function logoutIO(): void {
  if (typeof document === 'undefined') return;
  send(IOEventType.IO_LOGOUT);
}

/** Calls `handler` with the payload of every `name` event on the window; gives the function that stops. */
export function listenForExtension(name: IOEventType, handler: (payload: unknown) => void): () => void {
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    handler(detail && typeof detail === 'object' ? (detail as { payload?: unknown }).payload : undefined);
  };
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}
