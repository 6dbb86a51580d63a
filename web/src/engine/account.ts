// Typed wrappers of the engine's account operations: sign-in and session,
// the user's record, the onboarding steps and the transfer from the earlier
// data system. Each takes an optional report callback (reports become
// toasts) and resolves with the operation's result, or null when it gives
// nothing; none rejects.
import { getBuildSettings, operation, reduceVersion, useSelector, type MessageCallback } from './core';
import { registerBlob, releaseBlob } from './pageTransport';

export interface IAuthResponse {
  id_token: string;
  access_token: string;
  refresh_token?: string;
}

export interface IUser {
  id: string;
  name: string;
  email: string;
  picture: string | null;
  data: { sub?: string; [key: string]: unknown };
  signupAppVersion: string;
  [key: string]: unknown;
}

export interface IUserInput {
  name?: string;
  picture?: string | null;
  // An image the user chose; uploaded first, never sent as such.
  file?: Blob | File | null;
}

export interface IUserPasswordInput {
  password: string;
  newPassword: string;
  confirmNewPassword: string;
}

export interface ISignupMetadataInput {
  signupSource: string;
  signupAppVersion: string;
  signupPlatform: string;
  referralSource?: string;
  utmCampaign?: string;
  utmSource?: string;
  utmMedium?: string;
}

export interface OnboardingStepDTO {
  id: string;
  key: string;
  title: string;
  description: string;
  question: string;
  icon: string | null;
  isCompleted: boolean;
  completedAt: string | null;
  includeInTutorial: boolean;
}

export interface IDomain {
  uuid: string;
  name: string;
}

export interface ITransferDomainResponse {
  jobId: string;
}

export interface IJobStatusResponse {
  id: string;
  status: string;
}

export interface ICommonApiResponse<T> {
  msg: string[];
  err: boolean;
  data: T;
}

export interface UserState {
  user?: IUser;
  onboardingSteps: OnboardingStepDTO[];
}

export interface TimeMachineState {
  domains: IDomain[];
  selectedDomainUUIDs: string[];
  mergeDomains: boolean;
  jobIds: string[];
  endedJobIds?: string[];
  transferCheck?: string;
}

export type SocialConnection = 'google-oauth2' | 'apple';

// ---- sign-in and session ----

// Signs in with e-mail and password and stores the session. With
// `signupMetadata`, records it before the session is stored (the first
// sign-in after an account was created). Failure: "Wrong username or password".
export const login = (
  input: { username: string; password: string; signupMetadata?: ISignupMetadataInput },
  msgCallback?: MessageCallback,
) => operation<IAuthResponse>('login', input, msgCallback);

// Creates a password account; null (with the provider's description as an
// error report) when refused.
export const signUp = (input: { username: string; password: string }, msgCallback?: MessageCallback) =>
  operation<unknown>('signUp', input, msgCallback);

const STATE_KEY = 'corvexa.socialLoginState';

