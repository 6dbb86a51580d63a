import { useSearchParams } from 'react-router';
import { AppLayout } from '../../layouts/AppLayout';
import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';
import { SearchParamsType } from '../../router/queryKeys';

/**
 * The assistant's conversations (/{mind}/quillarion and /:conversationId):
 * the list on the left, the conversation in the centre, an item on the
 * right while `node-id` names one. The frame stands; the conversations are
 * not part of the client yet.
 */
export function Quillarion() {
  const [searchParams] = useSearchParams();
  return (
    <AppLayout
      components={{
        left: <ScreenPlaceholder name="quillarion-conversations" />,
        center: <ScreenPlaceholder name="quillarion" />,
        right: searchParams.has(SearchParamsType.NodeId) ? <ScreenPlaceholder name="quillarion-item" /> : undefined,
      }}
    />
  );
}
