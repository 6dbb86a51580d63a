import { useEffect, useRef, useState, type FormEvent, useLayoutEffect } from 'react';
import { Link, useLocation, useParams } from 'react-router';
import { AppleLogo, GoogleLogo } from '@phosphor-icons/react';
import {
  buildSignupMetadata,
  login,
  signUp,
  socialLogin,
  t,
  useBusy,
  type ISignupMetadataInput,
  type MessageCallbackProps,
  type SocialConnection,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { Modal } from '../../../kit/modal';
import { TextField } from '../../../kit/text-field';
import { showReport } from '../../../kit/toast';
import { socialReturnAddress } from './returnAddress';
import { AnalyticsEvents, identifyUserOfToken, trackEvent, trackEventOnce } from '../../telemetry';
import { useSignedInForwarding, type ExtensionPrompt } from './useSignedInForwarding';
import { emailError, passwordError } from './validation';
import './SignIn.css';

type Mode = 'sign-in' | 'sign-up';

/** How long after "create an account" the form is sent again in sign-up mode. */
export const RESUBMIT_DELAY_MS = 500;

/**
 * The failed sign-in's toast: the message and an offer to create an account
 * with the same details.
 */
function FailedSignIn({ message, onCreateAccount }: { message: string; onCreateAccount: () => void }) {
  return (
    <span>
      {message}
      {t('auth.would_you_like_to', '. Would you like to ')}
      <button type="button" className="sign-in__toast-link" onClick={onCreateAccount}>
        {t('auth.create_an_account', 'create an account')}
      </button>
      ?
    </span>
  );
}

/**
 * Asks before the browser extension gets the session: a link that names a
 * key could come from anyone, and the tokens go to whoever holds its
 * private key.
 */
function ConnectExtension({ prompt }: { prompt: ExtensionPrompt }) {
  return (
    <Modal
      open
      width={440}
      onClose={prompt.decline}
      testId="connect-extension"
      title={t('auth.connect_extension_title', 'Connect the browser extension?')}
      footer={
        <>
          <Button variant="secondary" onClick={prompt.decline}>
            {t('common.cancel', 'Cancel')}
          </Button>
          <Button variant="primary" onClick={prompt.confirm}>
            {t('auth.connect_extension', 'Connect')}
          </Button>
        </>
      }
    >
      <p className="sign-in__connect-text">
        {t(
          'auth.connect_extension_text',
          'The Corvexa browser extension asks to sign in with your account, so that it can save pages into your minds. Connect only if you started this sign-in from the extension yourself.',
        )}
      </p>
      {prompt.replacing && (
        <p className="sign-in__connect-text">
          {t('auth.connect_extension_replaces', 'This replaces the browser extension connected before.')}
        </p>
      )}
    </Modal>
  );
}

/**
 * Sign-in and sign-up with e-mail and password, or with Google or Apple.
 * Reached at "/auth" and, with an invitation code, at
 * "collaborate/:invitationCode". Once a session is stored it forwards the
 * user: to the page named by `refererUrl`, else to the start.
 */
export function SignIn() {
  const { invitationCode } = useParams();
  const location = useLocation();
  const busy = useBusy('auth');

  const [mode, setMode] = useState<Mode>('sign-in');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [touched, setTouched] = useState({ username: false, password: false });
  const [running, setRunning] = useState(false);

  const errors = { username: emailError(username), password: passwordError(password) };

  useEffect(() => {
    trackEventOnce(AnalyticsEvents.SIGNUP_SCREEN_VIEWED);
  }, []);

  // ---- forwarding once signed in ----
  const { busy: joinRunning, extensionPrompt } = useSignedInForwarding(invitationCode, location.search);
  const working = busy.state || running || joinRunning;

  // ---- sending the form ----
  async function signInWith(input: { username: string; password: string; signupMetadata?: ISignupMetadataInput }) {
    const reports: MessageCallbackProps[] = [];
    const tokens = await login(input, (report) => reports.push(report));
    if (tokens === null) {
      const message =
        reports.find((report) => report.type === 'error')?.message ??
        t('auth.wrong_username_or_password', 'Wrong username or password');
      showReport({
        type: 'error',
        message,
        content: <FailedSignIn message={message} onCreateAccount={createAccountInstead} />,
      });
      return;
    }
    if (input.signupMetadata) {
      identifyUserOfToken(tokens.id_token);
      trackEvent(AnalyticsEvents.SIGNUP_COMPLETED);
    }
    // Signed in: a failed record of the sign-up details is still worth telling.
    for (const report of reports) if (report.type === 'error') showReport(report);
  }

  async function submit() {
    setTouched({ username: true, password: true });
    if (errors.username || errors.password || working) return;
    const credentials = { username: username.trim(), password };
    setRunning(true);
    try {
      if (mode === 'sign-in') {
        await signInWith(credentials);
        return;
      }
      const created = await signUp(credentials, showReport);
      if (created === null) return;
      await signInWith({ ...credentials, signupMetadata: buildSignupMetadata(document.referrer || undefined) });
    } finally {
      setRunning(false);
    }
  }

  // The toast's link and its delayed resubmission outlive the render that
  // made them, so they reach the current form through refs.
  const submitLatest = useRef(submit);
  useLayoutEffect(() => {
    submitLatest.current = submit;
  });
  const resubmitTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (resubmitTimer.current) clearTimeout(resubmitTimer.current);
    },
    [],
  );
  const workingRef = useRef(working);
  useLayoutEffect(() => {
    workingRef.current = working;
  });

  function createAccountInstead() {
    if (workingRef.current) return;
    setMode('sign-up');
    if (resubmitTimer.current) clearTimeout(resubmitTimer.current);
    resubmitTimer.current = setTimeout(() => {
      resubmitTimer.current = null;
      void submitLatest.current();
    }, RESUBMIT_DELAY_MS);
  }

  function onSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    void submit();
  }

  function startSocialLogin(connection: SocialConnection) {
    if (working) return;
    void socialLogin(connection, invitationCode, socialReturnAddress(location.search));
  }

  function switchMode(next: Mode) {
    if (!working) setMode(next);
  }

  const shown = {
    username: touched.username ? errors.username : null,
    password: touched.password ? errors.password : null,
  };

  return (
    <div className="sign-in">
      {extensionPrompt && <ConnectExtension prompt={extensionPrompt} />}
      <h1 className="sign-in__title">{t('auth.welcome_to_corvexa', 'Welcome to Corvexa')}</h1>
      <p className="sign-in__intro">
        {t('auth.enter_your_info', 'Enter your info below or sign up with your social account.')}
      </p>

      <div className="sign-in__social">
        <Button
          variant="secondary"
          block
          disabled={working}
          icon={<GoogleLogo size={18} weight="bold" aria-hidden />}
          onClick={() => startSocialLogin('google-oauth2')}
        >
          {t('auth.sign_in', 'Sign in')} {t('auth.with_google', 'with Google')}
        </Button>
        <Button
          variant="secondary"
          block
          disabled={working}
          icon={<AppleLogo size={18} weight="fill" aria-hidden />}
          onClick={() => startSocialLogin('apple')}
        >
          {t('auth.sign_in', 'Sign in')} {t('auth.with_apple', 'with Apple')}
        </Button>
      </div>

      <div className="sign-in__divider" role="separator">
        <span>{t('auth.or', 'OR')}</span>
      </div>

      <form className="sign-in__form" noValidate onSubmit={onSubmit}>
        <TextField
          name="username"
          type="email"
          inputMode="email"
          autoComplete="username"
          placeholder={t('auth.username', 'Username')}
          aria-label={t('auth.username', 'Username')}
          value={username}
          error={shown.username}
          onChange={(event) => setUsername(event.target.value)}
          onBlur={() => setTouched((was) => ({ ...was, username: was.username || username.length > 0 }))}
        />
        <TextField
          name="password"
          type="password"
          autoComplete={mode === 'sign-in' ? 'current-password' : 'new-password'}
          placeholder={t('auth.password', 'Password')}
          aria-label={t('auth.password', 'Password')}
          value={password}
          error={shown.password}
          onChange={(event) => setPassword(event.target.value)}
          onBlur={() => setTouched((was) => ({ ...was, password: was.password || password.length > 0 }))}
        />
        {mode === 'sign-in' && (
          <Link className="sign-in__link sign-in__forgot" to="/auth/reset-password">
            {t('auth.forgot_password', 'Forgot password?')}
          </Link>
        )}
        <Button type="submit" variant="primary" block loading={working}>
          {mode === 'sign-in' ? t('auth.sign_in_button', 'Sign In') : t('auth.join_corvexa', 'Join Corvexa')}
        </Button>
      </form>

      <p className="sign-in__footer">
        {mode === 'sign-in' ? (
          <>
            {t('auth.no_account', "Don't have an account?")}{' '}
            <Button variant="link" disabled={working} onClick={() => switchMode('sign-up')}>
              {t('auth.sign_up', 'Sign up')}
            </Button>
          </>
        ) : (
          <>
            {t('auth.have_account', 'Already have an account?')}{' '}
            <Button variant="link" disabled={working} onClick={() => switchMode('sign-in')}>
              {t('auth.sign_in', 'Sign in')}
            </Button>
          </>
        )}
      </p>
    </div>
  );
}
