import { act, cleanup, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { createMemoryRouter, RouterProvider, useParams } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The engine's facade as the mind frame sees it: the open mind's state as a
// plain value that tests change, and syncKB and openMindAtItem as mocks.
const facade = vi.hoisted(() => {
  let knowledgeBases = {
    synchronizing: false,
    knowledgeBases: [] as unknown[],
    knowledgeBase: null as { id: string } | null,
  };
  const listeners = new Set<() => void>();
  const change = (next: Partial<typeof knowledgeBases>) => {
    knowledgeBases = { ...knowledgeBases, ...next };
    for (const listener of listeners) listener();
  };
  return {
    // Opening a mind makes it the open one, unless the test says it fails.
    opens: true,
    // The minds whose opening was asked for, in order, by either operation.
    openings: [] as string[],
    syncKB: vi.fn(async (id: string) => {
      facade.openings.push(id);
      if (facade.opens) change({ knowledgeBase: { id } });
      return facade.opens;
    }),
    // The same opening, with the body of the address's item read alongside.
    openMindAtItem: vi.fn(async (id: string, _item: string) => {
      facade.openings.push(id);
      if (facade.opens) change({ knowledgeBase: { id } });
      return facade.opens;
    }),
    getMe: vi.fn(async () => null),
    logout: vi.fn(async () => true),
    dispatch: vi.fn(),
    t: (_id: string, text?: string) => text ?? _id,
    ActiveOverviewDisplay: { list: 0, grid: 1, visualisation: 2 },
    useTheme: () => ({ leftWidth: 320, rightWidth: 320, activeDetailTab: 1, activeOverviewDisplay: 1 }),
    useUser: () => ({ user: { name: 'Ada', email: 'ada@example.com', picture: null }, onboardingSteps: [] }),
    // The mind switcher and the closed settings dialogs.
    useMindSwitcherRows: () => [],
    isSocmedLogin: vi.fn(async () => null),
    useOwnedKBs: () => [],
    useKB: () => null,
    useCanRenameKB: () => false,
    useSelector: () => null,
    useBusy: () => ({ state: false, type: null }),
    // The tutorial checklist of the navigation column, with nothing to show.
    useChecklist: () => ({ visible: false, progress: 0, count: 0, steps: [] }),
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    get: () => knowledgeBases,
    setSynchronizing(synchronizing: boolean) {
      change({ synchronizing });
    },
    reset() {
      facade.opens = true;
      facade.openings = [];
      change({ synchronizing: false, knowledgeBase: null });
    },
  };
});

vi.mock('../../../engine', async () => {
  const { useSyncExternalStore } = await import('react');
  // The rest of the facade is the real one; the closed dialogs of the frame
  // import it without calling it.
  const actual = await vi.importActual<object>('../../../engine');
  return {
    ...actual,
    ...facade,
    useKnowledgeBases: () => useSyncExternalStore(facade.subscribe, facade.get),
  };
});

const { MainLayout } = await import('./MainLayout');

// Each drawing of the screen: the mind of its address and the minds whose
// opening had been asked for by then.
const drawn: { slug?: string; opening: string[] }[] = [];

function Screen() {
  const { slug } = useParams();
  drawn.push({ slug, opening: [...facade.openings] });
  return createElement('div', { 'data-testid': 'screen' });
}

function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      {
        path: '/:slug',
        element: createElement(MainLayout),
        children: [{ path: '*', element: createElement(Screen) }],
      },
    ],
    { initialEntries: [path] },
  );
  render(createElement(RouterProvider, { router }));
  return router;
}

beforeEach(() => {
  facade.reset();
  drawn.length = 0;
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the mind frame', () => {
  it('opens the mind of the address once per change of the mind, not per screen', async () => {
    const router = renderAt('/m1/library');
    expect(facade.syncKB.mock.calls).toEqual([['m1']]);
    await act(() => router.navigate('/m1/explorer/a1'));
    await act(() => router.navigate('/m1/library'));
    expect(facade.syncKB.mock.calls).toEqual([['m1']]);
    await act(() => router.navigate('/m2/library'));
    await act(() => router.navigate('/m1/quillarion'));
    expect(facade.syncKB.mock.calls).toEqual([['m1'], ['m2'], ['m1']]);
  });

  it("reads the body of the address's item while the mind opens, once per change of the mind", async () => {
    const router = renderAt('/m1/library/n1');
    expect(facade.openMindAtItem.mock.calls).toEqual([['m1', 'n1']]);
    expect(facade.syncKB).not.toHaveBeenCalled();
    // Another item of the open mind is read by its page alone.
    await act(() => router.navigate('/m1/library/n2'));
    await act(() => router.navigate('/m2/explorer/a1/n3'));
    await act(() => router.navigate('/m3/library'));
    expect(facade.openMindAtItem.mock.calls).toEqual([
      ['m1', 'n1'],
      ['m2', 'n3'],
    ]);
    expect(facade.syncKB.mock.calls).toEqual([['m3']]);
    expect(facade.openings).toEqual(['m1', 'm2', 'm3']);
  });

  it('never draws a screen of another mind before that mind is being opened', async () => {
    // After the open mind is deleted the client moves to the next one: a
    // screen drawn at once would read the deleted mind with its token.
    const router = renderAt('/m1/library');
    await act(() => router.navigate('/m2/explorer'));
    expect(facade.syncKB.mock.calls).toEqual([['m1'], ['m2']]);
    expect(drawn.some((d) => d.slug === 'm2')).toBe(true);
    for (const d of drawn) expect(d.opening).toContain(d.slug);
  });

  it('draws the screen of a mind that could not be opened, which shows its own failure', async () => {
    facade.opens = false;
    renderAt('/gone/library');
    await act(async () => {});
    expect(screen.getByTestId('screen')).toBeTruthy();
  });

  it.each([
    ['/m1/library', 'library'],
    ['/m1/library/n1', 'library'],
    ['/m1/explorer/a1/n1', 'explorer'],
    ['/m1/quillarion/c1', 'quillarion'],
  ])('shows the placeholder of %s while the mind opens, then the screen', async (path, placeholder) => {
    facade.setSynchronizing(true);
    renderAt(path);
    expect(document.querySelector(`[data-loading="${placeholder}"]`)).not.toBeNull();
    expect(screen.queryByTestId('screen')).toBeNull();
    act(() => facade.setSynchronizing(false));
    expect(document.querySelector('[data-loading]')).toBeNull();
    expect(screen.getByTestId('screen')).toBeTruthy();
  });

  it('shows a spinner for other screens while the mind opens, and disables the account menu', () => {
    facade.setSynchronizing(true);
    renderAt('/m1/search/cats');
    expect(document.querySelector('[data-loading]')).toBeNull();
    expect(document.querySelector('.main-layout__spinner')).not.toBeNull();
    expect((screen.getByRole('button', { name: 'Account menu' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('marks the link of the current screen and opens the settings from the column', async () => {
    const router = renderAt('/m1/explorer/a1');
    const link = (name: string) => screen.getByRole('link', { name });
    expect(link('Explorer').getAttribute('aria-current')).toBe('page');
    expect(link('Library').getAttribute('aria-current')).toBeNull();
    expect(link('Library').getAttribute('href')).toBe('/m1/library');
    expect(link('Quillarion').getAttribute('href')).toBe('/m1/quillarion');
    await act(async () => screen.getByRole('button', { name: 'Settings' }).click());
    expect(router.state.location.search).toBe('?settings=account');
    expect(router.state.location.pathname).toBe('/m1/explorer/a1');
  });
});
