import { useEffect } from 'react';
import { useNavigate, useRouteError } from 'react-router';
import { t, useKnowledgeBases } from '../../../engine';
import { StatusPage } from '../../components/StatusPage';
import { reportError } from '../../telemetry';

/**
 * Shown in place of any screen below the router frame that failed while
 * rendering. The failure is reported; "Try again" opens the open mind's
 * library, or the start without one.
 */
export function Error() {
  const error = useRouteError();
  const navigate = useNavigate();
  const openMindId = useKnowledgeBases().knowledgeBase?.id;
  useEffect(() => {
    if (error !== undefined) reportError(error, { during: 'rendering' });
  }, [error]);
  return (
    <StatusPage
      heading={t('error.oops', 'Oops')}
      text={t('error.something_went_wrong', 'Something went wrong. Please try again later')}
      action={t('error.try_again', 'Try again')}
      onAction={() => void navigate(openMindId ? `/${openMindId}/library` : '/')}
    />
  );
}
