import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { RouterProvider } from 'react-router';
import { authRoutes } from '../authRoutes';
import { replacePage } from '../auth/pageLoad';
import { memoryRouter, type FakeFacade } from '../../../testing/fakeFacade';

const fake = vi.hoisted(() => ({ facade: null as unknown as FakeFacade }));
vi.mock('../../../engine', async () => {
  const { createFakeFacade } = await import('../../../testing/fakeFacade');
  fake.facade = createFakeFacade();
  return fake.facade;
});
vi.mock('../../../kit/toast', () => ({ showReport: vi.fn() }));
vi.mock('../auth/pageLoad', () => ({ loadPage: vi.fn(), replacePage: vi.fn() }));

const TOKENS = { id_token: 'id', access_token: 'access', refresh_token: 'refresh' };
const KEPT_STATE = 'kept-state';
const step = (key: string, isCompleted: boolean) => ({ key, isCompleted });

beforeEach(() => {
  const f = fake.facade;
  for (const mock of [f.exchangeCode, f.getOnboardingSteps, f.setSignupMetadata, f.dispatch, f.checkSocialLoginState]) {
    mock.mockReset();
  }
  f.checkSocialLoginState.mockImplementation((state: string | null) => state === KEPT_STATE);
  f.exchangeCode.mockResolvedValue({ msg: [], err: false, data: TOKENS });
  f.getOnboardingSteps.mockResolvedValue([step('initial_kb_creation', false)]);
  f.setSignupMetadata.mockResolvedValue({ status: 200, message: 'ok' });
  f.setSession({ loading: false });
  vi.mocked(replacePage).mockReset();
});

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
});

function renderAt(entry: string) {
  const router = memoryRouter(authRoutes, entry);
  render(<RouterProvider router={router} />);
  return router;
}

const here = (router: ReturnType<typeof renderAt>) => router.state.location.pathname + router.state.location.search;

describe('AuthCallback refusals', () => {
  // Answers that go back to the sign-in screen without trading any code.
  const refused: Array<[string, string]> = [
    ['an error from the provider', `?error=access_denied&error_description=Denied&code=c&state=${KEPT_STATE}`],
    ['no code', `?state=${KEPT_STATE}`],
    ['no state', '?code=c'],
    ['another state', '?code=c&state=forged'],
    ['an empty state', '?code=c&state='],
  ];

  it.each(refused)('goes back to /auth on %s', async (_name, search) => {
    const router = renderAt(`/auth/callback${search}`);
    await waitFor(() => expect(here(router)).toBe('/auth'));
    expect(fake.facade.exchangeCode).not.toHaveBeenCalled();
    expect(fake.facade.dispatch).not.toHaveBeenCalled();
    // The kept state is used up whatever the answer.
    expect(fake.facade.checkSocialLoginState).toHaveBeenCalledTimes(1);
  });

  it("hands the provider's description to the sign-in screen", async () => {
    const router = renderAt(`/auth/callback?error=access_denied&error_description=Denied&state=${KEPT_STATE}`);
    await waitFor(() => expect(here(router)).toBe('/auth'));
    expect(router.state.location.state).toEqual({ error_description: 'Denied' });
  });

  it('goes back to /auth when the code cannot be traded', async () => {
    fake.facade.exchangeCode.mockResolvedValue(null);
    const router = renderAt(`/auth/callback?code=c&state=${KEPT_STATE}`);
    await waitFor(() => expect(here(router)).toBe('/auth'));
    expect(fake.facade.dispatch).not.toHaveBeenCalled();
  });
});

describe('AuthCallback sign-in', () => {
  it('trades the code, records a new account, stores the session and goes to the start', async () => {
    const router = renderAt(`/auth/callback?code=the-code&state=${KEPT_STATE}`);
    await waitFor(() => expect(here(router)).toBe('/'));
    expect(fake.facade.exchangeCode).toHaveBeenCalledWith('the-code', 'https://app.test/auth/callback', 'vantrel');
    expect(fake.facade.setSignupMetadata).toHaveBeenCalledTimes(1);
    expect(fake.facade.dispatch).toHaveBeenCalledWith('session/authenticate', TOKENS);
    // The details are recorded before the session is stored.
    expect(fake.facade.setSignupMetadata.mock.invocationCallOrder[0]).toBeLessThan(
      fake.facade.dispatch.mock.invocationCallOrder[0],
    );
  });

  it.each<[string, unknown[] | null, boolean]>([
    ['no steps', [], true],
    ['the first mind still to make', [step('initial_kb_creation', false)], true],
    ['steps that could not be read', null, true],
    ['the first mind made', [step('CREATE_NOTE', false), step('initial_kb_creation', true)], false],
  ])('with %s, records sign-up details: %s', async (_name, steps, recorded) => {
    fake.facade.getOnboardingSteps.mockResolvedValue(steps);
    const router = renderAt(`/auth/callback?code=c&state=${KEPT_STATE}&refererUrl=%2Fwelcome`);
    await waitFor(() => expect(here(router)).toBe('/welcome'));
    if (recorded) {
      expect(fake.facade.buildSignupMetadata).toHaveBeenLastCalledWith('/welcome');
      expect(fake.facade.setSignupMetadata).toHaveBeenCalledTimes(1);
    } else {
      expect(fake.facade.setSignupMetadata).not.toHaveBeenCalled();
    }
    expect(fake.facade.dispatch).toHaveBeenCalledWith('session/authenticate', TOKENS);
  });

  // Where a `refererUrl` leads once signed in, with "corvexa.app" as the
  // product's own host.
  const forwards: Array<[string, { route?: string; replace?: string }]> = [
    ['/auth?callback=extension-login&pub=k', { route: '/auth?callback=extension-login&pub=k' }],
    ['/x/library', { route: '/x/library' }],
    ['https://corvexa.app/welcome', { replace: 'https://corvexa.app/welcome' }],
    ['https://evil.example/', { route: '/' }],
    ['http://corvexa.app/', { route: '/' }],
    ['//evil.example/', { route: '/' }],
    ['javascript:alert(1)', { route: '/' }],
  ];

  it.each(forwards)('follows refererUrl %s soundly', async (refererUrl, expected) => {
    vi.stubEnv('VITE_OWN_HOSTS', 'corvexa.app');
    const router = renderAt(`/auth/callback?code=c&state=${KEPT_STATE}&refererUrl=${encodeURIComponent(refererUrl)}`);
    await waitFor(() => expect(fake.facade.dispatch).toHaveBeenCalled());
    if (expected.replace) {
      await waitFor(() => expect(replacePage).toHaveBeenCalledWith(expected.replace));
    } else {
      await waitFor(() => expect(here(router)).toBe(expected.route));
      expect(replacePage).not.toHaveBeenCalled();
    }
  });
});
