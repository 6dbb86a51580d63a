import { useEffect, useSyncExternalStore } from 'react';
import { invoke, isShell, listen } from './bridge';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

// One receiver per page: the links the shell handed over, and whether the
// listener has been registered (it stays for the life of the page).
let urls: string[] | null = null;
let registered = false;
const subscribers = new Set<() => void>();

function setUrls(next: string[] | null): void {
  urls = next;
  for (const notify of subscribers) notify();
}

function subscribe(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

async function register(): Promise<void> {
  try {
    const current = await invoke<string[] | null>('plugin:deep-link|get_current');
    setUrls(Array.isArray(current) ? current : null);
  } catch (error) {
    console.warn('[deep-link] could not read the initial links', error);
  }
  try {
    await listen<string[]>(DEEP_LINK_EVENT, (event) => {
      // An empty delivery leaves everything as it is.
      if (Array.isArray(event.payload) && event.payload.length > 0) setUrls(event.payload);
    });
  } catch (error) {
    console.warn('[deep-link] could not listen for links', error);
  }
}

export interface DeepLinkState {
  urls: string[] | null;
  clearDeepLink: () => void;
}

/**
 * The deep-link receiver, used once by the router frame: inside the shell it
 * reads the links the program was started with and every link handed over
 * later. Outside the shell it registers nothing and `urls` stays empty.
 */
export function useDeepLink(): DeepLinkState {
  const current = useSyncExternalStore(subscribe, () => urls);
  useEffect(() => {
    if (registered || !isShell()) return;
    // One turn of the event loop, so the client is fully mounted.
    const timer = setTimeout(() => {
      if (registered) return;
      registered = true;
      void register();
    }, 0);
    return () => clearTimeout(timer);
  }, []);
  return { urls: current, clearDeepLink: () => setUrls(null) };
}

/** For tests: forget the receiver's state. */
export function resetDeepLinkForTests(): void {
  urls = null;
  registered = false;
  subscribers.clear();
}
