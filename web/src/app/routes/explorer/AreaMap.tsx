import { useEffect, useEffectEvent, useRef } from 'react';
import {
  select,
  UNCATEGORIZED_AREA_ID,
  type AreaVisualisationNode,
  type FractalVisNode,
  type TransformedAreaGraph,
} from '../../../engine';
import { AreaMosaicV2 } from '../../components/maps/AreaMosaicV2';
import { FractalVisualisationV2 } from '../../components/maps/FractalVisualisationV2';

const SURFACE_ID = 'explorerMap';

declare global {
  interface Window {
    /** The explorer's live maps, for browser tests and measurements. */
    __explorerMaps?: { orbit: FractalVisualisationV2 | null; mosaic: AreaMosaicV2 | null };
  }
}

export interface AreaMapProps {
  editable: boolean;
  areaId?: string;
  /** The redraw signal. */
  lastUpdate: number;
  onVertexClick: (vertex: FractalVisNode) => void;
  onTileClick: (tile: AreaVisualisationNode) => void;
  onAddClick: (parentId: string) => void;
  applySuggestion: (tile: AreaVisualisationNode) => void;
  rejectSuggestion: (tile: AreaVisualisationNode) => void;
}

// The maps read their inputs when they are built or told to redraw, never
// on other changes of the store, so typing in a sidebar costs them nothing.
const tiles = () => select<AreaVisualisationNode[]>('getAreaVisualisationNodes');
const areaInput = (areaId: string) => select<TransformedAreaGraph>('getAreaFractalVisualization', areaId);

/**
 * The explorer's map: the mosaic of all areas on the overview, or the node
 * map of one area, drawn into one surface. Moving between areas keeps the
 * node map and turns it to the new area; the redraw signal refreshes either.
 */
export function AreaMap(props: AreaMapProps) {
  const { areaId, lastUpdate } = props;
  const latest = useRef(props);
  const orbit = useRef<FractalVisualisationV2 | null>(null);
  const mosaic = useRef<AreaMosaicV2 | null>(null);
  // An accepted suggestion's redraw keeps the tiles where they are.
  const accepting = useRef(false);

  useEffect(() => {
    latest.current = props;
  });

  const expose = () => {
    window.__explorerMaps = { orbit: orbit.current, mosaic: mosaic.current };
  };

  // Switching maps when the route's area changes.
  useEffect(() => {
    const signal = latest.current.lastUpdate;
    if (!areaId) {
      orbit.current?.destroy();
      orbit.current = null;
      if (!mosaic.current) {
        const created = new AreaMosaicV2(`#${SURFACE_ID}`, tiles(), signal);
        created.onAreaClick((tile) => {
          if (tile.useSuggestionGradient && tile.hasXButton) {
            if (!latest.current.editable) return;
            accepting.current = true;
            latest.current.applySuggestion(tile);
          } else {
            latest.current.onTileClick(tile);
          }
        });
        created.onAreaClose((tile) => {
          if (latest.current.editable) latest.current.rejectSuggestion(tile);
        });
        mosaic.current = created;
      }
    } else {
      mosaic.current?.destroy();
      mosaic.current = null;
      const input = areaInput(areaId);
      if (!orbit.current) {
        const created = new FractalVisualisationV2(
          `#${SURFACE_ID}`,
          input.nodes,
          input.relations,
          {
            hasAddBtn: latest.current.editable && areaId !== UNCATEGORIZED_AREA_ID,
            RNode0: 80,
            ROrbit0: 260,
            zoomPadding: 0.8,
            orbitStrokeWidth: 8,
            addButtonNodeSizeFactor: 0.6,
            showTooltip: true,
            autoTransition: areaId === UNCATEGORIZED_AREA_ID,
          },
          null,
          areaId,
          signal,
        );
        created.onVertexClick = (v) => latest.current.onVertexClick(v);
        created.onAddBtnClick = (parent) => latest.current.onAddClick(parent);
        orbit.current = created;
      } else if (orbit.current.getCurrentActiveVertex() !== areaId) {
        void orbit.current.updateData(input.nodes, input.relations, { id: areaId });
      }
    }
    expose();
  }, [areaId]);

  // Redrawing on the signal; the open area is read, not followed (switching
  // areas is the effect above).
  const redraw = useEffectEvent(() => {
    if (orbit.current && areaId && lastUpdate !== orbit.current.getLastUpdate()) {
      const input = areaInput(areaId);
      void orbit.current.updateData(input.nodes, input.relations);
    }
    const m = mosaic.current;
    if (m && !areaId && lastUpdate && lastUpdate !== m.getLastUpdate()) {
      m.setLastUpdate(lastUpdate);
      m.updateData(tiles(), !accepting.current);
      accepting.current = false;
    }
  });
  useEffect(() => redraw(), [lastUpdate]);

  useEffect(
    () => () => {
      orbit.current?.destroy();
      mosaic.current?.destroy();
      orbit.current = null;
      mosaic.current = null;
      expose();
    },
    [],
  );

  return <div id={SURFACE_ID} className="explorer__map" data-testid="explorer-map" />;
}
