import { describe, expect, it, vi } from 'vitest';
import type { IKnowledgeBase, IUser, OnboardingStepDTO, SessionState } from '../../../engine';
import { failurePage, runSessionCheck, signInQuery, type SessionCheckDeps } from './sessionCheck';

const NOW_MS = 1_700_000_000_000;
const NOW_S = NOW_MS / 1000;

// Tokens are their expiry, so that a test reads as what it means.
const valid = `exp:${NOW_S + 3600}`;
const expired = `exp:${NOW_S - 1}`;
const expiringNow = `exp:${NOW_S}`;

function step(key: string, isCompleted: boolean): OnboardingStepDTO {
  return {
    id: key,
    key,
    title: key,
    description: '',
    question: '',
    icon: null,
    isCompleted,
    completedAt: null,
    includeInTutorial: false,
  };
}

// Enough steps that the guard does not read them again.
const filler = [step('A', false), step('B', false), step('C', false)];

interface World {
  session?: SessionState;
  user?: Partial<IUser> | null;
  steps?: OnboardingStepDTO[] | null;
  domains?: unknown[] | null;
  refreshed?: unknown | null;
  minds?: Array<Pick<IKnowledgeBase, 'id'>> | null;
  openMindId?: string;
  pathname?: string;
  slug?: string;
  listKBsThrows?: boolean;
}

function harness(world: World) {
  const log: string[] = [];
  const loading: boolean[] = [];
  const deps: SessionCheckDeps = {
    session: () => world.session ?? { loading: true },
    now: () => NOW_MS,
    expiry: (token) => (token.startsWith('exp:') ? Number(token.slice(4)) : undefined),
    compareVersions: (a, b) => {
      const pa = a.split('.').map(Number);
      const pb = b.split('.').map(Number);
      for (let i = 0; i < 3; i++) if (pa[i] !== pb[i]) return pa[i] < pb[i] ? -1 : 1;
      return 0;
    },
    getMe: vi.fn(async () => {
      log.push('getMe');
      return (world.user ?? null) as IUser | null;
    }),
    getOnboardingSteps: vi.fn(async () => {
      log.push('getOnboardingSteps');
      return world.steps === undefined ? filler : world.steps;
    }),
    getUserDomains: vi.fn(async () => {
      log.push('getUserDomains');
      return world.domains ?? [];
    }),
    refreshToken: vi.fn(async (token: string) => {
      log.push(`refreshToken ${token}`);
      return world.refreshed ?? null;
    }),
    listKBs: vi.fn(async () => {
      log.push('listKBs');
      if (world.listKBsThrows) throw new Error('boom');
      return (world.minds === undefined ? [] : world.minds) as IKnowledgeBase[] | null;
    }),
    getKBStaticImages: vi.fn(async () => {
      log.push('getKBStaticImages');
      return [];
    }),
    openMindId: () => world.openMindId,
    pathname: world.pathname ?? '/',
    slug: world.slug,
    navigate: (path) => log.push(`navigate ${path}`),
    signInRedirect: () => {
      log.push('signInRedirect');
    },
    setLoading: (value) => loading.push(value),
    showError: (message) => log.push(`toast ${message}`),
    t: (_id, text) => text,
  };
  return { deps, log, loading, run: () => runSessionCheck(deps) };
}

const signedIn: SessionState = { idToken: valid, accessToken: valid, refreshToken: 'rt', loading: false };

