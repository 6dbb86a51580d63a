import { act, cleanup, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';

const state = vi.hoisted(() => ({ openMind: undefined as { id: string } | undefined, reported: [] as unknown[] }));
vi.mock('../../../engine', () => ({
  t: (_id: string, text?: string) => text ?? _id,
  useKnowledgeBases: () => ({ knowledgeBase: state.openMind, knowledgeBases: [] }),
}));
vi.mock('../../telemetry', () => ({ reportError: (error: unknown) => state.reported.push(error) }));

const { Error: ErrorPage } = await import('./Error');
const { ErrorNetwork } = await import('../connection-lost');
const { PageNotFound } = await import('../page-not-found');

function Broken(): never {
  throw new globalThis.Error('drawing failed');
}

afterEach(() => {
  cleanup();
  state.reported = [];
});

function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      {
        path: '/',
        errorElement: createElement(ErrorPage),
        children: [
          { index: true, element: createElement('div', { 'data-testid': 'start' }) },
          { path: 'broken', element: createElement(Broken) },
          { path: 'connection-lost', element: createElement(ErrorNetwork) },
          { path: 'page-not-found', element: createElement(PageNotFound) },
          { path: '*', element: createElement('div', { 'data-testid': 'elsewhere' }) },
        ],
      },
    ],
    { initialEntries: [path] },
  );
  render(createElement(RouterProvider, { router }));
  return router;
}

describe('the pages of failures', () => {
  // [page, its text, its button, open mind, where the button goes]
  const cases: Array<[string, string, string, string | undefined, string]> = [
    ['/broken', 'Something went wrong. Please try again later', 'Try again', 'm1', '/m1/library'],
    ['/broken', 'Something went wrong. Please try again later', 'Try again', undefined, '/'],
    [
      '/connection-lost',
      'Something went wrong. Please check your connection and try again.',
      'Try again',
      'm1',
      '/m1/explorer',
    ],
    [
      '/connection-lost',
      'Something went wrong. Please check your connection and try again.',
      'Try again',
      undefined,
      '/',
    ],
    [
      '/page-not-found',
      "Seems like you've lost your Mind. This page does not exist.",
      'Take me back to my mind',
      'm1',
      '/m1/library',
    ],
    [
      '/page-not-found',
      "Seems like you've lost your Mind. This page does not exist.",
      'Take me back to my mind',
      undefined,
      '/',
    ],
  ];
  it.each(cases)(
    '%s says "%s"; "%s" with open mind %s leads to %s',
    async (path, text, button, openMind, destination) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      state.openMind = openMind ? { id: openMind } : undefined;
      const router = renderAt(path);
      expect(screen.getByText(text)).toBeTruthy();
      await act(async () => screen.getByRole('button', { name: button }).click());
      expect(router.state.location.pathname).toBe(destination);
      vi.restoreAllMocks();
    },
  );

  it('reports a rendering failure under the heading "Oops"', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderAt('/broken');
    expect(screen.getByRole('heading', { name: 'Oops' })).toBeTruthy();
    expect(state.reported).toHaveLength(1);
    expect(String(state.reported[0])).toContain('drawing failed');
    vi.restoreAllMocks();
  });
});
