import * as Popover from '@radix-ui/react-popover';
import { CheckCircle, GraduationCap } from '@phosphor-icons/react';
import { useNavigate, useSearchParams } from 'react-router';
import { checklistFollowUp, runChecklistAction, t, useChecklist, type ChecklistStep } from '../../../engine';
import { EXTENSION_INSTALL_URL } from '../../config';
import { openLink } from '../../shell/openLink';
import './OnboardingSteps.css';

const SIZE = 32;
const STROKE = 2;

/** A ring of `SIZE` pixels filled to `progress` percent around its centre. */
function ProgressRing({ progress }: { progress: number }) {
  const r = (SIZE - STROKE) / 2;
  const length = 2 * Math.PI * r;
  return (
    <svg className="onboarding-steps__ring" width={SIZE} height={SIZE} viewBox={`0 0 ${SIZE} ${SIZE}`} aria-hidden>
      <circle cx={SIZE / 2} cy={SIZE / 2} r={r} fill="none" stroke="#e1e3f8" strokeWidth={STROKE} />
      <circle
        cx={SIZE / 2}
        cy={SIZE / 2}
        r={r}
        fill="none"
        stroke="var(--corvexa-accent)"
        strokeWidth={STROKE}
        strokeLinecap="round"
        strokeDasharray={length}
        strokeDashoffset={length * (1 - progress / 100)}
        transform={`rotate(-90 ${SIZE / 2} ${SIZE / 2})`}
      />
    </svg>
  );
}

/**
 * The tutorial checklist at the bottom of the navigation column: a progress
 * ring that opens, upwards, the list of steps with "GO" for the open ones.
 * Hidden without tutorial steps and once all are done.
 */
export function OnboardingSteps({ slug }: { slug: string }) {
  const checklist = useChecklist();
  const navigate = useNavigate();
  const [, setParams] = useSearchParams();
  if (!checklist.visible) return null;

  const setQuery = (query: Record<string, string>) =>
    setParams((params) => {
      for (const [k, v] of Object.entries(query)) params.set(k, v);
      return params;
    });
  const go = async (step: ChecklistStep) => {
    const action = await runChecklistAction(step.key, slug, EXTENSION_INSTALL_URL);
    if (!action) return;
    if ('openLink' in action) return openLink(action.openLink);
    if ('query' in action) return setQuery(action.query);
    await navigate(action.navigate);
    if (action.followUp) {
      const later = await checklistFollowUp(step.key);
      if (later) setQuery(later.query);
    }
  };

  return (
    <Popover.Root>
      <Popover.Trigger asChild>
        <button
          type="button"
          className="onboarding-steps__button"
          aria-label={t('onboarding.checklist', 'Learn Corvexa')}
          data-testid="onboarding-steps"
          data-progress={checklist.progress}
        >
          <ProgressRing progress={checklist.progress} />
          <GraduationCap className="onboarding-steps__icon" size={16} aria-hidden />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="onboarding-steps__menu" side="top" align="start" sideOffset={8}>
          <p className="onboarding-steps__heading">
            {t(
              'onboarding.master_corvexas_features_in_count_steps',
              "Learn Corvexa's top features in {{count}} steps",
              {
                count: checklist.count,
              },
            )}
          </p>
          <div className="onboarding-steps__progress">
            <span>{t('onboarding.progress', 'Progress')}</span>
            <span data-testid="onboarding-steps-progress">{checklist.progress}%</span>
          </div>
          <div className="onboarding-steps__bar" aria-hidden>
            <span style={{ width: `${checklist.progress}%` }} />
          </div>
          <ul className="onboarding-steps__list">
            {checklist.steps.map((step) => (
              <li key={step.id} className={step.isCompleted ? 'is-done' : undefined}>
                <img src={step.icon} alt="" width={32} height={32} />
                <span className="onboarding-steps__title">{t(`onboarding.${step.key}`, step.title)}</span>
                {step.isCompleted ? (
                  <CheckCircle className="onboarding-steps__checked" size={20} weight="fill" aria-label="done" />
                ) : step.hasAction ? (
                  <button type="button" className="onboarding-steps__go" onClick={() => void go(step)}>
                    {t(`onboarding.${step.key}_ACTION`, 'GO')}
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
