import { useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { ArrowsOut, CalendarBlank, LinkBreak, PencilSimple } from '@phosphor-icons/react';
import {
  ActiveDetailTab,
  ActiveOverviewDisplay,
  deleteNodeAndRoute,
  dispatch,
  relationOperations,
  useConnectedNodes,
  useKnowledgeBases,
  useNode,
  useRelations,
  useTheme,
  VizNodeType,
  type FractalConfig,
  type FractalVisNode,
  type INode,
  type MessageCallback,
  type VizNodeInput,
} from '../../../engine';
import { FractalMap } from '../maps/FractalMap';
import { Confirm } from './Modal';
import { Thumbnail } from './Thumbnail';
import { showReport } from './reports';
import { useCanModify, useQueryFlag } from './hooks';
import { formatStamp } from './time';

const report: MessageCallback = (r) => showReport(r);

// Whether an area suggestion waits for the item.
function hasAiHints(item: INode): boolean {
  return (item.areaMappings ?? []).some((m) => m.suggestion && !m.applied && !m.rejected);
}

export function vizNodeOf(node: INode): VizNodeInput {
  return {
    id: node.id,
    name: node.name,
    color: (node.color ?? 'accent') as VizNodeInput['color'],
    thumbnail: node.thumbnail ?? undefined,
    type: node.type === 'Resource' ? VizNodeType.Rectangle : VizNodeType.Circle,
    updatedAt: Date.parse(node.updatedAt ?? '') || 0,
  };
}

// The map's sizes for its box (about 270 by 300 pixels): the map lays the
// centre out in the middle of the box and its neighbours on an orbit round
// it, and fits the view only once the first fade-in has ended. With the
// full-screen sizes (an orbit of 260) the neighbours would fade in outside
// the box and come into sight a second later; at these sizes the ring of up
// to five neighbours and the add button is inside it from the first frame
// (larger rings still shrink to fit).
const SIDEBAR_MAP: Partial<FractalConfig> = {
  maxDepthToVisualise: 1,
  RNode0: 30,
  ROrbit0: 96,
  orbitStrokeWidth: 3,
};

/** The item's one ring of neighbours as a node map, 300 pixels high. */
function ConnectionsMap({ node, connected, slug }: { node: INode; connected: INode[]; slug: string }) {
  const navigate = useNavigate();
  const relations = useRelations();
  const { lastUpdate = 0 } = useKnowledgeBases();
  const editable = useCanModify();
  const connect = useQueryFlag('connect', 'node-nodes');
  const data = useMemo(() => {
    const ids = new Set([node.id, ...connected.map((n) => n.id)]);
    return {
      nodes: [node, ...connected].map(vizNodeOf),
      relations: relations
        .filter((r) => ids.has(r.sourceNodeId) && ids.has(r.targetNodeId))
        .map((r) => ({ id: r.id, source: r.sourceNodeId, target: r.targetNodeId })),
      lastUpdate,
      activeVertex: { type: 'node', data: { id: node.id } },
    };
  }, [node, connected, relations, lastUpdate]);
  return (
    <div className="item-details__map" data-testid="connections-map">
      <FractalMap
        // The add button is part of the map from its creation: a change of
        // permission makes a new map.
        key={editable ? 'editable' : 'read-only'}
        containerId={`item-map-${node.id}`}
        data={data}
        editable={editable}
        config={SIDEBAR_MAP}
        onVertexClick={(v: FractalVisNode) => navigate(`/${slug}/library/${v.id}`)}
        onAddBtnClick={() => connect.open()}
      />
      <button
        type="button"
        className="item-details__expand"
        aria-label="Expand"
        onClick={() => dispatch('theme/setActiveOverviewDisplay', ActiveOverviewDisplay.visualisation)}
      >
        <ArrowsOut size={14} aria-hidden />
      </button>
    </div>
  );
}

function ConnectedRow({ item, slug, editable, node }: { item: INode; slug: string; editable: boolean; node: INode }) {
  const navigate = useNavigate();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    setBusy(true);
    const removed = await relationOperations.disconnectNodes(node.id, item.id);
    setBusy(false);
    // A failed removal keeps the question open.
    if (removed) setAsking(false);
  };
  return (
    <div className="item-details__row" data-testid="connected-row">
      <button type="button" className="item-details__row-open" onClick={() => navigate(`/${slug}/library/${item.id}`)}>
        <Thumbnail node={item} size={20} />
        <span className="item-details__row-name">{item.name}</span>
        {hasAiHints(item) && <span className="item-badge">AI Hints</span>}
      </button>
      {editable && (
        <button
          type="button"
          className="item-details__unlink"
          title="Remove connection"
          aria-label="Remove connection"
          onClick={() => setAsking(true)}
        >
          <LinkBreak size={14} aria-hidden />
        </button>
      )}
      {asking && (
        <Confirm
          title={
            <span className="item-modal__title-line">
              Remove connection <Thumbnail node={item} size={16} /> <span>{item.name}</span>?
            </span>
          }
          text="You are about to remove this connection"
          action="Remove"
          busy={busy}
          onConfirm={() => void remove()}
          onClose={() => setAsking(false)}
        />
      )}
    </div>
  );
}

