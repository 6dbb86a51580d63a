import { useState, type ReactNode } from 'react';
import { X } from '@phosphor-icons/react';
import { completeOnboarding } from '../../../engine';
import { Button } from '../../../kit/button';
import './OnboardingCard.css';

export type OnboardingMedia =
  | { kind: 'picture'; src: string; height?: number }
  | { kind: 'animation'; src: string; height: number }
  | { kind: 'video'; src: string; height: number };

export interface OnboardingCardProps {
  step: string;
  title: string;
  /** The title in the suggestion gradient. */
  gradientTitle?: boolean;
  media: OnboardingMedia;
  children: ReactNode;
  button: string;
  /** Whether an "X" closes it (it completes the step as the button does). */
  closable?: boolean;
  className?: string;
  testId?: string;
  /** What following the button does once the step is completed. */
  onFollow?: () => void;
}

/**
 * A one-time explanation: title, picture or looping video, text and one
 * button. Following it (or closing it) completes its onboarding step; while
 * that runs both are disabled and the button shows its spinner.
 */
export function OnboardingCard({
  step,
  title,
  gradientTitle,
  media,
  children,
  button,
  closable = true,
  className,
  testId,
  onFollow,
}: OnboardingCardProps) {
  const [busy, setBusy] = useState(false);
  const done = async () => {
    if (busy) return;
    setBusy(true);
    await completeOnboarding(step);
    setBusy(false);
  };
  return (
    <div
      className={className ? `onboarding-card ${className}` : 'onboarding-card'}
      role="dialog"
      aria-label={title}
      data-testid={testId}
      data-step={step}
    >
      {closable && (
        <button
          type="button"
          className="onboarding-card__close"
          aria-label="Close"
          disabled={busy}
          onClick={() => void done()}
        >
          <X size={14} />
        </button>
      )}
      <h3 className={gradientTitle ? 'onboarding-card__title gradient-text' : 'onboarding-card__title'}>{title}</h3>
      <div className="onboarding-card__media" style={media.height ? { height: media.height } : undefined}>
        {media.kind === 'video' ? (
          <video src={media.src} autoPlay loop muted playsInline aria-hidden="true" />
        ) : (
          <img src={media.src} alt="" />
        )}
      </div>
      <div className="onboarding-card__text">{children}</div>
      <Button onClick={() => void done().then(onFollow)} loading={busy} disabled={busy}>
        {button}
      </Button>
    </div>
  );
}