describe('the session check', () => {
  it('sends a user without a session to sign-in and reads nothing', async () => {
    const { log, loading, run } = harness({ session: { loading: true } });
    await run();
    expect(log).toEqual(['signInRedirect']);
    expect(loading.at(-1)).toBe(false);
  });

  it('with valid tokens reads the user and steps, then the minds in parallel, and opens the stored mind at "/"', async () => {
    const { log, run } = harness({
      session: signedIn,
      minds: [{ id: 'm1' }, { id: 'm2' }],
      openMindId: 'm2',
      steps: [...filler, step('initial_kb_creation', true)],
    });
    await run();
    expect(log).toEqual(['getMe', 'getOnboardingSteps', 'listKBs', 'getKBStaticImages', 'navigate /m2/library']);
  });

  it('reads the steps once more when at most two came back', async () => {
    for (const steps of [null, [], [step('initial_kb_creation', true), step('B', true)]]) {
      const { log, run } = harness({ session: signedIn, steps, minds: [{ id: 'm1' }] });
      await run();
      expect(log.filter((entry) => entry === 'getOnboardingSteps')).toHaveLength(2);
    }
    const { log, run } = harness({
      session: signedIn,
      steps: [...filler, step('initial_kb_creation', true)],
      minds: [{ id: 'm1' }],
    });
    await run();
    expect(log.filter((entry) => entry === 'getOnboardingSteps')).toHaveLength(1);
  });

  // Where a signed-in user goes first:
  // [name, user version, steps completed, old domains, destination, old domains asked for]
  const setUp: Array<[string, string | undefined, string[], unknown[], string, boolean]> = [
    [
      '1.0.958 without CORVEXA_AI_V2: the assistant set-up',
      '1.0.958',
      ['initial_kb_creation'],
      [],
      '/quillarion-onboarding',
      false,
    ],
    [
      '1.0.1000 without CORVEXA_AI_V2: the assistant set-up',
      '1.0.1000',
      [],
      [{ uuid: 'd' }],
      '/quillarion-onboarding',
      false,
    ],
    [
      '1.0.958 with CORVEXA_AI_V2: its minds, whatever else is open',
      '1.0.958',
      ['CORVEXA_AI_V2'],
      [{ uuid: 'd' }],
      '/m1/library',
      false,
    ],
    [
      '1.0.957 without initial_kb_creation and with old domains: the migration',
      '1.0.957',
      ['CORVEXA_AI_V2'],
      [{ uuid: 'd' }],
      '/time-machine',
      true,
    ],
    [
      '1.0.957 without initial_kb_creation and no old domains: the assistant set-up',
      '1.0.957',
      [],
      [],
      '/quillarion-onboarding',
      true,
    ],
    [
      'no version, migration done but no mind made: the assistant set-up',
      undefined,
      ['migrate_using_time_machine'],
      [{ uuid: 'd' }],
      '/quillarion-onboarding',
      false,
    ],
    [
      '1.0.957 with initial_kb_creation: its minds',
      '1.0.957',
      ['initial_kb_creation'],
      [{ uuid: 'd' }],
      '/m1/library',
      false,
    ],
  ];
  it.each(setUp)('%s', async (_name, signupAppVersion, done, domains, destination, asksDomains) => {
    const keys = ['CORVEXA_AI_V2', 'initial_kb_creation', 'migrate_using_time_machine'];
    const steps = [...filler, ...keys.map((key) => step(key, done.includes(key)))];
    const { log, run } = harness({
      session: signedIn,
      user: { signupAppVersion },
      steps,
      domains,
      minds: [{ id: 'm1' }],
    });
    await run();
    expect(log.filter((entry) => entry.startsWith('navigate'))).toEqual([`navigate ${destination}`]);
    expect(log.includes('getUserDomains')).toBe(asksDomains);
    // The minds are read only by those who go on to them.
    expect(log.includes('listKBs')).toBe(destination === '/m1/library');
  });

  it.each([
    ['the ID token', { idToken: expired, accessToken: valid }],
    ['the access token', { idToken: valid, accessToken: expired }],
    ['a token expiring this very second', { idToken: expiringNow, accessToken: valid }],
    ['a token without expiry', { idToken: 'not-a-jwt', accessToken: valid }],
  ])(
    'refreshes once when %s is no longer valid, then reads the steps and goes on to the minds',
    async (_name, tokens) => {
      const { log, run } = harness({
        session: { ...tokens, refreshToken: 'rt-1', loading: false },
        refreshed: { id_token: valid, access_token: valid },
        minds: [{ id: 'm1' }],
      });
      await run();
      expect(log).toEqual([
        'refreshToken rt-1',
        'getOnboardingSteps',
        'listKBs',
        'getKBStaticImages',
        'navigate /m1/library',
      ]);
    },
  );

  it.each([
    ['the refresh fails', 'rt-1'],
    ['there is no refresh token', null],
  ])('signs out when the tokens expired and %s', async (_name, refreshToken) => {
    const { log, run } = harness({ session: { idToken: expired, accessToken: expired, refreshToken, loading: false } });
    await run();
    expect(log.at(-1)).toBe('signInRedirect');
    expect(log).not.toContain('listKBs');
  });

  it('skips the token checks when the session has an ID token without an access token', async () => {
    const { log, run } = harness({ session: { idToken: expired, loading: false }, minds: [{ id: 'm1' }] });
    await run();
    expect(log).toEqual(['listKBs', 'getKBStaticImages', 'navigate /m1/library']);
  });

  // The mind start: [name, world, navigation]
  const mindStart: Array<[string, World, string[]]> = [
    ['the first mind when none is stored', { minds: [{ id: 'm1' }, { id: 'm2' }] }, ['navigate /m1/library']],
    ['the stored mind even when the list cannot be read', { minds: null, openMindId: 'm9' }, ['navigate /m9/library']],
    ['the assistant set-up when there is no mind at all', { minds: [] }, ['navigate /quillarion-onboarding']],
    // A list that could not be read is a failed request, never "no minds".
    [
      'the connection-lost page when the list cannot be read and none is stored',
      { minds: null },
      ['navigate /connection-lost'],
    ],
    ['no move away from a mind in the address', { minds: [{ id: 'm1' }], pathname: '/m7/explorer', slug: 'm7' }, []],
    ['no move away from another screen', { minds: [{ id: 'm1' }], pathname: '/onboarding' }, []],
  ];
  it.each(mindStart)('opens %s', async (_name, world, navigation) => {
    const { log, run } = harness({ session: { idToken: valid, loading: false }, ...world });
    await run();
    expect(log.filter((entry) => entry.startsWith('navigate'))).toEqual(navigation);
  });

  it('shows "Failed to get minds" when reading the minds throws, and stops loading', async () => {
    const { log, loading, run } = harness({ session: { idToken: valid, loading: false }, listKBsThrows: true });
    await run();
    expect(log).toContain('toast Failed to get minds');
    expect(log.filter((entry) => entry.startsWith('navigate'))).toEqual([]);
    expect(loading).toEqual([true, false, false]);
  });

  it('ends quietly and stops loading when a read throws elsewhere', async () => {
    const { deps, log, loading, run } = harness({ session: signedIn });
    deps.getMe = async () => {
      throw new Error('boom');
    };
    await expect(run()).resolves.toBeUndefined();
    expect(log).toEqual([]);
    expect(loading).toEqual([false]);
  });
});

