import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import * as Tooltip from '@radix-ui/react-tooltip';
import { CaretLeft, CaretRight, Compass, Plus } from '@phosphor-icons/react';
import {
  areaOperations,
  explorerOperations,
  explorerSelectors,
  t,
  UNCATEGORIZED_AREA_ID,
  useArea,
  useBusy,
  useExplorerFrame,
  useKnowledgeBases,
  type AreaVisualisationNode,
  type FractalVisNode,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { AppLayout } from '../../layouts/AppLayout';
import { NewAreaDialog } from '../../components/area-dialog';
import { itemSlots } from '../../components/item-slots/itemSlots';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';
import { AreaMap } from './AreaMap';
import { AreaSidebar } from './AreaSidebar';
import { CongratsDialog, ConnectDialog, OnboardingPopup, useExplorerQuery } from './ExplorerDialogs';
import { InsightsSidebar } from './InsightsSidebar';
import { MapPlaceholder } from '../../components/loading/MapPlaceholder';
import { labelFontReady } from '../../components/maps/textMeasure';
import { UncategorizedSidebar } from './UncategorizedSidebar';
import './Explorer.css';

function EmptyExplorer({ modify, busy, onNewArea }: { modify: boolean; busy: boolean; onNewArea: () => void }) {
  return (
    <div className="explorer-empty" data-testid="explorer-empty">
      <div className="explorer-empty__picture" aria-hidden>
        <Compass size={72} weight="light" />
      </div>
      <p className="explorer-empty__title">{t('explorer.nothing_here', 'There is nothing here yet.')}</p>
      {modify && (
        <>
          <p>{t('explorer.create_first_area', 'Create your first area here.')}</p>
          <Button icon={<Plus size={16} />} loading={busy} onClick={onNewArea}>
            {t('explorer.new_area_button', 'New area')}
          </Button>
        </>
      )}
    </div>
  );
}

/** The item's sidebar of the item screens, or a stand-in until they join the client. */
function ItemSidebar({ slug, areaId, nodeId }: { slug: string; areaId: string; nodeId: string }) {
  const navigate = useNavigate();
  const area = useArea(areaId);
  const Sidebar = itemSlots().ItemContentSidebar;
  const back = () => void navigate(`/${slug}/explorer/${areaId}`);
  if (Sidebar) {
    return (
      <Sidebar
        nodeId={nodeId}
        area={area}
        onBack={back}
        onAreasChanged={() => void areaOperations.generateAreaGraph()}
      />
    );
  }
  return (
    <aside className="explorer-sidebar" data-testid="item-sidebar">
      <button type="button" className="explorer-sidebar__back" onClick={back}>
        <CaretLeft size={16} />
        <span>{area?.name ?? t('explorer.uncategorized', 'Uncategorized')}</span>
      </button>
      <ScreenPlaceholder name="item-content" />
    </aside>
  );
}

/**
 * The explorer (/{mind}/explorer, /:areaId, /:areaId/:nodeId): the mosaic of
 * areas or an area's node map in the centre, and the insights, the area or
 * the item in the right panel; the dialogs that the address opens.
 */
export function Explorer() {
  const { slug = '', areaId, nodeId } = useParams();
  const navigate = useNavigate();
  const { params, remove, set } = useExplorerQuery();
  const kb = useKnowledgeBases();
  const modify = kb.knowledgeBasePermission?.modify === true;
  const frame = useExplorerFrame();
  const area = useArea(areaId && areaId !== UNCATEGORIZED_AREA_ID ? areaId : null);
  const areasBusy = useBusy('areas');
  const nodesBusy = useBusy('nodes').state;
  const uncategorized = areaId === UNCATEGORIZED_AREA_ID;

  // Entering: the overview waits for the server's area graph before its
  // mosaic is built; area views use the stored graph.
  const [entered, setEntered] = useState<string | null>(null);
  // The maps measure their labels in the label font: its load starts with
  // the screen, not when the first map is built after the data.
  useEffect(() => void labelFontReady(), []);
  useEffect(() => {
    let live = true;
    void explorerOperations.enterExplorer(areaId).then(() => {
      if (live) setEntered(areaId ?? '');
    });
    return () => {
      live = false;
    };
  }, [areaId]);
  const loading =
    (!areaId && entered !== '') ||
    (areasBusy.state && (areasBusy.type === 'get-area-graph' || areasBusy.type === 'get-areas'));

  const openNewArea = () => set({ new: 'area', 'connect-area': areaId && !uncategorized ? areaId : null });

  const onVertexClick = (v: FractalVisNode) => {
    const click = explorerSelectors.getExplorerClick({
      slug,
      areaId,
      vertexId: v.id,
      vizNodeType: v.vizNodeType,
      uncategorized,
    });
    if ('path' in click) void navigate(click.path);
    else if ('suggestedArea' in click) set({ 'suggested-area': click.suggestedArea });
  };
  const onTileClick = (tile: AreaVisualisationNode) => {
    const click = explorerSelectors.getExplorerClick({ slug, vertexId: tile.id, vizNodeType: 1 });
    if ('path' in click) void navigate(click.path);
  };

  const lastUpdate = kb.lastUpdate ?? 0;
  const header = (areaId || uncategorized) && (
    <nav className="explorer__breadcrumb" aria-label={t('explorer.breadcrumb', 'Breadcrumb')}>
      <button type="button" onClick={() => void navigate(`/${slug}/explorer`)}>
        <Compass size={18} />
        {kb.knowledgeBase?.name || t('explorer.explorer', 'explorer')}
      </button>
      <CaretRight size={14} />
      <span className="explorer__crumb" data-testid="crumb-area">
        {area ? area.name : t('explorer.uncategorized', 'Uncategorized')}
      </span>
    </nav>
  );

  let center;
  if (frame.empty) {
    center = <EmptyExplorer modify={modify} busy={nodesBusy} onNewArea={openNewArea} />;
  } else if (loading) {
    center = (
      <div className="explorer__loading" data-testid="map-placeholder">
        <MapPlaceholder />
      </div>
    );
  } else {
    center = (
      <div className="explorer__center">
        <div className="explorer__header">
          {header || <span />}
          {modify && !uncategorized && (
            <Button icon={<Plus size={16} />} onClick={openNewArea} data-testid="new-area">
              {t('explorer.new_area', 'New Area')}
            </Button>
          )}
        </div>
        <AreaMap
          editable={modify}
          areaId={areaId}
          lastUpdate={lastUpdate}
          onVertexClick={onVertexClick}
          onTileClick={onTileClick}
          onAddClick={(parent) => set({ new: 'item', 'connect-area': parent || areaId || null, connect: null })}
          applySuggestion={(tile) => void explorerOperations.acceptAreaSuggestion(tile.id)}
          rejectSuggestion={(tile) => void explorerOperations.rejectAreaSuggestion(tile.id)}
        />
        {!areaId && frame.popup && <OnboardingPopup step={frame.popup} />}
      </div>
    );
  }

  let right;
  if (areaId && nodeId) right = <ItemSidebar slug={slug} areaId={areaId} nodeId={nodeId} />;
  else if (uncategorized) right = <UncategorizedSidebar slug={slug} modify={modify} />;
  else if (areaId)
    right = area ? <AreaSidebar area={area} slug={slug} modify={modify} /> : <aside className="explorer-sidebar" />;
  else if (frame.showInsights && !frame.empty) right = <InsightsSidebar slug={slug} />;

  const newKind = params.get('new');
  const connectArea = params.get('connect-area');
  return (
    <Tooltip.Provider delayDuration={300}>
      <AppLayout
        components={{
          center: (
            <div className="explorer__root" data-screen="explorer">
              {center}
            </div>
          ),
          right,
        }}
        centerClassName="explorer"
      />
      {newKind === 'area' && (
        <NewAreaDialog open connectAreaId={connectArea} onClose={() => remove('new', 'connect-area')} />
      )}
      {params.get('connect')?.includes('area-nodes') && (connectArea || areaId) && (
        <ConnectDialog areaId={(connectArea || areaId)!} onClose={() => remove('connect-area', 'connect')} />
      )}
      {params.get('modal') === 'master-of-your-mind' && <CongratsDialog onClose={() => remove('modal')} />}
    </Tooltip.Provider>
  );
}
