// The note editor test page (/:slug/__note/:nodeId): the content editor
// mounted on a real item of the open mind, read with its body, until the
// item page hosts it. `?viewer=1` shows it as a viewer sees it. Not linked
// from any screen.
import { useEffect, useState } from 'react';
import { useParams, useSearchParams } from 'react-router';
import { nodeOperations, useNodes, useAreas, type INode } from '../../../engine';
import { ContentEditor } from '../../components/content-editor/ContentEditor';
import { ContentSaveStatus } from '../../components/content-editor/ContentSaveStatus';

export default function NoteEditorTestPage() {
  const { nodeId = '' } = useParams();
  const [params] = useSearchParams();
  const viewer = params.get('viewer') === '1';
  const [node, setNode] = useState<INode | null>(null);
  const [failed, setFailed] = useState(false);
  const [saves, setSaves] = useState(0);
  const nodes = useNodes();
  const areas = useAreas();
  useEffect(() => {
    let live = true;
    void nodeOperations.getNode(nodeId).then((n) => {
      if (!live) return;
      if (n) setNode(n);
      else setFailed(true);
    });
    return () => {
      live = false;
    };
  }, [nodeId]);
  if (failed) return <p style={{ padding: 32 }}>This item could not be read.</p>;
  if (!node) return <p style={{ padding: 32 }}>Loading…</p>;
  return (
    <div style={{ maxWidth: 760, margin: '0 auto', padding: '32px 24px', boxSizing: 'border-box' }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12 }}>
        <h1 style={{ font: '600 26px Inter, system-ui, sans-serif', margin: '0 0 12px', overflowWrap: 'anywhere' }}>
          {node.name}
        </h1>
        <ContentSaveStatus />
      </div>
      <ContentEditor
        node={node}
        canModify={!viewer}
        debounceMs={2000}
        onSaved={() => setSaves((s) => s + 1)}
        getItemData={(kind, id) =>
          (kind === 'Area' ? areas.find((a) => a.id === id) : nodes.find((n) => n.id === id)) ?? null
        }
      />
      <output data-testid="save-count" hidden>
        {saves}
      </output>
    </div>
  );
}