describe('signInQuery', () => {
  const cases: Array<[string, string, string, string]> = [
    [
      'keeps pub and callback',
      '?pub=KEY&callback=extension-login&x=1',
      'https://a.test/?pub=KEY&callback=extension-login&x=1',
      'pub=KEY&callback=extension-login',
    ],
    ['drops a lone pub', '?pub=KEY', 'https://a.test/?pub=KEY', ''],
    [
      'sends the extension back to its confirmation',
      '',
      'https://a.test/handle-io-new-resource',
      'refererUrl=%2Fauth%2Fextension-success',
    ],
    [
      'the same from the context menu, instead of pub and callback',
      '?pub=K&callback=c',
      'https://a.test/handle-io-context-menu?pub=K&callback=c',
      'refererUrl=%2Fauth%2Fextension-success',
    ],
    ['nothing otherwise', '?settings=account', 'https://a.test/m1/library?settings=account', ''],
  ];
  it.each(cases)('%s', (_name, search, href, query) => {
    expect(signInQuery(search, href)).toBe(query);
  });
});

describe('failurePage', () => {
  const cases: Array<[string, Parameters<typeof failurePage>[0], string | null]> = [
    ['no response', { code: 'ERR_NETWORK' }, '/connection-lost'],
    ['403', { code: 'ERR_BAD_REQUEST', status: 403 }, '/page-not-found'],
    ['404 in the response only', { code: 'ERR_BAD_REQUEST', response: { status: 404 } }, '/page-not-found'],
    ['401', { code: 'ERR_BAD_REQUEST', status: 401, response: { status: 401 } }, null],
    ['500', { code: 'ERR_BAD_RESPONSE', status: 500 }, null],
    ['a time-out', { code: 'ETIMEDOUT' }, null],
  ];
  it.each(cases)('%s', (_name, failure, page) => {
    expect(failurePage(failure)).toBe(page);
  });
});