/**
 * The library's right pane beside an open item: its connections (map and
 * list), its properties, and its deletion.
 */
export function ItemDetailsSidebar({ nodeId, slug, areaId }: { nodeId: string; slug: string; areaId?: string }) {
  const node = useNode(nodeId);
  const connected = useConnectedNodes(nodeId);
  const { activeDetailTab } = useTheme();
  const editable = useCanModify();
  const navigate = useNavigate();
  const connect = useQueryFlag('connect', 'node-nodes');
  const [deleting, setDeleting] = useState(false);
  const [busy, setBusy] = useState(false);
  if (!node) return null;
  const tab = activeDetailTab === ActiveDetailTab.properties ? 'properties' : 'connections';
  const remove = async () => {
    setBusy(true);
    const done = await deleteNodeAndRoute(node.id, slug, areaId, report);
    setBusy(false);
    if (!done) return;
    setDeleting(false);
    navigate(done.path, { replace: true });
  };
  return (
    <aside className="item-details" data-testid="item-details">
      <h2 className="item-details__heading">Details</h2>
      <div className="item-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'connections'}
          onClick={() => dispatch('theme/setActiveDetailTab', ActiveDetailTab.connection)}
        >
          Connections
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'properties'}
          onClick={() => dispatch('theme/setActiveDetailTab', ActiveDetailTab.properties)}
        >
          Properties
        </button>
      </div>
      {tab === 'connections' ? (
        <div className="item-details__section">
          <div className="item-details__title-row">
            <h3>Mind Map</h3>
            {editable && (
              <button type="button" className="item-button" onClick={() => connect.open()}>
                Connect items
              </button>
            )}
          </div>
          <ConnectionsMap node={node} connected={connected} slug={slug} />
          <h3>Connected items</h3>
          {connected.length > 0 ? (
            connected.map((item) => (
              <ConnectedRow key={item.id} item={item} node={node} slug={slug} editable={editable} />
            ))
          ) : (
            <div className="item-details__empty" data-testid="no-connections">
              <div className="item-details__illustration" aria-hidden />
              <strong>No connected items yet</strong>
              <p>
                Link related thoughts, notes, or concepts across your Mind. To connect an item just type @ and start
                typing the item&apos;s name or use the button below.
              </p>
              {editable && (
                <button type="button" className="item-button" onClick={() => connect.open()}>
                  Connect items
                </button>
              )}
            </div>
          )}
        </div>
      ) : (
        <div className="item-details__section">
          <table className="item-properties">
            <thead>
              <tr>
                <th>Property</th>
                <th>Value</th>
              </tr>
            </thead>
            <tbody>
              <tr>
                <td>
                  <PencilSimple size={14} aria-hidden /> Last modified
                </td>
                <td>{formatStamp(node.updatedAt)}</td>
              </tr>
              <tr>
                <td>
                  <CalendarBlank size={14} aria-hidden /> Created
                </td>
                <td>{formatStamp(node.createdAt)}</td>
              </tr>
            </tbody>
          </table>
          <div className="item-coming-soon" aria-disabled="true">
            <div className="item-coming-soon__head">Coming Soon</div>
            <div className="item-coming-soon__row">
              Custom Property <kbd>⌘ I</kbd>
            </div>
            <ul>
              {['Text', 'Date', 'Number', 'Yes or No', 'JSON'].map((k) => (
                <li key={k}>{k}</li>
              ))}
            </ul>
          </div>
        </div>
      )}
      {editable && (
        <button
          type="button"
          className="item-button item-button--danger item-details__delete"
          onClick={() => setDeleting(true)}
        >
          Delete item
        </button>
      )}
      {deleting && (
        <Confirm
          title={
            <span className="item-modal__title-line">
              Delete <Thumbnail node={node} size={16} /> <span>{node.name}</span>?
            </span>
          }
          text="You are about to delete this note"
          action="Delete"
          busy={busy}
          onConfirm={() => void remove()}
          onClose={() => setDeleting(false)}
        />
      )}
    </aside>
  );
}
