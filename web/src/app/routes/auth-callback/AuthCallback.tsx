import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import {
  buildSignupMetadata,
  checkSocialLoginState,
  dispatch,
  exchangeCode,
  getBuildSettings,
  getOnboardingSteps,
  setSignupMetadata,
  t,
} from '../../../engine';
import { Spinner } from '../../../kit/spinner';
import { replacePage } from '../auth/pageLoad';
import { classifyRefererUrl } from '../auth/refererUrl';
import './AuthCallback.css';
import { AnalyticsEvents, identifyUserOfToken, trackEvent } from '../../telemetry';

/** The step that a new account has not completed yet. */
const FIRST_MIND_STEP = 'initial_kb_creation';

/**
 * Where the identity provider sends the user back after a Google or Apple
 * sign-in ("/auth/callback"). Runs once: refuses an answer without the state
 * this client sent, trades the code for tokens, records the sign-up details
 * of a new account, stores the session and forwards the user.
 */
export function AuthCallback() {
  const location = useLocation();
  const navigate = useNavigate();
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const query = new URLSearchParams(location.search);
    // The kept state is used up whatever the answer, so that it cannot be
    // replayed.
    const stateMatches = checkSocialLoginState(query.get('state'));

    const error = query.get('error');
    if (error !== null) {
      void navigate('/auth', { state: { error_description: query.get('error_description') } });
      return;
    }
    const code = query.get('code');
    if (!code || !stateMatches) {
      void navigate('/auth');
      return;
    }

    const settings = getBuildSettings();
    const refererUrl = query.get('refererUrl');
    void (async () => {
      const answer = await exchangeCode(code, `${settings.ORIGIN}/auth/callback`, settings.APPLICATION_NAME);
      const tokens = answer?.data;
      if (!tokens?.id_token) {
        void navigate('/auth');
        return;
      }
      identifyUserOfToken(tokens.id_token);
      const steps = await getOnboardingSteps();
      const firstMindDone = steps?.some((step) => step.key === FIRST_MIND_STEP && step.isCompleted) ?? false;
      if (!firstMindDone) {
        trackEvent(AnalyticsEvents.SIGNUP_COMPLETED);
        await setSignupMetadata(buildSignupMetadata(refererUrl || document.referrer || undefined));
      }
      dispatch('session/authenticate', tokens);

      if (refererUrl === null) {
        void navigate('/');
        return;
      }
      const target = classifyRefererUrl(refererUrl);
      if (target.kind === 'external') replacePage(target.url);
      else void navigate(target.path);
    })();
  }, [location.search, navigate]);

  return (
    <div className="auth-callback">
      <Spinner size={48} label={t('auth.signing_in', 'Signing in')} />
    </div>
  );
}
