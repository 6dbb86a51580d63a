import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import {
  authenticateUsingToken,
  collabJoin,
  completeOnboarding,
  getOnboardingSteps,
  select,
  t,
  useSession,
  type SessionState,
} from '../../../engine';
import { showReport } from '../../../kit/toast';
import {
  isStoredExtensionKey,
  storedExtensionKey,
  storeExtensionKey,
  syncAuthenticationToken,
} from '../../extension/exchange';
import { importExtensionKey } from '../../extension/crypto';
import { extensionKeyOf, handOverToExtension } from './extensionHandshake';
import { loadPage } from './pageLoad';
import { classifyRefererUrl } from './refererUrl';

/** The question put to the user before a browser extension gets the session. */
export interface ExtensionPrompt {
  /** Whether the extension's key would replace another one. */
  replacing: boolean;
  confirm(): void;
  decline(): void;
}

export interface SignedInForwarding {
  /** A join or the extension's hand-over is running. */
  busy: boolean;
  /** Set while the user is asked whether to connect the extension. */
  extensionPrompt: ExtensionPrompt | null;
}

const HAND_OVER_FAILED = () =>
  t('common.something_went_wrong_try_later', 'Something went wrong. Please try again later');

/**
 * What the sign-in screen does once a session is stored: with an invitation
 * code, joins the shared mind and opens it; with the browser extension's
 * `callback` and key, asks the user and hands the session over to it;
 * otherwise (or after a join that gave no mind, or a hand-over that was
 * declined or failed) forwards to the page named by `refererUrl` in
 * `search`, else to the start. Runs once per stored session, not on every
 * change of the address. Gives whether it is busy and the question to ask.
 */
export function useSignedInForwarding(invitationCode: string | undefined, search: string): SignedInForwarding {
  const navigate = useNavigate();
  const idToken = useSession().idToken;
  const [joining, setJoining] = useState(false);
  const [handingOver, setHandingOver] = useState(false);
  const [prompt, setPrompt] = useState<ExtensionPrompt | null>(null);
  const joinRunning = useRef(false);

  const forward = () => {
    const refererUrl = new URLSearchParams(search).get('refererUrl');
    if (refererUrl === null) {
      void navigate('/');
      return;
    }
    const target = classifyRefererUrl(refererUrl);
    if (target.kind === 'client') loadPage(target.path);
    else if (target.kind === 'external') loadPage(target.url);
    else void navigate('/');
  };

  // Joins the shared mind of the code with the stored session (the engine
  // keeps its token holder in step with it), then opens it. A code the server
  // does not accept (unknown or used) and a join that got no answer are each
  // told, and the usual forwarding goes on: the person is signed in, so the
  // sign-in form has nothing more to offer.
  const joinThenForward = async (code: string) => {
    joinRunning.current = true;
    setJoining(true);
    try {
      let failed = false;
      const joined = await collabJoin(code, (report) => {
        if (report.type === 'error') failed = true;
      });
      if (joined?.id) {
        void navigate(`/${encodeURIComponent(joined.id)}/library`);
        return;
      }
      showReport({
        type: 'error',
        message: failed
          ? t('collaboration.try_invitation_link_later', 'Try the invitation link later')
          : t(
              'collaboration.collaboration_not_found_or_you_already_joined',
              'Collaboration data not found or you already joined',
            ),
      });
      afterJoin();
    } finally {
      joinRunning.current = false;
      setJoining(false);
    }
  };

  // The extension's key is taken only once the user has said yes to it; a
  // key that is refused, or a hand-over that fails, is told and the usual
  // forwarding goes on.
  const handOver = async (pub: string) => {
    setHandingOver(true);
    try {
      const session = select<SessionState>('session');
      const tokens = {
        id_token: session.idToken ?? '',
        refresh_token: session.refreshToken ?? '',
        access_token: session.accessToken ?? '',
      };
      const done = await handOverToExtension(pub, tokens, {
        storeKey: storeExtensionKey,
        wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        sendTokens: syncAuthenticationToken,
        useTokens: (sent) => authenticateUsingToken(sent.id_token),
        installStepCompleted: async () => {
          const steps = await getOnboardingSteps();
          if (!steps) return null;
          return steps.some((step) => step.key === 'INSTALL_IO' && step.isCompleted);
        },
        completeInstallStep: () => completeOnboarding('INSTALL_IO'),
      });
      if (done) {
        void navigate('/auth/extension-success');
        return;
      }
      showReport({ type: 'error', message: HAND_OVER_FAILED() });
      forward();
    } finally {
      setHandingOver(false);
    }
  };

  const askForExtension = async (pub: string) => {
    try {
      await importExtensionKey(pub.replace(/ /g, '+'));
    } catch {
      showReport({ type: 'error', message: HAND_OVER_FAILED() });
      forward();
      return;
    }
    if (isStoredExtensionKey(pub)) {
      void handOver(pub);
      return;
    }
    setPrompt({
      replacing: storedExtensionKey() !== null,
      confirm: () => {
        setPrompt(null);
        void handOver(pub);
      },
      decline: () => {
        setPrompt(null);
        forward();
      },
    });
  };

  function afterJoin() {
    const pub = extensionKeyOf(search);
    if (pub) {
      void askForExtension(pub);
      return;
    }
    forward();
  }

  const onSignedIn = useEffectEvent(() => {
    if (invitationCode && !joinRunning.current) {
      void joinThenForward(invitationCode);
      return;
    }
    afterJoin();
  });

  useEffect(() => {
    if (idToken) onSignedIn();
  }, [idToken]);

  return { busy: joining || handingOver || prompt !== null, extensionPrompt: prompt };
}
