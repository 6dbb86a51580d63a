// The maps' side of the facade over the real WebAssembly engine: handles,
// layouts as JSON, and tile positions read from the engine's memory.
import { afterEach, describe, expect, it } from 'vitest';
import { fitLabels, openMosaic, openOrbitMap, resetEngineForTests, startEngine } from './index';
import { wasmBinary } from '../testing/engineHarness';

afterEach(() => resetEngineForTests());

describe('maps facade', () => {
  it('keeps two node maps apart, each with its own centre', async () => {
    await startEngine({ storage: null, wasmBinary });
    const a = openOrbitMap({ RNode0: 80, ROrbit0: 260, hasAddBtn: false }, 800, 600);
    const b = openOrbitMap({}, 400, 300);
    expect(a.config.RNode0).toBe(80);
    expect(b.config.RNode0).toBe(120);
    const nodes = [
      { id: 'x', name: 'X', type: 0 as const, updatedAt: 0 },
      { id: 'y', name: '', type: 0 as const, updatedAt: 0 },
    ];
    const relations = [{ id: 'r', source: 'x', target: 'y' }];
    const layout = a.create(nodes, relations, 'y')!;
    expect(layout.centralId).toBe('y');
    expect(layout.vertices[0].position).toEqual({ x: 400, y: 300 });
    expect(layout.vertices[0].labelLines).toEqual([{ text: 'Unnamed', totalLength: 1 }]);
    expect(layout.vertices[1].position.x).toBeCloseTo(660, 9);

    const other = b.create(nodes, relations)!;
    expect(other.centralId).toBe('x');
    expect(other.vertices.at(-1)!.addButton).toBe(true);
    expect(a.getCurrentActiveVertex()).toBe('y');
    expect(a.updateCentralVertexOutside('nope')).toBeNull();
    a.close();
    b.close();
  });

  it('runs a mosaic frame by frame through a view of the engine memory', async () => {
    await startEngine({ storage: null, wasmBinary });
    const mosaic = openMosaic(1200, 700);
    const state = mosaic.create([
      {
        id: 'a',
        name: 'Alpha',
        color: 'teal',
        type: 1,
        nodeCount: 1,
        line: 'solid',
        useSuggestionGradient: false,
        hasXButton: false,
      },
      {
        id: 'b',
        name: 'Beta',
        color: 'blue',
        type: 1,
        nodeCount: 3,
        line: 'solid',
        useSuggestionGradient: false,
        hasXButton: false,
      },
    ]);
    expect(state.tiles.map((t) => t.tile.id)).toEqual(['b', 'a']);
    expect(Array.from(mosaic.positions())).toEqual([600, 350, 800, 350]);
    let ticks = 0;
    while (mosaic.tick()) ++ticks;
    expect(ticks).toBe(112);
    const [bx, , ax] = mosaic.positions();
    expect(ax - bx).toBeGreaterThan(0);
    mosaic.close();
    expect(Array.from(mosaic.positions())).toEqual([]);
  });

  it('fits labels in one call', async () => {
    await startEngine({ storage: null, wasmBinary });
    expect(fitLabels('nodeMap', [{ w: 160, h: 160, hasIcon: false, widths16: [288] }])).toEqual([
      { fontSize: 8, firstLineWidth: 144 },
    ]);
  });
});
