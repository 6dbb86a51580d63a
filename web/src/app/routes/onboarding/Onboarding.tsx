import { Navigate } from 'react-router';

/** "/onboarding": a new mind is made through the assistant's set-up, so this address leads straight on to it. */
export function Onboarding() {
  return <Navigate to="/quillarion-onboarding" replace />;
}
