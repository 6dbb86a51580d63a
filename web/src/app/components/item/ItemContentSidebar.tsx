import { useState } from 'react';
import { useNavigate } from 'react-router';
import { ArrowsOut, CaretLeft, ShareNetwork } from '@phosphor-icons/react';
import { ActiveOverviewDisplay, useNode, useTheme, getBuildSettings } from '../../../engine';
import { AreaBar } from './AreaBar';
import { ItemHeading } from './ItemHeading';
import { ItemBody, ItemPage, SaveStatus } from './ItemPage';
import { ItemDetailsSidebar } from './ItemDetailsSidebar';
import { Modal } from './Modal';
import { showReport } from './reports';
import { useCanModify } from './hooks';
import { formatStamp } from './time';
import './item.css';

/** The enlarged item: the page on the left and the library's right pane beside it. */
function EnlargedItem({ nodeId, slug, onClose }: { nodeId: string; slug: string; onClose: () => void }) {
  const navigate = useNavigate();
  const { activeOverviewDisplay } = useTheme();
  const mapMode = activeOverviewDisplay === ActiveOverviewDisplay.visualisation;
  const actions = mapMode ? null : (
    <>
      <button
        type="button"
        className="item-modal__close"
        aria-label="Share"
        onClick={() => {
          const origin = getBuildSettings().ORIGIN || window.location.origin;
          void navigator.clipboard
            ?.writeText(`${origin}/${slug}/library/${nodeId}`)
            .then(() => showReport({ type: 'success', message: 'Copied to clipboard' }));
        }}
      >
        <ShareNetwork size={16} aria-hidden />
      </button>
      <button
        type="button"
        className="item-modal__close"
        aria-label="Open"
        onClick={() => navigate(`/${slug}/library/${nodeId}`)}
      >
        <ArrowsOut size={16} aria-hidden />
      </button>
    </>
  );
  return (
    <Modal onClose={onClose} className="item-modal--enlarged" actions={actions} testId="enlarged-item">
      <div className="item-enlarged">
        <div className="item-enlarged__page">
          <ItemPage nodeId={nodeId} slug={slug} />
        </div>
        <div className="item-enlarged__side">
          {mapMode ? (
            <ItemContentSidebar nodeId={nodeId} slug={slug} />
          ) : (
            <ItemDetailsSidebar nodeId={nodeId} slug={slug} />
          )}
        </div>
      </div>
    </Modal>
  );
}

/**
 * The compact item view of the explorer, the library's map mode and the
 * assistant page: header with back or "Details", save status and expand;
 * heading, dates, areas, and a box with the resource and the body.
 */
export function ItemContentSidebar({
  nodeId,
  slug,
  onBack,
  onExpand,
}: {
  nodeId: string;
  slug: string;
  onBack?: () => void;
  onExpand?: () => void;
}) {
  const node = useNode(nodeId);
  const editable = useCanModify();
  const [enlarged, setEnlarged] = useState(false);
  if (!node) return null;
  return (
    <aside className="item-content" data-testid="item-content-sidebar">
      <div className="item-content__header">
        {onBack ? (
          <button type="button" className="item-link-button" onClick={onBack}>
            <CaretLeft size={14} aria-hidden /> Back
          </button>
        ) : (
          <span className="item-content__title">Details</span>
        )}
        <span className="item-content__end">
          {editable && <SaveStatus />}
          <button
            type="button"
            className="item-modal__close"
            aria-label="Expand"
            onClick={() => (onExpand ? onExpand() : setEnlarged(true))}
          >
            <ArrowsOut size={14} aria-hidden />
          </button>
        </span>
      </div>
      <ItemHeading node={node} editable={editable} />
      <div className="item-content__dates">
        <div>Last modified {formatStamp(node.updatedAt)}</div>
        <div>Created {formatStamp(node.createdAt)}</div>
      </div>
      <AreaBar node={node} editable={editable} slug={slug} acceptOnClick={editable} />
      <ItemBody node={node} slug={slug} editable={editable} compact paused={enlarged} />
      {enlarged && <EnlargedItem nodeId={nodeId} slug={slug} onClose={() => setEnlarged(false)} />}
    </aside>
  );
}
