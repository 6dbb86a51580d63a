import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { installFakeShell, type FakeShell } from './fakeShell';
import { resetDeepLinkForTests, useDeepLink } from './useDeepLink';

let shell: FakeShell | undefined;
afterEach(() => {
  cleanup();
  shell?.remove();
  shell = undefined;
  resetDeepLinkForTests();
});

const turn = () => act(() => new Promise((resolve) => setTimeout(resolve, 5)));

describe('useDeepLink', () => {
  it('registers nothing outside the shell', async () => {
    const { result } = renderHook(() => useDeepLink());
    await turn();
    expect(result.current.urls).toBeNull();
  });

  it('reads the initial links, then each delivery replaces them', async () => {
    shell = installFakeShell({
      'plugin:deep-link|get_current': () => ['corvexa://start/1'],
      'plugin:event|listen': () => 7,
    });
    const { result } = renderHook(() => useDeepLink());
    expect(shell.calls).toEqual([]);
    await turn();
    expect(result.current.urls).toEqual(['corvexa://start/1']);
    const listen = shell.calls.find((c) => c.command === 'plugin:event|listen')!;
    expect(listen.args).toMatchObject({ event: 'deep-link://new-url', target: { kind: 'Any' } });

    const handler = listen.args.handler as number;
    act(() => shell!.send(handler, { event: 'deep-link://new-url', id: 7, payload: ['corvexa://node/42'] }));
    expect(result.current.urls).toEqual(['corvexa://node/42']);

    act(() => shell!.send(handler, { event: 'deep-link://new-url', id: 7, payload: [] }));
    expect(result.current.urls).toEqual(['corvexa://node/42']);

    act(() => result.current.clearDeepLink());
    expect(result.current.urls).toBeNull();
  });

  it('registers once per page however often it is used', async () => {
    shell = installFakeShell({ 'plugin:deep-link|get_current': () => null, 'plugin:event|listen': () => 1 });
    renderHook(() => useDeepLink());
    renderHook(() => useDeepLink());
    await turn();
    expect(shell.calls.map((c) => c.command)).toEqual(['plugin:deep-link|get_current', 'plugin:event|listen']);
  });
});
