import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { Outlet, useLocation, useNavigate, useParams } from 'react-router';
import {
  compareVersions,
  getKBStaticImages,
  getMe,
  getOnboardingSteps,
  getUserDomains,
  jwtClaims,
  listKBs,
  logout,
  refreshToken,
  registerErrorHandler,
  select,
  t,
  useSession,
  type KnowledgeBasesState,
  type SessionState,
} from '../../../engine';
import { Spinner } from '../../../kit/spinner';
import { showReport } from '../../../kit/toast';
import { logoutIO, syncAuthenticationToken } from '../../extension/exchange';
import { identifyUserOfToken } from '../../telemetry';
import { checkForUpdates } from '../../updates/updater';
import { UpdateGate } from '../../updates/UpdateGate';
import { failurePage, runSessionCheck, signInQuery } from './sessionCheck';
import './Middleware.css';

let failureHandlerRegistered = false;

/**
 * Sends the whole client to a fixed page when a core-API request gets no
 * answer (connection lost) or is refused as forbidden or unknown (not
 * found): a full page load, which also rebuilds the store from storage. Once
 * per page; it stays as long as the page.
 */
function registerFailureHandler(): void {
  if (failureHandlerRegistered) return;
  failureHandlerRegistered = true;
  registerErrorHandler((failure) => {
    const plain = JSON.parse(JSON.stringify(failure)) as Parameters<typeof failurePage>[0];
    const page = failurePage(plain);
    if (page) window.location.assign(page);
  });
}

/** For tests: the next guard registers its failure handler again. */
export function resetFailureHandlerForTests(): void {
  failureHandlerRegistered = false;
}

/**
 * The navigation guard, the screen of "/": every screen below it needs a
 * session. At each mount it registers the failure handler, starts the update
 * check and runs the session check, showing a large spinner until it is
 * done; then it shows the child screen and, over everything, the update
 * dialog. Whenever the session's ID token changes it hands it to the token
 * holder and reads the user.
 */
export function Middleware() {
  const [loading, setLoading] = useState(true);
  const navigate = useNavigate();
  const location = useLocation();
  const { slug } = useParams();
  const session = useSession();
  const started = useRef(false);

  // The check runs once per mount, against the address it started at.
  const startCheck = useEffectEvent(() => {
    registerFailureHandler();
    void checkForUpdates();

    const go = (path: string) => void navigate(path, { replace: true });
    const signInRedirect = async () => {
      const query = signInQuery(location.search, window.location.href);
      await logout();
      logoutIO();
      void navigate(query ? `/auth?${query}` : '/auth', { replace: true, state: { referrer: location.pathname } });
    };
    void runSessionCheck({
      session: () => select<SessionState>('session'),
      now: () => Date.now(),
      expiry: (token) => {
        const exp = jwtClaims<{ exp?: unknown }>(token)?.exp;
        return typeof exp === 'number' ? exp : undefined;
      },
      compareVersions,
      getMe,
      getOnboardingSteps: () => getOnboardingSteps(),
      getUserDomains: () => getUserDomains(),
      refreshToken: (token) => refreshToken(token),
      listKBs: () => listKBs(),
      getKBStaticImages,
      openMindId: () => select<KnowledgeBasesState>('knowledgeBases').knowledgeBase?.id,
      pathname: location.pathname,
      slug,
      navigate: go,
      signInRedirect,
      setLoading,
      showError: (message) => showReport({ type: 'error', message }),
      t,
    });
  });
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startCheck();
  }, []);

  // The ID token watcher: the browser extension gets the session's tokens
  // (sent only when its key was accepted), then the user is identified and
  // read again.
  const idToken = session.idToken;
  useEffect(() => {
    if (!idToken) return;
    const { accessToken, refreshToken: refresh } = select<SessionState>('session');
    void syncAuthenticationToken({ id_token: idToken, access_token: accessToken ?? '', refresh_token: refresh ?? '' });
    identifyUserOfToken(idToken);
    // The engine has put the session's tokens into its token holder.
    void getMe();
  }, [idToken]);

  if (loading) {
    return (
      <div className="middleware-loading">
        <Spinner size={48} label={t('common.loading', 'Loading')} />
      </div>
    );
  }
  return (
    <>
      <Outlet />
      <UpdateGate />
    </>
  );
}
