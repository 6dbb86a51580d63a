import { useState } from 'react';
import { X } from '@phosphor-icons/react';
import { completeOnboarding, useOnboardingStepByKey } from '../../../engine';
import { Spinner } from '../../../kit/spinner';

export const ORGANIZE_YOUR_ITEMS_POPUP = 'ORGANIZE_YOUR_ITEMS_POPUP';

/** Whether the onboarding step `key` is still to be done (a step the list lacks counts as not done). */
export function useOnboardingPending(key: string): boolean {
  const step = useOnboardingStepByKey(key);
  return !step?.isCompleted;
}

/**
 * The one-time explanation of areas for items. Its button, and its close
 * mark where the host has one, complete the step; both wait for the
 * completion.
 */
export function OnboardingOrganizeYourItems({ closable, className }: { closable: boolean; className?: string }) {
  const [busy, setBusy] = useState(false);
  const done = () => {
    setBusy(true);
    void completeOnboarding(ORGANIZE_YOUR_ITEMS_POPUP).finally(() => setBusy(false));
  };
  return (
    <div
      className={`item-onboarding${className ? ` ${className}` : ''}`}
      role="dialog"
      aria-label="Organize your items"
      data-testid="organize-your-items"
    >
      <div className="item-onboarding__head">
        <h3>Organize your items</h3>
        {closable && (
          <button type="button" className="item-onboarding__close" aria-label="Close" disabled={busy} onClick={done}>
            <X size={14} aria-hidden />
          </button>
        )}
      </div>
      <img className="item-onboarding__picture" src="/img-onboarding-organize-your-items.png" alt="" />
      <p>Your notes and media can belong to many areas.</p>
      <p>
        If you don&apos;t add any areas, your item will go to <em>Uncategorized</em> area.
      </p>
      <button type="button" className="item-button item-button--primary" disabled={busy} onClick={done}>
        {busy ? <Spinner size={14} /> : 'Got It'}
      </button>
    </div>
  );
}

/** Beside the new-item dialog while the step is pending; the dialog has no close action for it. */
export function OrganizeYourItemsBeside() {
  const pending = useOnboardingPending(ORGANIZE_YOUR_ITEMS_POPUP);
  return pending ? <OnboardingOrganizeYourItems closable={false} className="item-onboarding--beside" /> : null;
}
