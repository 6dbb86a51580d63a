import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { RouterProvider } from 'react-router';
import type { ReactNode } from 'react';
import { showReport } from '../../../kit/toast';
import { authRoutes } from '../authRoutes';
import { memoryRouter, type FakeFacade } from '../../../testing/fakeFacade';
import { loadPage } from './pageLoad';

const fake = vi.hoisted(() => ({ facade: null as unknown as FakeFacade }));
vi.mock('../../../engine', async () => {
  const { createFakeFacade } = await import('../../../testing/fakeFacade');
  fake.facade = createFakeFacade();
  return fake.facade;
});
vi.mock('../../../kit/toast', () => ({ showReport: vi.fn() }));
vi.mock('./pageLoad', () => ({ loadPage: vi.fn(), replacePage: vi.fn() }));

const TOKENS = { id_token: 'id', access_token: 'access', refresh_token: 'refresh' };

beforeEach(() => {
  const facade = fake.facade;
  for (const mock of [facade.login, facade.signUp, facade.socialLogin, facade.collabJoin]) mock.mockReset();
  facade.setSession({ loading: false });
  facade.setBusy({ state: false, type: null });
  vi.mocked(showReport).mockReset();
  vi.mocked(loadPage).mockReset();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderAt(entry: string) {
  const router = memoryRouter(authRoutes, entry);
  render(<RouterProvider router={router} />);
  return router;
}

function fillIn(username: string, password: string) {
  fireEvent.change(screen.getByPlaceholderText('Username'), { target: { value: username } });
  fireEvent.change(screen.getByPlaceholderText('Password'), { target: { value: password } });
}

const submitButton = () => screen.getByRole('button', { name: /^(Sign In|Join Corvexa)$/ });

// A login that fails the way the engine's does: one error report, no result.
function refuseLogin() {
  fake.facade.login.mockImplementation(async (_input, report?: (r: object) => void) => {
    report?.({ type: 'error', message: 'Wrong username or password' });
    return null;
  });
}

describe('SignIn form', () => {
  it('switches between sign-in and sign-up with the footer link', () => {
    renderAt('/auth');
    expect(screen.getByText('Forgot password?').getAttribute('href')).toBe('/auth/reset-password');
    expect(submitButton().textContent).toBe('Sign In');
    fireEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    expect(submitButton().textContent).toBe('Join Corvexa');
    expect(screen.queryByText('Forgot password?')).toBeNull();
    expect(screen.getByText(/Already have an account\?/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(submitButton().textContent).toBe('Sign In');
  });

  it('blocks a submission whose fields break their rules and says why under each', async () => {
    renderAt('/auth');
    fireEvent.click(submitButton());
    expect(screen.getByText('Enter a valid email address')).toBeTruthy();
    expect(screen.getByText('Enter your password')).toBeTruthy();
    fillIn('not an address', 'secret');
    fireEvent.click(submitButton());
    expect(screen.getByText('Enter a valid email address')).toBeTruthy();
    expect(screen.queryByText('Enter your password')).toBeNull();
    expect(fake.facade.login).not.toHaveBeenCalled();

    fake.facade.login.mockResolvedValue(TOKENS);
    fillIn('  ada@example.com ', 'secret');
    fireEvent.click(submitButton());
    await waitFor(() => expect(fake.facade.login).toHaveBeenCalledTimes(1));
    expect(fake.facade.login.mock.calls[0][0]).toEqual({ username: 'ada@example.com', password: 'secret' });
    expect(fake.facade.signUp).not.toHaveBeenCalled();
  });

  it('offers to create an account after a failed sign-in, and sends the form again in sign-up mode 500 ms later', async () => {
    refuseLogin();
    renderAt('/auth');
    fillIn('ada@example.com', 'secret');
    fireEvent.click(submitButton());
    await waitFor(() => expect(showReport).toHaveBeenCalledTimes(1));

    const report = vi.mocked(showReport).mock.calls[0][0] as { type: string; message: string; content: ReactNode };
    expect(report.type).toBe('error');
    const toast = render(<>{report.content}</>);
    expect(toast.container.textContent).toBe('Wrong username or password. Would you like to create an account?');

    vi.useFakeTimers();
    fake.facade.signUp.mockResolvedValue(null);
    fireEvent.click(toast.getByRole('button', { name: 'create an account' }));
    expect(submitButton().textContent).toBe('Join Corvexa');
    act(() => vi.advanceTimersByTime(499));
    expect(fake.facade.signUp).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(fake.facade.signUp).toHaveBeenCalledTimes(1);
    expect(fake.facade.signUp.mock.calls[0][0]).toEqual({ username: 'ada@example.com', password: 'secret' });
  });

  it('signs in a new account with its sign-up details, and stops when the account is refused', async () => {
    renderAt('/auth');
    fireEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    fillIn('ada@example.com', 'secret');

    fake.facade.signUp.mockImplementation(async (_input, report?: (r: object) => void) => {
      report?.({ type: 'error', message: 'Invalid sign up' });
      return null;
    });
    fireEvent.click(submitButton());
    await waitFor(() => expect(showReport).toHaveBeenCalledWith({ type: 'error', message: 'Invalid sign up' }));
    expect(fake.facade.login).not.toHaveBeenCalled();

    fake.facade.signUp.mockResolvedValue({ _id: 'u1', email: 'ada@example.com' });
    fake.facade.login.mockResolvedValue(TOKENS);
    fireEvent.click(submitButton());
    await waitFor(() => expect(fake.facade.login).toHaveBeenCalledTimes(1));
    expect(fake.facade.login.mock.calls[0][0]).toEqual({
      username: 'ada@example.com',
      password: 'secret',
      signupMetadata: { signupSource: 'vantrel', signupAppVersion: '0.0.0', signupPlatform: 'test' },
    });
  });

  it('disables every button and shows a spinner while an operation runs', () => {
    renderAt('/auth');
    act(() => fake.facade.setBusy({ state: true, type: 'login' }));
    const buttons = screen.getAllByRole('button');
    expect(buttons.length).toBeGreaterThanOrEqual(4);
    for (const button of buttons) expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(submitButton().getAttribute('aria-busy')).toBe('true');
    expect(submitButton().querySelector('.kit-spinner')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    expect(submitButton().textContent).toBe('Sign In');
  });

  it.each<[string, string, string | undefined, string | undefined]>([
    ['/auth', 'google-oauth2', undefined, undefined],
    ['/collaborate/inv-1?refererUrl=%2Fx&utm_source=s&other=1', 'apple', 'inv-1', '/auth?refererUrl=%2Fx&utm_source=s'],
    ['/auth?callback=extension-login&pub=k', 'google-oauth2', undefined, '/auth?callback=extension-login&pub=k'],
  ])(
    'at %s, a social button starts %s with the invitation code and return address',
    (entry, connection, code, back) => {
      renderAt(entry);
      const label = connection === 'apple' ? 'Sign in with Apple' : 'Sign in with Google';
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(fake.facade.socialLogin).toHaveBeenCalledWith(connection, code, back);
    },
  );
});

describe('SignIn forwarding once a session is stored', () => {
  // Where the screen at `entry` sends the user: a route of the client, or a
  // page load of an address.
  const cases: Array<[string, { route?: string; load?: string }]> = [
    ['/auth', { route: '/' }],
    ['/auth?refererUrl=%2Fauth%2Fextension-success', { load: '/auth/extension-success' }],
    ['/auth?refererUrl=%2Fx%2Flibrary%3Fnew%3Ditem', { load: '/x/library?new=item' }],
    ['/auth?refererUrl=javascript%3Aalert(document.cookie)', { route: '/' }],
    ['/auth?refererUrl=https%3A%2F%2Fevil.example%2F', { route: '/' }],
    ['/auth?refererUrl=%2F%2Fevil.example', { route: '/' }],
  ];

  it.each(cases)('from %s', async (entry, expected) => {
    const router = renderAt(entry);
    expect(router.state.location.pathname).not.toBe('/');
    act(() => fake.facade.setSession({ idToken: 'id', accessToken: 'access', loading: false }));
    if (expected.load) {
      await waitFor(() => expect(loadPage).toHaveBeenCalledWith(expected.load));
      expect(loadPage).toHaveBeenCalledTimes(1);
    } else {
      await waitFor(() => expect(router.state.location.pathname).toBe(expected.route));
      expect(loadPage).not.toHaveBeenCalled();
    }
  });

  it('forwards at once when the user is already signed in', async () => {
    fake.facade.setSession({ idToken: 'id', accessToken: 'access', loading: false });
    const router = renderAt('/auth');
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
  });

  it('stays while there is no session', () => {
    const router = renderAt('/auth?refererUrl=%2Fx');
    act(() => fake.facade.setSession({ loading: true }));
    expect(router.state.location.pathname).toBe('/auth');
    expect(loadPage).not.toHaveBeenCalled();
  });
});

describe('SignIn with an invitation code', () => {
  const signedIn = { idToken: 'id', accessToken: 'access', refreshToken: 'refresh', loading: false };

  it('joins as soon as a session is stored and opens the shared mind', async () => {
    fake.facade.collabJoin.mockResolvedValue({ id: 'kb 7', name: 'Shared' });
    const router = renderAt('/collaborate/inv-1');
    expect(fake.facade.collabJoin).not.toHaveBeenCalled();
    act(() => fake.facade.setSession(signedIn));
    await waitFor(() => expect(router.state.location.pathname).toBe('/kb%207/library'));
    expect(fake.facade.collabJoin).toHaveBeenCalledTimes(1);
    expect(fake.facade.collabJoin.mock.calls[0][0]).toBe('inv-1');
    expect(showReport).not.toHaveBeenCalled();
  });

  it('tells a code the server does not accept and goes on to the start', async () => {
    fake.facade.collabJoin.mockResolvedValue(null);
    fake.facade.setSession(signedIn);
    const router = renderAt('/collaborate/used-code');
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(showReport).toHaveBeenCalledWith({
      type: 'error',
      message: 'Collaboration data not found or you already joined',
    });
    expect(showReport).toHaveBeenCalledTimes(1);
  });

  it('goes on to the page the sign-in was asked for after a code the server does not accept', async () => {
    fake.facade.collabJoin.mockResolvedValue(null);
    fake.facade.setSession(signedIn);
    renderAt('/collaborate/used-code?refererUrl=%2Fx%2Flibrary');
    await waitFor(() => expect(loadPage).toHaveBeenCalledWith('/x/library'));
    expect(showReport).toHaveBeenCalledWith({
      type: 'error',
      message: 'Collaboration data not found or you already joined',
    });
  });

  it('tells a join that got no answer and goes on with the usual forwarding', async () => {
    fake.facade.collabJoin.mockImplementation(async (_code, report?: (r: object) => void) => {
      report?.({ type: 'error', message: 'Try the invitation link later' });
      return null;
    });
    fake.facade.setSession(signedIn);
    const router = renderAt('/collaborate/inv-2');
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(showReport).toHaveBeenCalledWith({ type: 'error', message: 'Try the invitation link later' });
  });

  it('keeps every button disabled while the join runs', async () => {
    let finish: (value: null) => void = () => {};
    fake.facade.collabJoin.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    fake.facade.setSession(signedIn);
    renderAt('/collaborate/inv-3');
    await waitFor(() => expect(submitButton().hasAttribute('disabled')).toBe(true));
    for (const button of screen.getAllByRole('button')) expect(button.hasAttribute('disabled')).toBe(true);
    await act(async () => finish(null));
  });
});
