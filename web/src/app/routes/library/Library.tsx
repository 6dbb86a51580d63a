import { useParams } from 'react-router';
import { AppLayout } from '../../layouts/AppLayout';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

/**
 * The library (/{mind}/library and /:nodeId): the sidebar of filters on the
 * left, the overview or the open item in the centre, and the item's details
 * on the right while one is open. The frame stands; its lists are not part
 * of the client yet.
 */
export function Library() {
  const { nodeId } = useParams();
  return (
    <AppLayout
      components={{
        left: <ScreenPlaceholder name="library-sidebar" />,
        center: <ScreenPlaceholder name="library" />,
        right: nodeId ? <ScreenPlaceholder name="library-detail" /> : undefined,
      }}
    />
  );
}
