import { useNavigate } from 'react-router';
import { t, useOnboardingStepOpen } from '../../../engine';
import { OnboardingCard } from '../onboarding-card/OnboardingCard';
import './OnboardingMindVsArea.css';

export const MIND_VS_AREA_POPUP = 'MIND_VS_AREA_POPUP';

/**
 * The explanation of minds and areas beside the mind switcher's menu, until
 * its step is done: "Next" completes it and goes on to make a mind, the "X"
 * only completes it.
 */
export function OnboardingMindVsArea() {
  const open = useOnboardingStepOpen(MIND_VS_AREA_POPUP);
  const navigate = useNavigate();
  if (!open) return null;
  return (
    <OnboardingCard
      step={MIND_VS_AREA_POPUP}
      title={t('onboarding.mind_vs_area', 'Mind vs. Area')}
      media={{ kind: 'video', src: '/video-onboarding-mind-vs-area.webm', height: 146 }}
      button={t('onboarding.next', 'Next')}
      className="onboarding-mind-vs-area"
      testId="onboarding-mind-vs-area"
      onFollow={() => void navigate('/onboarding')}
    >
      <p>
        {t(
          'onboarding.mind_vs_area_text_1',
          'Mind is a completely new workspace to store and organise your information. You will not be able to crosslink items between Minds.',
        )}
      </p>
      <p>
        {t(
          'onboarding.mind_vs_area_text_2',
          "If you prefer cross-linking all items, it's better to create a new Area instead.",
        )}
      </p>
    </OnboardingCard>
  );
}
