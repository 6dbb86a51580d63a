import { useCallback } from 'react';
import { completeOnboarding, useOnboardingStepByKey, type OnboardingStepDTO } from '../../../engine';

export interface PendingStep {
  /** The step's record while it is not completed, else null. */
  step: OnboardingStepDTO | null;
  /** Marks the step done (once). */
  complete: () => void;
}

/**
 * An onboarding step that a banner or popover of the library shows while it
 * is pending: `GET_TO_KNOW_CORVEXA` heads the overview, `SEE_CONNECTIONS`
 * sits under the display switch, `CREATE_NOTE` adds the "Create your first
 * item" card.
 */
export function usePendingStep(key: string): PendingStep {
  const step = useOnboardingStepByKey(key);
  const complete = useCallback(() => {
    void completeOnboarding(key);
  }, [key]);
  return { step: step && !step.isCompleted ? step : null, complete };
}
