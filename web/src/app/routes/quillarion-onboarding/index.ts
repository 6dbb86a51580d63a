export { QuillarionOnboarding, QuillarionOnboardingLayout, QuillarionOnboardingSuccess } from './QuillarionOnboarding';
