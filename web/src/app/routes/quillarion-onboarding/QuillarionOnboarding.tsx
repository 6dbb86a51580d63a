import { Outlet } from 'react-router';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';
import './QuillarionOnboarding.css';

/** "/quillarion-onboarding" and its "success": the assistant's guided set-up, in a padded full-page frame. */
export function QuillarionOnboardingLayout() {
  return (
    <div className="quillarion-onboarding-layout">
      <Outlet />
    </div>
  );
}

/** The guided set-up with the assistant; not part of the client yet. */
export function QuillarionOnboarding() {
  return <ScreenPlaceholder name="quillarion-onboarding" />;
}

/** The end of the guided set-up; not part of the client yet. */
export function QuillarionOnboardingSuccess() {
  return <ScreenPlaceholder name="quillarion-onboarding-success" />;
}
