import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { collabJoin, t, useSession } from '../../../engine';
import { showReport } from '../../../kit/toast';
import { loadPage } from './pageLoad';
import { classifyRefererUrl } from './refererUrl';

/**
 * What the sign-in screen does once a session is stored: with an invitation
 * code, joins the shared mind and opens it; otherwise (or after a join that
 * gave no mind) forwards to the page named by `refererUrl` in `search`,
 * else to the start. Runs once per stored session, not on every change of
 * the address. Gives whether a join is running.
 */
export function useSignedInForwarding(invitationCode: string | undefined, search: string): boolean {
  const navigate = useNavigate();
  const idToken = useSession().idToken;
  const [joining, setJoining] = useState(false);
  const joinRunning = useRef(false);

  // The browser extension's hand-over comes with the extension exchange;
  // until then a sign-in it asked for goes on with the forwarding below.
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
      forward();
    } finally {
      joinRunning.current = false;
      setJoining(false);
    }
  };

  const onSignedIn = useEffectEvent(() => {
    if (invitationCode && !joinRunning.current) {
      void joinThenForward(invitationCode);
      return;
    }
    forward();
  });

  useEffect(() => {
    if (idToken) onSignedIn();
  }, [idToken]);

  return joining;
}