function randomState(): string {
  const bytes = new Uint8Array(16);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Starts a Google or Apple sign-in: keeps a fresh random state in the
// session storage and sends the page to the identity provider. Resolves with
// the address it went to (null when none could be made).
export async function socialLogin(
  connection: SocialConnection,
  invitationCode?: string,
  refererUrl?: string,
  navigate: (url: string) => void = (url) => globalThis.location.assign(url),
): Promise<string | null> {
  const state = randomState();
  globalThis.sessionStorage?.setItem(STATE_KEY, state);
  const result = await operation<{ url: string }>('socialLogin', { connection, invitationCode, refererUrl, state });
  if (!result) return null;
  navigate(result.url);
  return result.url;
}

// At the sign-in callback: whether `state` is the one socialLogin() kept.
// The kept state is used up either way.
export function checkSocialLoginState(state: string | null): boolean {
  const kept = globalThis.sessionStorage?.getItem(STATE_KEY) ?? null;
  globalThis.sessionStorage?.removeItem(STATE_KEY);
  return kept !== null && state !== null && kept.length > 0 && kept === state;
}

// Asks for a password-reset mail: true, or false when refused.
export const resetPassword = (email: string, msgCallback?: MessageCallback) =>
  operation<boolean>('resetPassword', { email }, msgCallback);

// New tokens for a refresh token, stored in the session with that refresh
// token. Null on failure.
export const refreshToken = (token: string, application?: string) =>
  operation<IAuthResponse>('refreshToken', { refreshToken: token, application });

// Trades the code of a social sign-in for tokens (put into the token holder,
// not yet into the session). Null on failure.
export const exchangeCode = (code: string, redirectUri?: string, application?: string) =>
  operation<ICommonApiResponse<IAuthResponse>>('exchangeCode', { code, redirect_uri: redirectUri, application });

// Puts an ID token into the token holder; false when it is not a JWT.
export const authenticateUsingToken = async (token: string) =>
  (await operation<boolean>('authenticateUsingToken', { token })) === true;

// Signs out: empties the session and the content slices; filters, panel
// widths and the migration's progress stay.
export const logout = () => operation<boolean>('logout');

// The sign-up metadata of this client: its source and version, the browser,
// the referring page and the utm_* keys of `search`.
export function buildSignupMetadata(
  referralSource?: string,
  search: string = globalThis.location?.search ?? '',
): ISignupMetadataInput {
  const query = new URLSearchParams(search);
  const settings = getBuildSettings();
  const input: ISignupMetadataInput = {
    signupSource: settings.APPLICATION_NAME,
    signupAppVersion: reduceVersion(settings.RELEASE_VERSION),
    signupPlatform: globalThis.navigator?.userAgent ?? '',
  };
  if (referralSource) input.referralSource = referralSource;
  const utm: [keyof ISignupMetadataInput, string][] = [
    ['utmCampaign', 'utm_campaign'],
    ['utmSource', 'utm_source'],
    ['utmMedium', 'utm_medium'],
  ];
  for (const [field, key] of utm) {
    const value = query.get(key);
    if (value !== null) input[field] = value;
  }
  return input;
}

// ---- the user (useUser) ----

export const getMe = () => operation<IUser>('getMe');

export async function updateUser(input: IUserInput, msgCallback?: MessageCallback): Promise<IUser | null> {
  const { file, ...fields } = input;
  if (!file) return operation<IUser>('updateUser', fields, msgCallback);
  const blobRef = registerBlob(file);
  try {
    const name = 'name' in file && typeof file.name === 'string' ? file.name : 'file';
    return await operation<IUser>('updateUser', { ...fields, file: { blobRef, name, type: file.type } }, msgCallback);
  } finally {
    releaseBlob(blobRef);
  }
}

export const changePassword = (input: IUserPasswordInput, msgCallback?: MessageCallback) =>
  operation<Partial<IUser> | true>('changePassword', input, msgCallback);

export const setSignupMetadata = (input: ISignupMetadataInput, msgCallback?: MessageCallback) =>
  operation<{ status: number; message: string }>('setSignupMetadata', input, msgCallback);

export const isSocmedLogin = (user: IUser | null | undefined) =>
  operation<'google' | 'apple'>('isSocmedLogin', user ?? null);

export const useUser = (): UserState => useSelector<UserState>('user');

// ---- onboarding steps (useWebOnboarding) ----

export const getOnboardingSteps = (msgCallback?: MessageCallback) =>
  operation<OnboardingStepDTO[]>('getOnboardingSteps', undefined, msgCallback);

// Marks a step done once; true at once when it is done already.
export const completeOnboarding = (idOrKey: string, msgCallback?: MessageCallback) =>
  operation<OnboardingStepDTO | true>('completeOnboarding', idOrKey, msgCallback);

export const useTutorialSteps = () => useSelector<OnboardingStepDTO[]>('getTutorialSteps');
export const useNonTutorialOnboardingSteps = () => useSelector<OnboardingStepDTO[]>('getNonTutorialOnboardingSteps');
export const useOnboardingStepByKey = (key: string) =>
  useSelector<OnboardingStepDTO | null>('getOnboardingStepByKey', key);

// ---- the transfer from the earlier data system ----

export const getUserDomains = (msgCallback?: MessageCallback) =>
  operation<IDomain[]>('getUserDomains', undefined, msgCallback);

export const transferDomains = (
  domainUuids: string[],
  kbInput: { name: string; thumbnail: string } | undefined,
  separate: boolean,
  msgCallback?: MessageCallback,
) =>
  operation<ITransferDomainResponse | ITransferDomainResponse[]>(
    'transferDomains',
    { domainUuids, kbInput, separate },
    msgCallback,
  );

export const jobStatus = (jobId: string) => operation<IJobStatusResponse>('jobStatus', { jobId });

export const useTimeMachine = (): TimeMachineState => useSelector<TimeMachineState>('timeMachine');
