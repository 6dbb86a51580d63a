// What the navigation guard does at each mount to decide where the user
// belongs, written against the operations it needs so that the order of
// the steps can be tested without a browser.
import type { IKnowledgeBase, IUser, OnboardingStepDTO, SessionState } from '../../../engine';

/** The first version whose new users are sent to the assistant's set-up. */
export const ASSISTANT_ONBOARDING_SINCE = '1.0.958';

export const Step = {
  CorvexaAiV2: 'CORVEXA_AI_V2',
  InitialKbCreation: 'initial_kb_creation',
  MigrateUsingTimeMachine: 'migrate_using_time_machine',
} as const;

export interface SessionCheckDeps {
  /** The stored session as it is now. */
  session(): SessionState;
  /** The current time in milliseconds. */
  now(): number;
  /** The `exp` claim of a JWT in seconds, or undefined. */
  expiry(token: string): number | undefined;
  /** Compares dotted versions: -1, 0 or 1. */
  compareVersions(a: string, b: string): number;
  getMe(): Promise<IUser | null>;
  getOnboardingSteps(): Promise<OnboardingStepDTO[] | null>;
  getUserDomains(): Promise<unknown[] | null>;
  refreshToken(refreshToken: string): Promise<unknown | null>;
  listKBs(): Promise<IKnowledgeBase[] | null>;
  getKBStaticImages(): Promise<unknown>;
  /** The id of the stored open mind, read when the minds have been read. */
  openMindId(): string | undefined;
  /** The address: its path and the `:slug` it matched, if any. */
  pathname: string;
  slug?: string;
  navigate(path: string): void;
  signInRedirect(): Promise<void> | void;
  setLoading(loading: boolean): void;
  /** Shows an error toast. */
  showError(message: string): void;
  /** Looks up a text of the catalogue. */
  t(id: string, defaultValue: string): string;
}

function completed(steps: OnboardingStepDTO[] | null, key: string): boolean {
  return (steps ?? []).some((step) => step.key === key && step.isCompleted);
}

/**
 * The user's set-up path: "/quillarion-onboarding" or "/time-machine" when
 * the user still has to go there, else null (go on to the minds).
 */
async function setUpRoute(deps: SessionCheckDeps, user: IUser | null, steps: OnboardingStepDTO[] | null) {
  const version = user?.signupAppVersion;
  if (version && deps.compareVersions(version, ASSISTANT_ONBOARDING_SINCE) >= 0) {
    return completed(steps, Step.CorvexaAiV2) ? null : '/quillarion-onboarding';
  }
  if (completed(steps, Step.InitialKbCreation)) return null;
  if (!completed(steps, Step.MigrateUsingTimeMachine)) {
    const domains = await deps.getUserDomains();
    if (domains && domains.length > 0) return '/time-machine';
  }
  return '/quillarion-onboarding';
}

/**
 * Reads the minds and opens the stored or first one, or sends a user without
 * any to the set-up. A list that could not be read (no answer, an error, a
 * time-out) says nothing about the user's minds: without a stored mind to
 * open, that is the connection-lost page, from which "Try again" starts over.
 */
async function startMind(deps: SessionCheckDeps): Promise<void> {
  deps.setLoading(true);
  try {
    const [minds] = await Promise.all([deps.listKBs(), deps.getKBStaticImages()]);
    const mindId = deps.openMindId() ?? minds?.[0]?.id;
    if (mindId) {
      if (!deps.slug && deps.pathname === '/') deps.navigate(`/${mindId}/library`);
    } else if (minds === null) {
      deps.navigate('/connection-lost');
    } else {
      deps.navigate('/quillarion-onboarding');
    }
  } catch {
    deps.showError(deps.t('common.failed_to_get_minds', 'Failed to get minds'));
  } finally {
    deps.setLoading(false);
  }
}

/**
 * The session check of the navigation guard: without a session, off to
 * sign-in; with valid tokens, the user and the onboarding steps decide
 * whether the set-up or the migration comes first; expired tokens are
 * refreshed once; then the minds are read and one is opened. Failures other
 * than those handled end the check quietly; loading always ends.
 */
export async function runSessionCheck(deps: SessionCheckDeps): Promise<void> {
  try {
    const session = deps.session();
    if (!session.idToken) {
      await deps.signInRedirect();
      return;
    }
    if (session.accessToken) {
      const nowSeconds = deps.now() / 1000;
      const valid = (token: string) => {
        const exp = deps.expiry(token);
        return exp !== undefined && exp > nowSeconds;
      };
      if (valid(session.idToken) && valid(session.accessToken)) {
        const user = await deps.getMe();
        let steps = await deps.getOnboardingSteps();
        if (!steps || steps.length <= 2) steps = await deps.getOnboardingSteps();
        const route = await setUpRoute(deps, user, steps);
        if (route) {
          deps.navigate(route);
          return;
        }
      } else if (session.refreshToken) {
        const refreshed = await deps.refreshToken(session.refreshToken);
        if (!refreshed) {
          await deps.signInRedirect();
          return;
        }
        await deps.getOnboardingSteps();
      } else {
        await deps.signInRedirect();
        return;
      }
    }
    await startMind(deps);
  } catch {
    // Anything else that fails ends the check where it is.
  } finally {
    deps.setLoading(false);
  }
}

/**
 * The query of the sign-in redirect, from the current address: `pub` and
 * `callback` when both are there; the return to the browser extension's
 * confirmation when the extension sent the user; else nothing.
 */
export function signInQuery(search: string, href: string): string {
  if (href.includes('handle-io-new-resource') || href.includes('handle-io-context-menu')) {
    return new URLSearchParams({ refererUrl: '/auth/extension-success' }).toString();
  }
  const current = new URLSearchParams(search);
  const pub = current.get('pub');
  const callback = current.get('callback');
  if (pub !== null && callback !== null) return new URLSearchParams({ pub, callback }).toString();
  return '';
}

/** Where a failed core-API request sends the whole client, if anywhere. */
export function failurePage(failure: {
  code?: string;
  status?: number;
  response?: { status?: number };
}): string | null {
  if (failure.code === 'ERR_NETWORK') return '/connection-lost';
  const notFound = (status?: number) => status === 403 || status === 404;
  if (notFound(failure.status) || notFound(failure.response?.status)) return '/page-not-found';
  return null;
}
