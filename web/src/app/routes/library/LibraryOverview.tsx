import { useCallback, useEffect, useState } from 'react';
import { ArrowDown, ArrowUp, Play, X } from '@phosphor-icons/react';
import { useNavigate, useSearchParams } from 'react-router';
import {
  ActiveOverviewDisplay,
  nodeOperations,
  setFilterSort,
  t,
  useFilters,
  useKnowledgeBases,
  useLibraryNodeIds,
  useTheme,
  type INode,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { showReport } from '../../../kit/toast';
import { StatuePicture } from '../../components/pictures';
import { openLink } from '../../shell/openLink';
import { ModalType, SearchParamsType } from '../../router/queryKeys';
import { ConfirmDialog } from './ConfirmDialog';
import { DisplayDropdown } from './DisplayDropdown';
import { EmptyPage } from './EmptyPage';
import { NodeGrid } from './NodeGrid';
import { NodeTable } from './NodeTable';
import { NodeThumbnail } from './NodeThumbnail';
import { usePendingStep } from './onboardingHooks';

const SORT_TITLES = {
  updatedAt: ['library.by_date_updated', 'By date updated'],
  createdAt: ['library.by_date_created', 'By date created'],
  name: ['library.by_name', 'By name'],
} as const;

/** The `GET_TO_KNOW_CORVEXA` banner: closing it completes the step. */
function GetToKnowBanner() {
  const { step, complete } = usePendingStep('GET_TO_KNOW_CORVEXA');
  if (!step) return null;
  const video = () => openLink(new URL(step.description || '/', window.location.href).href);
  return (
    <section className="get-to-know" data-testid="get-to-know-banner">
      <div className="get-to-know__head">
        <h2>{t('onboarding.get_to_know', 'Get to Know Corvexa')}</h2>
        <button type="button" className="get-to-know__close" aria-label={t('common.close', 'Close')} onClick={complete}>
          <X size={18} />
        </button>
      </div>
      <p>
        {t(
          'onboarding.get_to_know_text',
          'New to Corvexa? This short video walks you through the basics — how to organize your areas, save information, and use Quillarion to search and connect your thoughts. Perfect for getting up to speed in just a few minutes.',
        )}
      </p>
      <button type="button" className="get-to-know__video" onClick={video}>
        <Play size={14} weight="fill" />
        {t('onboarding.watch_video', 'Watch Video')}
      </button>
      <span className="get-to-know__picture" aria-hidden>
        <StatuePicture />
      </span>
    </section>
  );
}

/** The removal confirmation of one item. */
export function RemoveItemDialog({ node, onClose }: { node: INode | null; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (!node) return;
    setBusy(true);
    await nodeOperations.deleteNode(node, showReport);
    setBusy(false);
    onClose();
  };
  return (
    <ConfirmDialog
      open={node !== null}
      busy={busy}
      title={
        <span className="remove-item__title">
          {t('library.delete', 'Delete')} {node && <NodeThumbnail node={node} />} <span>{node?.name}</span>?
        </span>
      }
      text={t('library.about_to_delete', 'You are about to delete this item')}
      onConfirm={() => void confirm()}
      onClose={onClose}
    />
  );
}

/**
 * The library's overview: the banner while its step is pending, the sort
 * title and the display switch, then every filtered item as cards or rows.
 * In map mode it draws nothing and opens the first item, whose page shows
 * the map.
 */
export function LibraryOverview({ slug, canModify }: { slug: string; canModify: boolean }) {
  const ids = useLibraryNodeIds();
  const { activeOverviewDisplay } = useTheme();
  const { nodeOverviewSort } = useFilters();
  const { knowledgeBase } = useKnowledgeBases();
  const createNote = usePendingStep('CREATE_NOTE');
  const navigate = useNavigate();
  const [, setParams] = useSearchParams();
  const [removing, setRemoving] = useState<INode | null>(null);
  const mapMode = activeOverviewDisplay === ActiveOverviewDisplay.visualisation;

  useEffect(() => {
    if (!mapMode || knowledgeBase?.id !== slug || ids.length === 0) return;
    void navigate(`/${slug}/library/${ids[0]}`, { replace: true });
  }, [mapMode, knowledgeBase?.id, slug, ids, navigate]);

  const open = useCallback((node: INode) => void navigate(`/${slug}/library/${node.id}`), [navigate, slug]);
  const openNew = (basedOnFilter: boolean) =>
    setParams(
      (params) => {
        params.set(SearchParamsType.New, ModalType.Item);
        if (basedOnFilter) params.set(SearchParamsType.BasedOnFilter, '1');
        return params;
      },
      { replace: !basedOnFilter },
    );

  const [titleId, titleText] = SORT_TITLES[nodeOverviewSort.field] ?? SORT_TITLES.updatedAt;
  return (
    <div className="library-overview" data-screen="library">
      <GetToKnowBanner />
      <div className="library-overview__title">
        {!mapMode && (
          <button
            type="button"
            className="library-overview__sort"
            data-testid="sort-title"
            onClick={() => setFilterSort({ field: nodeOverviewSort.field, asc: !nodeOverviewSort.asc })}
          >
            <span>{t(titleId, titleText)}</span>
            {nodeOverviewSort.asc ? (
              <ArrowUp size={14} aria-label="ascending" />
            ) : (
              <ArrowDown size={14} aria-label="descending" />
            )}
          </button>
        )}
        <DisplayDropdown slug={slug} />
      </div>
      {mapMode ? null : ids.length === 0 ? (
        <EmptyPage
          title={t('library.no_items_found', 'No items found')}
          lines={[t('library.no_results', 'No results match your current filters.')]}
          action={
            canModify ? <Button onClick={() => openNew(true)}>{t('library.new_item', 'New item')}</Button> : undefined
          }
        />
      ) : activeOverviewDisplay === ActiveOverviewDisplay.list ? (
        <NodeTable ids={ids} canModify={canModify} onOpen={open} onRemove={setRemoving} />
      ) : (
        <NodeGrid
          ids={ids}
          canModify={canModify}
          withCreateCard={canModify && createNote.step !== null}
          onOpen={open}
          onRemove={setRemoving}
          onCreate={() => openNew(false)}
        />
      )}
      <RemoveItemDialog node={removing} onClose={() => setRemoving(null)} />
    </div>
  );
}
