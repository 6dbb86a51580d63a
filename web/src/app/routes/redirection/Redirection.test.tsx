import { cleanup, render, waitFor } from '@testing-library/react';
import { createElement } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';

const state = vi.hoisted(() => ({
  minds: { knowledgeBases: [] as { id: string }[], knowledgeBase: undefined as { id: string } | undefined },
}));
vi.mock('../../../engine', () => ({ useKnowledgeBases: () => state.minds }));

const { Redirection } = await import('./Redirection');

afterEach(cleanup);

function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      { path: '/quillarion', element: createElement(Redirection) },
      { path: '/library', element: createElement(Redirection) },
      { path: '/explorer', element: createElement(Redirection) },
      { path: '/:slug/*', element: createElement('div', { 'data-testid': 'mind' }) },
    ],
    { initialEntries: [path] },
  );
  render(createElement(RouterProvider, { router }));
  return router;
}

describe('Redirection', () => {
  it.each([
    ['/library', { knowledgeBases: [{ id: 'm1' }], knowledgeBase: { id: 'm2' } }, '/m2/library'],
    ['/explorer', { knowledgeBases: [{ id: 'm1' }], knowledgeBase: { id: 'm2' } }, '/m2/explorer'],
    ['/quillarion', { knowledgeBases: [{ id: 'm1' }, { id: 'm3' }], knowledgeBase: undefined }, '/m1/quillarion'],
  ])('sends %s to the same screen of the open mind, else the first', async (path, minds, destination) => {
    state.minds = minds;
    const router = renderAt(path);
    await waitFor(() => expect(router.state.location.pathname).toBe(destination));
  });

  it('waits with a spinner while no mind is known', async () => {
    state.minds = { knowledgeBases: [], knowledgeBase: undefined };
    const router = renderAt('/library');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(router.state.location.pathname).toBe('/library');
    expect(document.querySelector('.kit-spinner')).not.toBeNull();
  });
});
