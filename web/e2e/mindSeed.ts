// Minds with areas, items, memberships and suggestions for browser tests,
// made through the server's own API; suggestions, which only the assistant
// makes, are marked in the database directly.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import type { RunningServer } from './harness';

const run = promisify(execFile);

export interface SeedAccount {
  email: string;
  userId: string;
  idToken: string;
  accessToken: string;
  refreshToken: string;
}

export interface SeedClient {
  api<T>(method: string, address: string, options?: { idToken?: string; kbToken?: string; body?: unknown }): Promise<T>;
  createAccount(prefix: string): Promise<SeedAccount>;
  completeSteps(account: SeedAccount, keys: string[]): Promise<void>;
  createMind(account: SeedAccount, name: string): Promise<{ id: string; kbToken: string }>;
  sql(statements: string): Promise<void>;
}

let accounts = 0;

export function seedClient(server: RunningServer): SeedClient {
  async function api<T>(
    method: string,
    address: string,
    options: { idToken?: string; kbToken?: string; body?: unknown } = {},
  ): Promise<T> {
    const headers: Record<string, string> = {};
    if (options.idToken) headers.Authorization = `Bearer ${options.idToken}`;
    if (options.kbToken) headers['X-Zelph-KB-Token'] = options.kbToken;
    let payload: BodyInit | undefined;
    if (options.body instanceof FormData) payload = options.body;
    else if (options.body !== undefined) {
      headers['Content-Type'] = 'application/json';
      payload = JSON.stringify(options.body);
    }
    const response = await fetch(`${server.url}${address}`, { method, headers, body: payload });
    const text = await response.text();
    if (!response.ok)
      throw Object.assign(new Error(`${method} ${address}: ${response.status} ${text}`), { status: response.status });
    return (text ? JSON.parse(text) : null) as T;
  }
  return {
    api,
    async createAccount(prefix) {
      accounts += 1;
      const email = `${prefix}${accounts}-${Date.now()}@example.com`;
      const password = 'explorer test password';
      await api('POST', '/dbconnections/signup', {
        body: {
          client_id: 'corvexa-web',
          email,
          password,
          connection: 'Username-Password-Authentication',
          user_metadata: { signup_source: 'vantrel' },
        },
      });
      const login = await api<{ data: { id_token: string; access_token: string; refresh_token: string } }>(
        'POST',
        '/core/auth/login',
        { body: { username: email, password, application: 'vantrel' } },
      );
      const { id_token: idToken, access_token: accessToken, refresh_token: refreshToken } = login.data;
      const user = await api<{ data: { id: string } }>('GET', '/core/user', { idToken });
      return { email, userId: user.data.id, idToken, accessToken, refreshToken };
    },
    async completeSteps(account, keys) {
      for (const key of keys) await api('POST', `/core/onboarding/steps/${key}/complete`, { idToken: account.idToken });
    },
    async createMind(account, name) {
      const form = new FormData();
      form.set('name', name);
      const mind = await api<{ data: { id: string } }>('POST', '/core/knowledge-base', {
        idToken: account.idToken,
        body: form,
      });
      const token = await api<{ data: { kb_token: string } }>('GET', `/core/knowledge-base/${mind.data.id}/token`, {
        idToken: account.idToken,
      });
      return { id: mind.data.id, kbToken: token.data.kb_token };
    },
    async sql(statements) {
      await run('sqlite3', ['-cmd', '.timeout 5000', path.join(server.dataDir, 'corvexa.db'), statements]);
    },
  };
}

const TRAVEL_EXTRA = ['Tickets', 'Hotel', 'Museum', 'Beach', 'Ferry'];

/** What the explorer tests' mind holds, by name. */
export interface ExplorerMind {
  id: string;
  kbToken: string;
  areas: Record<string, string>;
  items: Record<string, string>;
}

/**
 * A mind of five areas and a dozen items:
 *   Cooking  (applied) Bread, Soup, Paella, Pasta; Knife suggested
 *   Travel   (applied) Paella, Lisbon, Passport and five more (three of them drawn from Cooking)
 *   Music    (applied) Guitar; idle for a year
 *   Garden   (a suggested area, Tomatoes suggested for it)
 *   Reading  (a suggested area) Novel suggested
 *   Uncategorized: Tomatoes, Novel, Knife (suggestions only), Receipt
 */
export async function seedExplorerMind(client: SeedClient, account: SeedAccount): Promise<ExplorerMind> {
  const mind = await client.createMind(account, 'Kitchen and travels');
  const auth = { idToken: account.idToken, kbToken: mind.kbToken };
  const areas: Record<string, string> = {};
  const items: Record<string, string> = {};
  const areaSpec: [string, string, string][] = [
    ['Cooking', 'orange', 'CookingPot'],
    ['Travel', 'blue', 'AirplaneTilt'],
    ['Music', 'purple', 'MusicNotes'],
    ['Garden', 'green', 'Plant'],
    ['Reading', 'teal', 'Book'],
  ];
  for (const [name, color, icon] of areaSpec) {
    const made = await client.api<{ data: { id: string } }>('POST', '/core/areas', {
      ...auth,
      body: { name, color, icon },
    });
    areas[name] = made.data.id;
  }
  for (const name of [
    ...TRAVEL_EXTRA,
    'Bread',
    'Soup',
    'Paella',
    'Pasta',
    'Lisbon',
    'Passport',
    'Guitar',
    'Tomatoes',
    'Novel',
    'Knife',
    'Receipt',
  ]) {
    const made = await client.api<{ data: { id: string } }>('POST', '/core/node', {
      ...auth,
      body: { name, type: 'Note', color: 'yellow', icon: 'Note' },
    });
    items[name] = made.data.id;
  }
  const apply = async (area: string, item: string) =>
    client.api('POST', `/core/areas/${areas[area]}/nodes/${items[item]}`, {
      ...auth,
      body: { data: { appliedFrom: 'vantrel' }, applied: true, rejected: false },
    });
  for (const item of ['Bread', 'Soup', 'Paella', 'Pasta']) await apply('Cooking', item);
  for (const item of ['Paella', 'Lisbon', 'Passport', ...TRAVEL_EXTRA]) await apply('Travel', item);
  await apply('Music', 'Guitar');
  for (const [area, item] of [
    ['Garden', 'Tomatoes'],
    ['Reading', 'Novel'],
    ['Cooking', 'Knife'],
  ] as const) {
    await apply(area, item);
  }
  const yearAgo = new Date(Date.now() - 365 * 24 * 3600 * 1000).toISOString();
  await client.sql(
    [
      `UPDATE areas SET suggestion = 1, applied = 0 WHERE id IN ('${areas.Garden}', '${areas.Reading}');`,
      `UPDATE area_memberships SET suggestion = 1, applied = 0 WHERE (area_id, node_id) IN (VALUES ('${areas.Garden}', '${items.Tomatoes}'), ('${areas.Reading}', '${items.Novel}'), ('${areas.Cooking}', '${items.Knife}'));`,
      `UPDATE areas SET updated_at = '${yearAgo}', created_at = '${yearAgo}' WHERE id = '${areas.Music}';`,
      `UPDATE area_memberships SET updated_at = '${yearAgo}', created_at = '${yearAgo}' WHERE area_id = '${areas.Music}';`,
      `UPDATE nodes SET updated_at = '${yearAgo}' WHERE id = '${items.Guitar}';`,
    ].join('\n'),
  );
  return { id: mind.id, kbToken: mind.kbToken, areas, items };
}
