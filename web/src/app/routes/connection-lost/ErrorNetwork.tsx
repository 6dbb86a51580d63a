import { useNavigate } from 'react-router';
import { t, useKnowledgeBases } from '../../../engine';
import { StatusPage } from '../../components/StatusPage';

/**
 * "/connection-lost", where a request that got no answer at all sends the
 * client. "Try again" opens the open mind's explorer, or the start without
 * one.
 */
export function ErrorNetwork() {
  const navigate = useNavigate();
  const openMindId = useKnowledgeBases().knowledgeBase?.id;
  return (
    <StatusPage
      heading={t('error.connection_lost', 'Connection lost')}
      text={t('error.check_your_connection', 'Something went wrong. Please check your connection and try again.')}
      action={t('error.try_again', 'Try again')}
      onAction={() => void navigate(openMindId ? `/${openMindId}/explorer` : '/')}
    />
  );
}
