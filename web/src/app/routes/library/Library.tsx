import { useEffect } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router';
import {
  ActiveOverviewDisplay,
  t,
  useHasAppliedNodes,
  useKnowledgeBases,
  useLibraryNodeIds,
  useTheme,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { AppLayout } from '../../layouts/AppLayout';
import { ItemContentSidebar, ItemDetailsSidebar, ItemPage } from '../../components/item';
import { ModalSearchParamsType, ModalType, SearchParamsType } from '../../router/queryKeys';
import { EmptyPage } from './EmptyPage';
import { LibraryMapView } from './LibraryMapView';
import { LibraryOverview } from './LibraryOverview';
import { LibrarySidebar } from './LibrarySidebar';
import './Library.css';

/**
 * The library (/{mind}/library and /:nodeId): the sidebar of filters on the
 * left, the overview or the open item in the centre, and the item's details
 * on the right while one is open. A mind without items shows an empty page
 * in the centre.
 */
export function Library() {
  const { slug = '', nodeId } = useParams();
  const navigate = useNavigate();
  const [, setParams] = useSearchParams();
  const hasItems = useHasAppliedNodes();
  const ids = useLibraryNodeIds();
  const { activeOverviewDisplay } = useTheme();
  const { knowledgeBase, knowledgeBasePermission } = useKnowledgeBases();
  const canModify = knowledgeBasePermission?.modify === true;
  const mapMode = activeOverviewDisplay === ActiveOverviewDisplay.visualisation;

  // On the map, an open item that the filters leave out gives way to the
  // first filtered one, or to the overview when none is left.
  useEffect(() => {
    if (!mapMode || !nodeId || knowledgeBase?.id !== slug) return;
    if (ids.includes(nodeId)) return;
    void navigate(ids.length > 0 ? `/${slug}/library/${ids[0]}` : `/${slug}/library`, { replace: true });
  }, [mapMode, nodeId, knowledgeBase?.id, slug, ids, navigate]);

  const openNew = () =>
    setParams(
      (params) => {
        params.set(SearchParamsType.New, ModalType.Item);
        return params;
      },
      { replace: true },
    );
  const connect = () =>
    setParams((params) => {
      params.set(SearchParamsType.Connect, ModalSearchParamsType.NodeNodes);
      return params;
    });

  const center = !nodeId ? (
    <LibraryOverview slug={slug} canModify={canModify} />
  ) : mapMode ? (
    <LibraryMapView
      slug={slug}
      nodeId={nodeId}
      editable={canModify}
      onVertexClick={(vertex) => void navigate(`/${slug}/library/${vertex.id}`)}
      onAddBtnClick={connect}
    />
  ) : (
    <ItemPage nodeId={nodeId} slug={slug} />
  );
  // On the map, the right pane holds the item's compact view; otherwise its
  // details.
  const right = !nodeId ? undefined : mapMode ? (
    <ItemContentSidebar nodeId={nodeId} slug={slug} />
  ) : (
    <ItemDetailsSidebar nodeId={nodeId} slug={slug} />
  );

  return (
    <AppLayout
      className="library"
      empty={!hasItems}
      components={{
        left: <LibrarySidebar slug={slug} openId={nodeId} canModify={canModify} />,
        center,
        right,
        empty: (
          <EmptyPage
            title={t('library.no_items', 'No items')}
            lines={[
              t('library.no_items_text', 'Mind is a place where you can store your notes and media about anything.'),
              t('library.no_items_create', 'Create your first note here.'),
            ]}
            action={canModify ? <Button onClick={openNew}>{t('library.new_item', 'New item')}</Button> : undefined}
          />
        ),
      }}
    />
  );
}
