// The open mind's content through the real WebAssembly engine: lists found
// by id in their slice (the same objects everywhere), names in the page's
// locale order, the filters, and the operations over a stubbed fetch.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  areaOperations,
  areaSelectors,
  clearFilter,
  getBusy,
  getFilters,
  login,
  membershipOperations,
  nodeOperations,
  nodeSelectors,
  relationOperations,
  resetEngineForTests,
  select,
  setFilterSearch,
  setFilterSort,
  setShowOnlyExclusiveAreaItems,
  startEngine,
  syncKB,
  type MessageCallbackProps,
} from './index';
import { createPageCollator } from './collation';
import { wasmBinary, testSettings as settings, jwt, envelope } from '../testing/engineHarness';

type Answer = [number, string] | ((body: unknown) => [number, string]);
type Routes = Record<string, Answer>;

interface Seen {
  method: string;
  path: string;
  body: unknown;
}

const userToken = jwt({ exp: Math.floor(Date.now() / 1000) + 3600 });

const compact = {
  id: 'k1',
  name: 'One',
  updatedAt: '2024-01-01T00:00:00.000Z',
  nodes: [
    {
      id: 'n1',
      name: 'emu',
      type: 'Note',
      updatedAt: '2024-01-05T00:00:00.000Z',
      areaMappings: [{ areaId: 'a1', nodeId: 'n1', applied: true }],
    },
    { id: 'n2', name: 'Émile', type: 'Note', updatedAt: '2024-01-04T00:00:00.000Z' },
    { id: 'n3', name: 'apple', type: 'Resource', resource: { type: 'Link' }, updatedAt: '2024-01-03T00:00:00.000Z' },
    { id: 'n4', name: 'Apple', type: 'Note', updatedAt: '2024-01-02T00:00:00.000Z', suggestion: true },
  ],
  areas: [
    {
      id: 'a1',
      name: 'Alpha',
      applied: true,
      icon: 'Acorn',
      nodeMappings: [{ areaId: 'a1', nodeId: 'n1', applied: true }],
    },
  ],
  relations: [{ id: 'r1', sourceNodeId: 'n1', targetNodeId: 'n2' }],
};

async function openMind(routes: Routes) {
  const seen: Seen[] = [];
  const fetch = async (url: string | URL | Request, init?: RequestInit) => {
    const method = init?.method ?? 'GET';
    const path = new URL(String(url)).pathname;
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    seen.push({ method, path, body });
    const answer = routes[`${method} ${path}`];
    if (!answer) throw new TypeError('Failed to fetch');
    const [status, text] = typeof answer === 'function' ? answer(body) : answer;
    return new Response(text, { status, headers: { 'Content-Type': 'application/json' } });
  };
  await startEngine({ storage: null, wasmBinary, settings, transport: { fetch: fetch as typeof globalThis.fetch } });
  Object.assign(routes, {
    'POST /core/auth/login': [200, envelope({ id_token: userToken, access_token: 'a' })],
    'GET /core/knowledge-base/k1/token': [200, envelope({ kb_token: jwt({ kbUuid: 'k1', modify: true }) })],
    'GET /core/knowledge-base/k1/compact': [200, envelope(compact)],
    'GET /core/knowledge-base/k1/icons': [
      200,
      envelope([{ id: 'Acorn', name: 'Acorn', paths: [{ fill: 'none', path: 'M1' }], viewBox: '0 0 256 256' }]),
    ],
  });
  await login({ username: 'a@x.io', password: 'pw' });
  expect(await syncKB('k1')).toBe(true);
  return seen;
}

// The engine's timers (the 200 ms after opening a mind) never outlive a test.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.useRealTimers();
  resetEngineForTests();
});

describe('the page collator', () => {
  it('ranks names in the locale order, equal names alike', () => {
    const ranks = JSON.parse(
      createPageCollator('en').ranks(JSON.stringify(['b', 'Apple', 'apple', 'b', 'Émile', 'emu'])),
    );
    expect(ranks).toEqual([2, 1, 0, 2, 3, 4]);
  });
});

