import { useParams } from 'react-router';
import { AppLayout } from '../../layouts/AppLayout';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';
import { ItemDetailsSidebar, ItemPage } from '../../components/item';

/**
 * The library (/{mind}/library and /:nodeId): the sidebar of filters on the
 * left, the overview or the open item in the centre, and the item's details
 * on the right while one is open.
 */
export function Library() {
  const { nodeId, slug = '' } = useParams();
  return (
    <AppLayout
      components={{
        left: <ScreenPlaceholder name="library-sidebar" />,
        center: nodeId ? <ItemPage nodeId={nodeId} slug={slug} /> : <ScreenPlaceholder name="library" />,
        right: nodeId ? <ItemDetailsSidebar nodeId={nodeId} slug={slug} /> : undefined,
      }}
    />
  );
}
