import { useNavigate } from 'react-router';
import { Books } from '@phosphor-icons/react';
import { colorShade, useNode, useBusy, type INode } from '../../../engine';
import { openLink } from '../../shell/openLink';
import { AreaBar } from './AreaBar';
import { ConnectItemsDialog } from './ConnectItemsDialog';
import { ItemHeading } from './ItemHeading';
import {
  OnboardingOrganizeYourItems,
  ORGANIZE_YOUR_ITEMS_POPUP,
  useOnboardingPending,
} from './OnboardingOrganizeYourItems';
import { ItemEditor } from './plugPoints';
import { ResourcePreview } from './ResourcePreview';
import {
  copyItemLink,
  rejectedPictureReporter,
  useCanModify,
  useNodeBody,
  useOpenItemLink,
  useOpenMention,
  useQueryFlag,
} from './hooks';
import { isOpenableUrl } from './links';
import './item.css';

// Whether an area suggestion of the item waits to be accepted or declined.
function hasPendingSuggestion(node: INode): boolean {
  return (node.areaMappings ?? []).some((m) => m.suggestion && !m.applied && !m.rejected);
}

/** "Saving…" while a change of an item is on its way, else "Saved". */
export function SaveStatus() {
  const busy = useBusy('nodes');
  const saving = busy.state && busy.type === 'update';
  return (
    <span className="item-save-status" data-testid="save-status">
      {saving ? 'Saving...' : 'Saved'}
    </span>
  );
}

/** What the page and the sidebar show of an item below its heading: areas, resource and body. */
export function ItemBody({
  node,
  slug,
  editable,
  compact = false,
  paused = false,
}: {
  node: INode;
  slug: string;
  editable: boolean;
  compact?: boolean;
  paused?: boolean;
}) {
  const { contents, save } = useNodeBody(node.id, paused);
  const busy = useBusy('nodes');
  const openItemLink = useOpenItemLink(slug);
  const openMention = useOpenMention(slug);
  const deleting = busy.state && busy.type === 'delete';
  const url = node.resource?.url;
  const preview = node.resource ? (
    <ResourcePreview node={node} size="large" onOpen={url && isOpenableUrl(url) ? () => openLink(url) : undefined} />
  ) : null;
  const editor =
    contents === null || deleting ? null : (
      <ItemEditor
        key={node.id}
        nodeId={node.id}
        value={contents}
        readOnly={!editable}
        onChange={save}
        quietMs={2000}
        compact={compact}
        onOpenLink={openItemLink}
        onCopyLink={copyItemLink}
        onRejectedPicture={rejectedPictureReporter(compact)}
        onOpenMention={openMention}
      />
    );
  return compact ? (
    <div className="item-content-box">
      {preview}
      {editor}
    </div>
  ) : (
    <>
      {preview}
      <div className="item-page__editor">{editor}</div>
    </>
  );
}

/**
 * The centre of the library with an item open: the breadcrumb and save
 * status, the heading, the area bar, the resource preview and the body.
 * Without permission every part is read-only.
 */
export function ItemPage({ nodeId, slug, rightOpen = true }: { nodeId: string; slug: string; rightOpen?: boolean }) {
  const node = useNode(nodeId);
  const editable = useCanModify();
  const navigate = useNavigate();
  const connect = useQueryFlag('connect', 'node-nodes');
  const organize = useOnboardingPending(ORGANIZE_YOUR_ITEMS_POPUP);
  if (!node) return <div className="item-page item-page--empty" data-testid="item-page" />;
  return (
    <div className="item-page" data-testid="item-page">
      <div className={`item-page__header${rightOpen ? ' item-page__header--sticky' : ''}`}>
        <nav className="item-page__crumbs" aria-label="Breadcrumb">
          <button type="button" onClick={() => navigate(`/${slug}/library`)}>
            <Books size={14} aria-hidden /> Library
          </button>
          <span aria-hidden>/</span>
          <button type="button" onClick={() => navigate(`/${slug}/library/${node.id}`)}>
            {node.name}
          </button>
        </nav>
        {editable && <SaveStatus />}
      </div>
      <div className="item-page__column">
        <ItemHeading node={node} editable={editable} />
        {organize && !hasPendingSuggestion(node) ? (
          <div className="item-page__organize">
            <div className="item-area-bar--onboarding" style={{ outlineColor: colorShade('accent', 'normal') }}>
              <AreaBar node={node} editable={editable} slug={slug} />
            </div>
            <OnboardingOrganizeYourItems closable className="item-onboarding--under" />
          </div>
        ) : (
          <AreaBar node={node} editable={editable} slug={slug} />
        )}
        <ItemBody node={node} slug={slug} editable={editable} />
      </div>
      {connect.isOn && editable && <ConnectItemsDialog node={node} onClose={() => connect.close()} />}
    </div>
  );
}