describe('content lists', () => {
  it('gives nodes found by id, the same objects in every list, sorted in the locale order', async () => {
    await openMind({});
    const all = nodeSelectors.getNodes();
    const applied = nodeSelectors.getAppliedNodes();
    expect(applied.map((n) => n.id)).toEqual(['n1', 'n2', 'n3']);
    expect(applied[0]).toBe(all[0]);
    expect(nodeSelectors.getAppliedNodes()).toBe(applied);
    expect(nodeSelectors.filterNodes()[1]).toBe(applied[1]);
    setFilterSort({ field: 'name', asc: true });
    expect(nodeSelectors.sortNodes().map((n) => n.name)).toEqual(['apple', 'Émile', 'emu']);
    expect(getFilters().nodeOverviewSort).toEqual({ field: 'name', asc: true });
    setFilterSearch('M');
    expect(nodeSelectors.filterNodes().map((n) => n.id)).toEqual(['n1', 'n2']);
    expect(nodeSelectors.getConnectedNodes('n2').map((n) => n.id)).toEqual(['n1']);
    expect(nodeSelectors.getUniqueNodeTypes()).toEqual(['notes', 'links']);
    setShowOnlyExclusiveAreaItems(true);
    expect(nodeSelectors.getNodesByArea('a1').map((n) => n.id)).toEqual(['n1']);
    expect(nodeSelectors.getUncategorisedNodes().map((n) => n.id)).toEqual(['n2', 'n3']);
    expect(areaSelectors.getAppliedAreas().map((a) => a.id)).toEqual(['a1']);
    expect(areaSelectors.getNodeAreas('n1')[0]).toBe(areaSelectors.getAreas()[0]);
    clearFilter();
    expect(getFilters().search).toBe('');
    expect(getFilters().showOnlyExclusiveAreaItems).toBe(true);
  });

  it('builds the area graph with drawn icons', async () => {
    await openMind({});
    const graph = await areaOperations.generateAreaGraph({ rerun: false });
    expect(graph?.nodes[0]).toEqual({
      id: 'a1',
      name: 'Alpha',
      nodeCount: 1,
      suggestion: false,
      applied: true,
      rejected: false,
      icon: { paths: [{ fill: 'none', d: 'M1' }], viewBox: '0 0 256 256' },
    });
    expect(graph?.nodes[1]).toMatchObject({ id: 'uncategorized', nodeCount: 3, color: 'gray' });
    expect(areaSelectors.getAreaGraph()).toEqual(graph);
  });
});

describe('content operations', () => {
  it('creates a note first in the list and marks its onboarding step once', async () => {
    const routes: Routes = {
      'POST /core/node': (body) => [
        200,
        envelope({ id: 'n9', ...(body as object), updatedAt: '2023-01-01T00:00:00.000Z' }),
      ],
      'POST /core/onboarding/steps/CREATE_NOTE/complete': [
        200,
        envelope({ id: 1, key: 'CREATE_NOTE', isCompleted: true }),
      ],
    };
    const seen = await openMind(routes);
    const pending = nodeOperations.createNode({ name: 'Idea', description: '' });
    expect(getBusy('nodes')).toEqual({ state: true, type: 'create' });
    const node = await pending;
    expect(node).toMatchObject({ id: 'n9', name: 'Idea', icon: 'NoteDefault' });
    const sent = seen.find((s) => s.method === 'POST' && s.path === '/core/node')!;
    expect(sent.body).not.toHaveProperty('description');
    expect(nodeSelectors.getNodes()[0].id).toBe('n9');
    expect(seen.filter((s) => s.path.endsWith('/CREATE_NOTE/complete'))).toHaveLength(1);
  });

  it('reports failures with the texts of the operations', async () => {
    const routes: Routes = {
      'PATCH /core/node/n1': [500, envelope(null, true)],
      'POST /core/areas/a1/nodes/n2': [200, envelope(null, true)],
    };
    await openMind(routes);
    const reports: MessageCallbackProps[] = [];
    expect(await nodeOperations.updateNodeField('n1', { name: 'x' }, (r) => reports.push(r))).toBeNull();
    expect(await membershipOperations.applyNodeArea('a1', 'n2', (r) => reports.push(r))).toBeNull();
    expect(await nodeOperations.deleteNode('n1', (r) => reports.push(r))).toBe(false);
    expect(reports.map((r) => r.message)).toEqual([
      'failed to update item',
      'failed to apply area',
      'failed to delete item',
    ]);
    expect(reports[0].error).toMatchObject({ status: 500 });
  });

  it('connects and disconnects nodes', async () => {
    const routes: Routes = {
      'POST /core/relation': (body) => [200, envelope({ id: 'r2', ...(body as object) })],
      'DELETE /core/relation/r1': [200, envelope(null)],
      'DELETE /core/relation/r2': [200, envelope(null)],
    };
    const seen = await openMind(routes);
    // n1 to n2 is known already: only n1 to n3 is sent.
    expect(await relationOperations.connectNodes('n1', ['n2', 'n3'])).toEqual([
      { id: 'r2', sourceNodeId: 'n1', targetNodeId: 'n3' },
    ]);
    expect(seen.filter((s) => s.path === '/core/relation')).toHaveLength(1);
    expect(nodeSelectors.getConnectedNodes('n1').map((n) => n.id)).toEqual(['n2', 'n3']);
    expect(await relationOperations.disconnectNodes('n2', 'n1')).toEqual(['r1']);
    expect(nodeSelectors.getConnectedNodes('n1').map((n) => n.id)).toEqual(['n3']);
    expect(select<{ lastUpdate?: number }>('knowledgeBases').lastUpdate).toBeGreaterThan(Date.parse('2024-01-01'));
  });
});
