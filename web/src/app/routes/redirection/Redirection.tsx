import { useEffect } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useKnowledgeBases } from '../../../engine';
import { Spinner } from '../../../kit/spinner';

/**
 * "/quillarion", "/library" and "/explorer": the same screen of the open
 * mind. A spinner until a mind is known, then /{mind id} + the path. Without
 * an open mind the first of the user's minds stands in, so that the page
 * does not wait for a mind nobody opens.
 */
export function Redirection() {
  const { knowledgeBase, knowledgeBases } = useKnowledgeBases();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const mindId = knowledgeBase?.id ?? knowledgeBases[0]?.id;
  useEffect(() => {
    if (mindId) void navigate(`/${mindId}${pathname}`, { replace: true });
  }, [mindId, navigate, pathname]);
  return (
    <div className="middleware-loading">
      <Spinner size={32} />
    </div>
  );
}
