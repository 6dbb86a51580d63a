import { useEffect, useRef, useState } from 'react';
import { Outlet, useNavigate } from 'react-router';
import { logout, t, useKnowledgeBases, useUser, type INode } from '../../../engine';
import {
  addFileInSetUp,
  addLinkInSetUp,
  continueAfterSetUp,
  resetSession,
  sendMessage,
  startGuidedSetUp,
  submitSetUpSelections,
  useSetUpContinueVisible,
} from '../../../engine/assistant';
import { Button } from '../../../kit/button';
import { StreamedChatView } from '../../components/chat';
import { AppLayout } from '../../layouts/AppLayout';
import { openLink } from '../../shell/openLink';
import { loadPage } from '../auth/pageLoad';
import { recordEvent } from '../../telemetry';
import './QuillarionOnboarding.css';
import { logoutIO } from '../../extension/exchange';

/** "/quillarion-onboarding" and its "success": the assistant's guided set-up, in a padded full-page frame. */
export function QuillarionOnboardingLayout() {
  return (
    <div className="quillarion-onboarding-layout" data-screen="quillarion-onboarding">
      <Outlet />
    </div>
  );
}

function Badge() {
  return <span className="quillarion-badge">{t('quillarion.badge', 'Quillarion 0.2')}</span>;
}

/** A quiet way out of the set-up: signs out and goes to sign-in, as the user menu does. */
function SignOutLink() {
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const signOut = async () => {
    setBusy(true);
    await logout();
    logoutIO();
    void navigate('/auth');
  };
  return (
    <Button variant="link" className="quillarion-setup__sign-out" loading={busy} onClick={() => void signOut()}>
      {t('header.sign_out', 'Sign out')}
    </Button>
  );
}

function IntroView({ onStarted }: { onStarted: () => void }) {
  const [starting, setStarting] = useState(false);
  const start = async () => {
    setStarting(true);
    const ready = await startGuidedSetUp();
    setStarting(false);
    if (!ready) return; // the intro stays; nothing is reported
    recordEvent('Quillarion Started');
    onStarted();
  };
  return (
    <section className="quillarion-intro" aria-labelledby="quillarion-intro-heading">
      <img
        className="quillarion-intro__logo"
        src="/favicon.svg"
        width={80}
        height={80}
        alt={t('common.corvexa', 'Corvexa')}
      />
      <h1 id="quillarion-intro-heading" className="quillarion-intro__heading">
        {t('onboarding.meet_quillarion', 'Meet Quillarion,')}
        <br />
        <span className="quillarion-intro__heading-accent">
          {t('onboarding.your_partner_in_thought', 'your partner in thought')}
        </span>
      </h1>
      <p className="quillarion-intro__text">
        {t(
          'onboarding.quillarion_intro_text',
          "Whether you're learning, building, or researching, Quillarion helps you make sense of what you know and discover what you didn't.",
        )}
      </p>
      <Button className="quillarion-intro__start" loading={starting} onClick={() => void start()}>
        {t('onboarding.start_chatting', 'Start chatting')}
      </Button>
      <p className="quillarion-intro__note">
        {t(
          'onboarding.quillarion_intro_note',
          'And now, Quillarion will help you set up your Digital Mind - just chat with him and follow his hints.',
        )}
      </p>
    </section>
  );
}

// A stored link opens in the user's browser; other items have no page to
// show during the set-up.
function openItem(item: INode) {
  const url = item.resource?.url;
  if (typeof url === 'string' && url.length > 0) openLink(url);
}

function ChatStep() {
  const { user } = useUser();
  const continueVisible = useSetUpContinueVisible();
  const [continuing, setContinuing] = useState(false);
  const completedRecorded = useRef(false);

  // Shown for the first time: the hidden "start" opens the conversation.
  // Leaving the view ends the session.
  useEffect(() => {
    void sendMessage('start', true);
    recordEvent('Quillarion Interacted');
    return () => resetSession();
  }, []);

  useEffect(() => {
    if (continueVisible && !completedRecorded.current) {
      completedRecorded.current = true;
      recordEvent('Quillarion Completed');
    }
  }, [continueVisible]);

  const onContinue = async () => {
    setContinuing(true);
    const path = await continueAfterSetUp();
    // The mind is opened afresh in a new page, once the store has written
    // the open mind.
    loadPage(path);
  };

  return (
    <section className="quillarion-chat" aria-labelledby="quillarion-chat-heading">
      <h1 id="quillarion-chat-heading" className="quillarion-chat__heading">
        {t('onboarding.setting_up_your_mind', 'Setting up your Mind')}
      </h1>
      <StreamedChatView
        userPicture={user?.picture}
        onSubmit={(text) => void sendMessage(text)}
        onSubmitSelections={(messageId) => void submitSetUpSelections(messageId)}
        onSelectFile={(file) => void addFileInSetUp(file)}
        onCreateResourceFromURL={(url) => void addLinkInSetUp(url)}
        onPressNode={openItem}
        hideInput={continueVisible}
      />
      {continueVisible ? (
        <div className="quillarion-chat__continue">
          <Button loading={continuing} onClick={() => void onContinue()}>
            {t('mobile.continue', 'Continue')}
          </Button>
        </div>
      ) : null}
    </section>
  );
}

/**
 * The guided set-up with the assistant: the introduction, then, once the
 * first mind is chosen or made and opened, the conversation that fills it.
 * Nothing is remembered across a reload: the introduction shows again.
 */
export function QuillarionOnboarding() {
  const [view, setView] = useState<'intro' | 'chat'>('intro');
  return (
    <AppLayout
      className="quillarion-setup"
      centerClassName="quillarion-setup__center"
      components={{
        center: (
          <div className="quillarion-setup__page">
            <header className="quillarion-setup__top">
              <Badge />
              <SignOutLink />
            </header>
            {view === 'intro' ? <IntroView onStarted={() => setView('chat')} /> : <ChatStep />}
          </div>
        ),
      }}
    />
  );
}

/** The end of the guided set-up: on to the open mind's library. */
export function QuillarionOnboardingSuccess() {
  const { knowledgeBase } = useKnowledgeBases();
  const navigate = useNavigate();
  // Without an open mind "/" is loaded as a new page, so that the start
  // runs again and opens the user's first mind.
  const onContinue = () => (knowledgeBase ? void navigate(`/${knowledgeBase.id}/library`) : loadPage('/'));
  return (
    <div className="quillarion-success">
      <section className="quillarion-success__main">
        <h1 className="quillarion-success__heading">
          {t('onboarding.your_mind_is_set', 'Your Mind is set! Time to explore it.')}
        </h1>
        <Button onClick={onContinue}>{t('mobile.continue', 'Continue')}</Button>
      </section>
      <aside className="quillarion-success__art" aria-hidden>
        <img className="quillarion-success__picture" src="/img-app-introduction.webp" alt="" />
      </aside>
    </div>
  );
}
