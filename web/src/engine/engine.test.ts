// The facade over the real WebAssembly engine: what crosses the binding and
// what the page's storage ends up holding.
import { afterEach, describe, expect, it } from 'vitest';
import {
  dispatch,
  formatRelativeTime,
  isRehydrated,
  persistStore,
  resetEngineForTests,
  select,
  startEngine,
  subscribe,
  t,
  type ThemeState,
} from './index';
import { wasmBinary } from '../testing/engineHarness';

// Tests run from web/.

// A Storage over a Map that can be told to refuse writes.
class MapStorage implements Storage {
  items = new Map<string, string>();
  refuse = false;
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    if (this.refuse) throw new DOMException('quota', 'QuotaExceededError');
    this.items.set(key, value);
  }
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => resetEngineForTests());

describe('engine facade', () => {
  it('restores, migrates and writes back the persisted slices', async () => {
    const storage = new MapStorage();
    storage.items.set(
      'persist:session',
      JSON.stringify({ idToken: '"a.b.c"', loading: 'false', _persist: '{"version":0,"rehydrated":true}' }),
    );
    storage.items.set('persist:theme', '{not json');
    await startEngine({ storage, wasmBinary });
    expect(isRehydrated()).toBe(false);
    await persistStore();
    expect(isRehydrated()).toBe(true);
    expect(select('session')).toEqual({ idToken: 'a.b.c', loading: true });
    await nextTurn();
    expect(storage.getItem('persist:theme')).toBe(
      '{"leftWidth":"320","rightWidth":"320","activeDetailTab":"1","activeOverviewDisplay":"1","_persist":"{\\"version\\":0,\\"rehydrated\\":true}"}',
    );
    expect(storage.getItem('persist:knowledge-bases')).not.toContain('synchronizing');

    dispatch('theme/setLeftWidth', 400.0);
    await nextTurn();
    expect(storage.getItem('persist:theme')).toContain('"leftWidth":"400"');
  });

  it('gives the same object until the selector changes, and tells subscribers', async () => {
    await startEngine({ storage: null, wasmBinary });
    await persistStore();
    const changes: string[][] = [];
    const stop = subscribe((changed) => changes.push(changed));
    const first = select<ThemeState>('theme');
    dispatch('session/setLoadingSession', false);
    expect(select<ThemeState>('theme')).toBe(first);
    expect(dispatch('theme/setRightWidth', 250)).toBe(true);
    const second = select<ThemeState>('theme');
    expect(second).not.toBe(first);
    expect(second.rightWidth).toBe(250);
    expect(dispatch('theme/setRightWidth', 'wide')).toBe(false);
    stop();
    dispatch('theme/setRightWidth', 260);
    expect(changes).toEqual([['session'], ['theme']]);
  });

  it('keeps running when the storage refuses writes', async () => {
    const storage = new MapStorage();
    storage.refuse = true;
    await startEngine({ storage: storage as Storage, wasmBinary });
    await persistStore();
    dispatch('theme/setLeftWidth', 500);
    await nextTurn();
    expect(select<ThemeState>('theme').leftWidth).toBe(500);
    expect(storage.items.size).toBe(0);
  });

  it('looks texts up and words relative times', async () => {
    await startEngine({ storage: null, wasmBinary });
    expect(t('common.failed_to_get_minds', 'Failed to get minds')).toBe('Failed to get minds');
    expect(t('common.no_default')).toBe('common.no_default');
    expect(t('x', 'Hello {{name}}', { name: '<b>Ada</b>' })).toBe('Hello <b>Ada</b>');
    const now = Date.parse('2024-06-10T12:00:00Z');
    expect(formatRelativeTime('2024-06-10T09:00:00Z', now)).toBe('about 3 hours ago');
    expect(formatRelativeTime(new Date(now - 30 * 60_000), now)).toBe('30 minutes ago');
  });
});
