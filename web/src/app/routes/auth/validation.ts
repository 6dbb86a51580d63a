import { t } from '../../../engine';

// One address, no spaces: a local part, "@", and a domain of labels joined by
// dots. Each label is bounded, so matching is linear in the input.
const EMAIL =
  /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$/;

/** Whether `value` (without surrounding spaces) is an e-mail address. */
export function isEmailAddress(value: string): boolean {
  const trimmed = value.trim();
  return trimmed.length <= 254 && EMAIL.test(trimmed);
}

/** The message under an e-mail field, or null when the value is fine. */
export function emailError(value: string): string | null {
  return isEmailAddress(value) ? null : t('auth.validation_email', 'Enter a valid email address');
}

/** The message under a password field, or null when the value is fine. */
export function passwordError(value: string): string | null {
  return value.length > 0 ? null : t('auth.validation_password', 'Enter your password');
}
