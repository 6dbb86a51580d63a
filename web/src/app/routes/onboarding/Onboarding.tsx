import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

/** "/onboarding": creating a new mind, which leads on to the assistant's set-up; not part of the client yet. */
export function Onboarding() {
  return <ScreenPlaceholder name="onboarding" />;
}
