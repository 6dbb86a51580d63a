import { useEffect, useMemo, useRef, useState } from 'react';
import { Check, Plus, X } from '@phosphor-icons/react';
import { saveNodeConnections, setLastUpdate, useConnectDialogItems, useNodes, type INode } from '../../../engine';
import { Spinner } from '../../../kit/spinner';
import { Modal } from './Modal';
import { NewItemForm } from './NewItemDialog';
import { Thumbnail } from './Thumbnail';

/**
 * Connects the item with others: every other item listed (connected ones
 * last, selected at first), a search that offers to create a missing item,
 * and a save that makes and removes relations as the selection changed.
 */
export function ConnectItemsDialog({ node, onClose }: { node: INode; onClose: () => void }) {
  const [search, setSearch] = useState('');
  const { items } = useConnectDialogItems(node.id, search);
  const { connected } = useConnectDialogItems(node.id, '');
  const [selected, setSelected] = useState<Set<string>>(() => new Set(connected));
  const [creating, setCreating] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const all = useNodes();
  const byId = useMemo(() => new Map(all.map((n) => [n.id, n])), [all]);
  // Items that join the mind while the dialog is open are selected.
  const known = useRef<Set<string> | null>(null);
  useEffect(() => {
    if (!known.current) {
      known.current = new Set(all.map((n) => n.id));
      return;
    }
    const fresh = all.filter((n) => !known.current!.has(n.id) && n.id !== node.id).map((n) => n.id);
    for (const n of all) known.current.add(n.id);
    if (fresh.length > 0) setSelected((s) => new Set([...s, ...fresh]));
  }, [all, node.id]);

  const toggle = (id: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const save = async () => {
    setSaving(true);
    const changes = await saveNodeConnections(node.id, [...selected]);
    setSaving(false);
    if (changes) {
      setLastUpdate();
      onClose();
    }
  };
  const noMatch = search.trim().length > 0 && items.length === 0;
  return (
    <Modal
      testId="connect-dialog"
      onClose={onClose}
      className="item-modal--connect"
      title={
        <span className="item-modal__title-line">
          Connect items to <Thumbnail node={node} size={16} /> <span>{node.name}</span>
        </span>
      }
    >
      <input
        className="item-search"
        placeholder="Search or create items"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter' || !noMatch) return;
          // The key is spent here: the nested form that takes the focus
          // must not receive it too.
          e.preventDefault();
          setCreating(search.trim());
        }}
      />
      <div className="item-connect__list" role="listbox" aria-multiselectable="true">
        {items.map((id) => {
          const item = byId.get(id);
          if (!item) return null;
          const on = selected.has(id);
          return (
            <button
              type="button"
              role="option"
              aria-selected={on}
              key={id}
              className={`item-connect__row${on ? ' item-connect__row--on' : ''}`}
              onClick={() => toggle(id)}
              data-testid="connect-row"
            >
              <Thumbnail node={item} size={16} />
              <span className="item-connect__name">{item.name}</span>
              {on && <Check size={14} aria-label="selected" />}
            </button>
          );
        })}
        {noMatch && (
          <button type="button" className="item-connect__row" onClick={() => setCreating(search.trim())}>
            <Plus size={14} aria-hidden /> Create a new item <b>{search.trim()}</b>
          </button>
        )}
      </div>
      <div className="item-modal__buttons item-modal__buttons--spread">
        {selected.size > 0 ? (
          <span className="item-chip" data-testid="connect-count">
            {selected.size} item connected
            <button type="button" aria-label="Clear" onClick={() => setSelected(new Set())}>
              <X size={10} aria-hidden />
            </button>
          </span>
        ) : (
          <span />
        )}
        <button
          type="button"
          className="item-button item-button--primary"
          disabled={saving}
          onClick={() => void save()}
        >
          {saving ? <Spinner size={14} /> : 'Save'}
        </button>
      </div>
      {creating !== null && (
        <Modal title="New item" onClose={() => setCreating(null)} testId="nested-new-item">
          <NewItemForm startName={creating} startAreas={[]} navigateAfter={false} onDone={() => setCreating(null)} />
        </Modal>
      )}
    </Modal>
  );
}
