import { useMemo } from 'react';
import {
  getFractalNodes,
  nodeSelectors,
  useAppliedNodes,
  useFractalRelations,
  useKnowledgeBases,
  useTheme,
  type FractalVisNode,
} from '../../../engine';
import { FractalMap, type FractalMapData } from '../../components/maps/FractalMap';
import { isCollapsed } from '../../layouts/AppLayout/panelRules';
import { DisplayDropdown } from './DisplayDropdown';

export interface LibraryMapViewProps {
  slug: string;
  nodeId?: string;
  containerId?: string;
  editable: boolean;
  onVertexClick?: (vertex: FractalVisNode) => void;
  onAddBtnClick?: (parentId: string, parentId2: string) => void;
}

/**
 * The library's map display: the filtered items as an orbit map around the
 * open item, under a top bar with the display switch. It follows the redraw
 * signal only, so a change of the filters reaches it with the next signal.
 */
export function LibraryMapView({
  slug,
  nodeId,
  containerId = 'libraryMapContainer',
  editable,
  onVertexClick,
  onAddBtnClick,
}: LibraryMapViewProps) {
  const { knowledgeBase, lastUpdate = 0 } = useKnowledgeBases();
  const relations = useFractalRelations();
  const applied = useAppliedNodes();
  const { rightWidth } = useTheme();
  const loaded = knowledgeBase?.id === slug;

  // Read at each redraw signal, not at each change of the filters.
  const data = useMemo<FractalMapData>(() => {
    const items = loaded ? nodeSelectors.filterNodes() : [];
    const active = nodeId && applied.some((n) => n.id === nodeId) ? nodeId : undefined;
    return {
      nodes: getFractalNodes(items),
      relations,
      lastUpdate,
      activeVertex: active ? { type: 'node', data: { id: active } } : undefined,
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the map follows the redraw signal
  }, [lastUpdate, loaded, nodeId]);

  if (!loaded) return null;
  return (
    <div className="library-map" data-testid="library-map">
      <div className="library-map__bar" style={{ marginRight: isCollapsed(rightWidth) ? 48 : 0 }}>
        <DisplayDropdown slug={slug} hideSort />
      </div>
      <FractalMap
        containerId={containerId}
        className="library-map__map"
        data={data}
        editable={editable}
        config={{ showTooltipThumbnailOnly: true }}
        onVertexClick={onVertexClick}
        onAddBtnClick={onAddBtnClick}
      />
    </div>
  );
}
