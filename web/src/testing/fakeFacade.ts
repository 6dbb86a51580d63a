// A stand-in for the engine's facade in tests of the sign-in screens: the
// operations are mocks, and the session and the busy flag are plain values
// that tests change and screens see through the same hooks as the real ones.
import { createElement, useSyncExternalStore } from 'react';
import { createMemoryRouter, Outlet } from 'react-router';
import { vi } from 'vitest';
import type { BusyState, ISignupMetadataInput, SessionState } from '../engine';

export function createFakeFacade() {
  let session: SessionState = { loading: false };
  let busy: BusyState = { state: false, type: null };
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  const notify = () => {
    for (const listener of listeners) listener();
  };
  return {
    t: (id: string, defaultValue?: string) => defaultValue ?? id,
    useSession: () => useSyncExternalStore(subscribe, () => session),
    useBusy: () => useSyncExternalStore(subscribe, () => busy),
    setSession(next: SessionState) {
      session = next;
      notify();
    },
    setBusy(next: BusyState) {
      busy = next;
      notify();
    },
    getBuildSettings: () => ({ ORIGIN: 'https://app.test', APPLICATION_NAME: 'vantrel' }),
    // The test tokens are not JWTs.
    jwtClaims: vi.fn((): Record<string, unknown> | null => null),
    buildSignupMetadata: vi.fn((referralSource?: string): ISignupMetadataInput => ({
      signupSource: 'vantrel',
      signupAppVersion: '0.0.0',
      signupPlatform: 'test',
      ...(referralSource ? { referralSource } : {}),
    })),
    login: vi.fn(),
    signUp: vi.fn(),
    socialLogin: vi.fn(),
    resetPassword: vi.fn(),
    logout: vi.fn(),
    exchangeCode: vi.fn(),
    getOnboardingSteps: vi.fn(),
    setSignupMetadata: vi.fn(),
    checkSocialLoginState: vi.fn(),
    collabJoin: vi.fn(),
    dispatch: vi.fn(),
  };
}

export type FakeFacade = ReturnType<typeof createFakeFacade>;

/**
 * A router in memory over `routes`, under a bare root like the client's
 * frame, with a catch-all that stands for every other screen.
 */
export function memoryRouter(routes: Parameters<typeof createMemoryRouter>[0], initialEntry: string) {
  return createMemoryRouter(
    [
      {
        path: '/',
        element: createElement(Outlet),
        children: [...routes, { path: '*', element: createElement('div', { 'data-testid': 'elsewhere' }) }],
      },
    ],
    { initialEntries: [initialEntry] },
  );
}
