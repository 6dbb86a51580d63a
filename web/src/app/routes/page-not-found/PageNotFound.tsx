import { useNavigate } from 'react-router';
import { t, useKnowledgeBases } from '../../../engine';
import { Button } from '../../../kit/button';
import { NotFoundPicture, StatuePicture } from '../../components/pictures';
import './PageNotFound.css';

/**
 * "/page-not-found" and every address the client does not know: the 404
 * picture, the statue at the bottom right, and a way back to the open
 * mind's library (or the start without one).
 */
export function PageNotFound() {
  const navigate = useNavigate();
  const openMindId = useKnowledgeBases().knowledgeBase?.id;
  return (
    <main className="page-not-found">
      <div className="page-not-found__content">
        <NotFoundPicture className="page-not-found__picture" width={400} />
        <p className="page-not-found__text">
          {t('page_not_found.lost_your_mind', "Seems like you've lost your Mind. This page does not exist.")}
        </p>
        <Button variant="secondary" onClick={() => void navigate(openMindId ? `/${openMindId}/library` : '/')}>
          {t('page_not_found.take_me_back', 'Take me back to my mind')}
        </Button>
      </div>
      <StatuePicture className="page-not-found__statue" size={326} />
    </main>
  );
}
