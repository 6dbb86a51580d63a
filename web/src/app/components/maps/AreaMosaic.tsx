// AreaMosaic: the view that owns one area mosaic. Created when shown, fed the
// tiles again (packing them anew) when the redraw signal changes, destroyed
// when the view goes away.
import { useEffect, useRef, useLayoutEffect } from 'react';
import type { AreaVisualisationNode } from '../../../engine';
import { AreaMosaicV2 } from './AreaMosaicV2';

export interface AreaMosaicProps {
  containerId?: string;
  tiles: AreaVisualisationNode[];
  lastUpdate: number;
  onAreaClick?: (tile: AreaVisualisationNode) => void;
  onAreaClose?: (tile: AreaVisualisationNode) => void;
  onMosaic?: (mosaic: AreaMosaicV2 | null) => void;
  className?: string;
}

export function AreaMosaic({
  containerId = 'areaMosaic',
  tiles,
  lastUpdate,
  onAreaClick,
  onAreaClose,
  onMosaic,
  className,
}: AreaMosaicProps) {
  const mosaic = useRef<AreaMosaicV2 | null>(null);
  const latest = useRef({ tiles, onAreaClick, onAreaClose, onMosaic });
  // The latest props, for the callbacks the mosaic keeps; updated before
  // the effects below run.
  useLayoutEffect(() => {
    latest.current = { tiles, onAreaClick, onAreaClose, onMosaic };
  });

  useEffect(() => {
    const current = mosaic.current;
    if (!current) {
      const created = new AreaMosaicV2(`#${CSS.escape(containerId)}`, latest.current.tiles, lastUpdate);
      created.onAreaClick((t) => latest.current.onAreaClick?.(t));
      created.onAreaClose((t) => latest.current.onAreaClose?.(t));
      mosaic.current = created;
      latest.current.onMosaic?.(created);
    } else if (current.getLastUpdate() !== lastUpdate) {
      current.updateData(latest.current.tiles, true);
      current.setLastUpdate(lastUpdate);
    }
  }, [containerId, lastUpdate]);

  useEffect(
    () => () => {
      mosaic.current?.destroy();
      mosaic.current = null;
      latest.current.onMosaic?.(null);
    },
    [],
  );

  return <div id={containerId} className={className} style={{ width: '100%', height: '100%' }} />;
}
