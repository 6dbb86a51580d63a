import { jwtClaims } from '../../engine';
import { identifyUser } from './analytics';

const USER_UUID_CLAIM = '/users/uuid';

/** The user's UUID from the namespaced claim of an ID token, if it has one. */
export function userUuidOf(idToken: string | null | undefined): string | undefined {
  const claims = jwtClaims(idToken);
  const uuid = claims && Object.entries(claims).find(([name]) => name.endsWith(USER_UUID_CLAIM))?.[1];
  return typeof uuid === 'string' ? uuid : undefined;
}

/** Identifies the user of `idToken` to analytics when the token names one. */
export function identifyUserOfToken(idToken: string | null | undefined): void {
  const uuid = userUuidOf(idToken);
  if (uuid) identifyUser(uuid);
}
