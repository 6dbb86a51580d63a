// The map test page (/__maps): both maps drawn from fixtures, so that they
// can be looked at, clicked and measured in a browser. Not linked from any
// screen. `?tree=K,G,D` replaces the node map's mind by a generated tree (a
// centre with K children, each with G children, each with D).
import { useMemo, useState, useEffect } from 'react';
import { useSearchParams } from 'react-router';
import type { AreaVisualisationNode, FractalVisNode, VizNodeInput } from '../../../engine';
import { AreaMosaic } from '../../components/maps/AreaMosaic';
import type { AreaMosaicV2 } from '../../components/maps/AreaMosaicV2';
import { FractalMap } from '../../components/maps/FractalMap';
import type { FractalVisualisationV2 } from '../../components/maps/FractalVisualisationV2';
import { generatedTree, mosaicTiles, orbitNodes, orbitRelations } from './fixtures';

declare global {
  interface Window {
    __maps?: {
      orbit: FractalVisualisationV2 | null;
      mosaic: AreaMosaicV2 | null;
      tree: typeof generatedTree;
    };
  }
}

const hooks: NonNullable<Window['__maps']> = { orbit: null, mosaic: null, tree: generatedTree };

const frameStyle = {
  position: 'relative' as const,
  width: 1100,
  height: 600,
  background: '#eef0f6',
  borderRadius: 12,
  overflow: 'hidden',
  margin: '12px 0 24px',
};

export function MapTestPage() {
  const [params] = useSearchParams();
  const tree = params.get('tree');
  const base = useMemo(() => {
    if (!tree) return { nodes: orbitNodes, relations: orbitRelations };
    const [k, g, d] = tree.split(',').map((n) => Number.parseInt(n, 10) || 0);
    return generatedTree(k, g, d);
  }, [tree]);
  const [extra, setExtra] = useState<VizNodeInput[]>([]);
  const [lastUpdate, setLastUpdate] = useState(1);
  const [tiles, setTiles] = useState<AreaVisualisationNode[]>(mosaicTiles);
  const [lastClick, setLastClick] = useState('nothing yet');
  const [shown, setShown] = useState(true);
  // The browser tests reach the open maps through window.__maps.
  useEffect(() => {
    window.__maps = hooks;
  }, []);

  const nodes = useMemo(() => [...base.nodes, ...extra], [base, extra]);
  const relations = useMemo(
    () => [
      ...base.relations,
      ...extra.map((n) => ({ id: `rel-${n.id}`, source: base.nodes[0]?.id ?? '', target: n.id })),
    ],
    [base, extra],
  );

  const addItem = () => {
    const n = extra.length + 1;
    setExtra([...extra, { id: `added-${n}`, name: `New item ${n}`, color: 'yellow', type: 0, updatedAt: Date.now() }]);
    setTiles(tiles.map((t) => (t.id === 'a-ideas' ? { ...t, nodeCount: t.nodeCount + 1 } : t)));
    setLastUpdate(lastUpdate + 1);
  };

  return (
    <main style={{ padding: 24, fontFamily: 'Inter, sans-serif', color: '#060a22' }}>
      <h1 style={{ fontSize: 20, margin: 0 }}>Maps</h1>
      <p style={{ margin: '6px 0' }}>
        Last click: <span data-testid="last-click">{lastClick}</span>
      </p>
      <button type="button" onClick={addItem} data-testid="add-item">
        Add an item
      </button>
      <button type="button" onClick={() => setShown(!shown)} data-testid="toggle-maps">
        {shown ? 'Hide the maps' : 'Show the maps'}
      </button>
      {shown && (
        <>
          <div style={frameStyle} data-testid="orbit-frame">
            <FractalMap
              containerId="mapTestOrbit"
              editable
              data={{
                nodes,
                relations,
                lastUpdate,
                activeVertex: { type: 'node', data: { id: base.nodes[0]?.id ?? '' } },
              }}
              config={{ showTooltip: true }}
              onVertexClick={(v: FractalVisNode) => setLastClick(`vertex ${v.name}`)}
              onAddBtnClick={(parent) => setLastClick(`add button of ${parent || 'nothing'}`)}
              onMap={(map) => {
                hooks.orbit = map;
              }}
            />
          </div>
          <div style={{ ...frameStyle, height: 620 }} data-testid="mosaic-frame">
            <AreaMosaic
              containerId="mapTestMosaic"
              tiles={tiles}
              lastUpdate={lastUpdate}
              onAreaClick={(t) => setLastClick(`area ${t.name}`)}
              onAreaClose={(t) => setLastClick(`close ${t.name}`)}
              onMosaic={(mosaic) => {
                hooks.mosaic = mosaic;
              }}
            />
          </div>
        </>
      )}
    </main>
  );
}

export default MapTestPage;
