import { useNavigate, useParams, useSearchParams } from 'react-router';
import { AppLayout } from '../../layouts/AppLayout';
import { ItemContentSidebar } from '../../components/item';
import { SearchParamsType } from '../../router/queryKeys';
import { ConversationList } from './ConversationList';
import { ConversationView } from './ConversationView';
import './Quillarion.css';

/**
 * The assistant's conversations (/{mind}/quillarion and /:conversationId):
 * the list on the left, the conversation in the centre, and the item picked
 * from an answer on the right while `node-id` names one.
 */
export function Quillarion() {
  const { slug = '' } = useParams();
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const nodeId = searchParams.get(SearchParamsType.NodeId);
  return (
    <AppLayout
      components={{
        left: <ConversationList />,
        center: <ConversationView />,
        right: nodeId ? (
          <ItemContentSidebar
            nodeId={nodeId}
            slug={slug}
            onExpand={() => void navigate(`/${slug}/library/${encodeURIComponent(nodeId)}`)}
          />
        ) : undefined,
      }}
    />
  );
}
