import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { RouterProvider } from 'react-router';
import { authRoutes } from '../authRoutes';
import { memoryRouter, type FakeFacade } from '../../../testing/fakeFacade';

const fake = vi.hoisted(() => ({ facade: null as unknown as FakeFacade }));
vi.mock('../../../engine', async () => {
  const { createFakeFacade } = await import('../../../testing/fakeFacade');
  fake.facade = createFakeFacade();
  return fake.facade;
});

afterEach(cleanup);

describe('Logout', () => {
  it('signs out once, then goes to the start', async () => {
    let signedOut!: () => void;
    fake.facade.logout.mockReturnValue(new Promise<boolean>((resolve) => (signedOut = () => resolve(true))));
    const router = memoryRouter(authRoutes, '/logout');
    render(<RouterProvider router={router} />);
    expect(fake.facade.logout).toHaveBeenCalledTimes(1);
    expect(router.state.location.pathname).toBe('/logout');
    signedOut();
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(fake.facade.logout).toHaveBeenCalledTimes(1);
  });
});
