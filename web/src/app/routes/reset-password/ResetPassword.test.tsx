import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { RouterProvider } from 'react-router';
import { showReport } from '../../../kit/toast';
import { authRoutes } from '../authRoutes';
import { memoryRouter, type FakeFacade } from '../../../testing/fakeFacade';

const fake = vi.hoisted(() => ({ facade: null as unknown as FakeFacade }));
vi.mock('../../../engine', async () => {
  const { createFakeFacade } = await import('../../../testing/fakeFacade');
  fake.facade = createFakeFacade();
  return fake.facade;
});
vi.mock('../../../kit/toast', () => ({ showReport: vi.fn() }));

beforeEach(() => {
  fake.facade.resetPassword.mockReset();
  fake.facade.setBusy({ state: false, type: null });
  vi.mocked(showReport).mockReset();
});

afterEach(cleanup);

function renderScreen() {
  const router = memoryRouter(authRoutes, '/auth/reset-password');
  render(<RouterProvider router={router} />);
  return { router, field: screen.getByPlaceholderText('Email') as HTMLInputElement };
}

const resetButton = () => screen.getByRole('button', { name: 'Reset password' });

describe('ResetPassword', () => {
  it('asks for an e-mail address before sending', () => {
    const { field } = renderScreen();
    fireEvent.change(field, { target: { value: 'ada@' } });
    fireEvent.click(resetButton());
    expect(screen.getByText('Enter a valid email address')).toBeTruthy();
    expect(fake.facade.resetPassword).not.toHaveBeenCalled();
  });

  it.each<[string, boolean, string]>([
    ['empties the field after a sent mail', true, ''],
    ['keeps the address after a refusal', false, 'ada@example.com'],
  ])('%s and shows the report', async (_name, sent, left) => {
    const report = sent
      ? { type: 'success', message: "We've sent a new password to your email" }
      : { type: 'error', message: 'Something went wrong, please try again later' };
    fake.facade.resetPassword.mockImplementation(async (_email: string, callback?: (r: object) => void) => {
      callback?.(report);
      return sent;
    });
    const { field } = renderScreen();
    fireEvent.change(field, { target: { value: ' ada@example.com' } });
    fireEvent.click(resetButton());
    await waitFor(() => expect(showReport).toHaveBeenCalledWith(report));
    expect(fake.facade.resetPassword.mock.calls[0][0]).toBe('ada@example.com');
    await waitFor(() => expect(field.value).toBe(left));
    expect(screen.queryByText('Enter a valid email address')).toBeNull();
  });

  it('disables its button with a spinner while the request runs', () => {
    renderScreen();
    act(() => fake.facade.setBusy({ state: true, type: 'reset-password' }));
    expect((resetButton() as HTMLButtonElement).disabled).toBe(true);
    expect(resetButton().querySelector('.kit-spinner')).not.toBeNull();
  });

  it('leads back to the sign-in screen', () => {
    renderScreen();
    expect(screen.getByText(/Remember password\?/).textContent).toBe('Remember password? Sign in');
    expect(screen.getByRole('link', { name: 'Sign in' }).getAttribute('href')).toBe('/auth');
  });
});
