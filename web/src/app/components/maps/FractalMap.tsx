// FractalMap: the view that owns one node map. It creates the map when first
// shown, feeds it new data whenever the redraw signal `lastUpdate` changes,
// moves its centre when the active vertex changes, and destroys it when the
// view goes away.
import { useEffect, useRef, useLayoutEffect } from 'react';
import type { FractalConfig, FractalVisNode, VizNodeInput, VizRelationInput } from '../../../engine';
import { FractalVisualisationV2 } from './FractalVisualisationV2';

export interface FractalMapData {
  nodes: VizNodeInput[];
  relations: VizRelationInput[];
  kb?: unknown;
  lastUpdate: number;
  activeVertex?: { type: string; data: { id: string } };
}

export interface FractalMapProps {
  containerId?: string;
  data: FractalMapData;
  editable: boolean;
  config?: Partial<FractalConfig>;
  onVertexClick?: (vertex: FractalVisNode) => void;
  onAddBtnClick?: (parentId: string, parentId2: string) => void;
  /** Receives the map once it exists (measurements, tests). */
  onMap?: (map: FractalVisualisationV2 | null) => void;
  className?: string;
}

export function FractalMap({
  containerId = 'fractalContainer',
  data,
  editable,
  config,
  onVertexClick,
  onAddBtnClick,
  onMap,
  className,
}: FractalMapProps) {
  const map = useRef<FractalVisualisationV2 | null>(null);
  const latest = useRef({ data, onVertexClick, onAddBtnClick, config, editable, onMap });
  // The latest props, for the callbacks the map keeps; updated before the
  // effects below run.
  useLayoutEffect(() => {
    latest.current = { data, onVertexClick, onAddBtnClick, config, editable, onMap };
  });

  // Created on first show, refreshed when the redraw signal changes.
  useEffect(() => {
    const { data: d, config: keys, editable: canEdit } = latest.current;
    if (!map.current) {
      map.current = new FractalVisualisationV2(
        `#${CSS.escape(containerId)}`,
        d.nodes,
        d.relations,
        {
          hasAddBtn: canEdit,
          RNode0: 80,
          ROrbit0: 260,
          zoomPadding: 0.9,
          orbitStrokeWidth: 8,
          addButtonNodeSizeFactor: 0.6,
          ...keys,
        },
        d.kb,
        d.activeVertex?.data.id,
        d.lastUpdate,
      );
      latest.current.onMap?.(map.current);
    } else {
      map.current.updateData(d.nodes, d.relations);
    }
    map.current.onVertexClick = (v) => latest.current.onVertexClick?.(v);
    map.current.onAddBtnClick = (a, b) => latest.current.onAddBtnClick?.(a, b);
  }, [containerId, data.lastUpdate]);

  const activeId = data.activeVertex?.data.id;
  useEffect(() => {
    const current = map.current;
    if (current && activeId && activeId !== current.getCurrentActiveVertex()) {
      current.updateCentralVertexOutside(activeId);
    }
  }, [activeId]);

  useEffect(
    () => () => {
      map.current?.destroy();
      map.current = null;
      latest.current.onMap?.(null);
    },
    [],
  );

  return <div id={containerId} className={className} style={{ width: '100%', height: '100%' }} />;
}
