import { memo, useMemo, useRef, useState } from 'react';
import { Check, DotsThree, Minus, Trash, X } from '@phosphor-icons/react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { formatRelativeTime, nodeOperations, t, useLibraryNode, type INode } from '../../../engine';
import { Menu, MenuItem } from '../../../kit/menu';
import { showReport } from '../../../kit/toast';
import { AreaTags } from './AreaTags';
import { ConfirmDialog } from './ConfirmDialog';
import { NodeThumbnail } from './NodeThumbnail';
import { headerState, keepRows, toggleAll, toggleOne } from './selection';

const ROW_HEIGHT = 48;

export interface NodeTableProps {
  ids: string[];
  canModify: boolean;
  onOpen: (node: INode) => void;
  onRemove: (node: INode) => void;
}

function Checkbox({ state, label, onToggle }: { state: 'all' | 'some' | 'none'; label: string; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={state === 'all' ? true : state === 'some' ? 'mixed' : false}
      aria-label={label}
      className={state === 'none' ? 'node-table__check' : 'node-table__check node-table__check--on'}
      onClick={(e) => {
        e.stopPropagation();
        onToggle();
      }}
    >
      {state === 'all' && <Check size={12} weight="bold" />}
      {state === 'some' && <Minus size={12} weight="bold" />}
    </button>
  );
}

interface RowProps {
  id: string;
  top: number;
  selected: boolean;
  canModify: boolean;
  onOpen: (node: INode) => void;
  onRemove: (node: INode) => void;
  onToggle: (id: string) => void;
}

const Row = memo(function Row({ id, top, selected: isSelected, canModify, onOpen, onRemove, onToggle }: RowProps) {
  const node = useLibraryNode(id);
  if (!node) return null;
  return (
    <div
      role="row"
      className={isSelected ? 'node-table__row node-table__row--selected' : 'node-table__row'}
      style={{ transform: `translateY(${top}px)`, height: ROW_HEIGHT }}
      data-node-id={node.id}
      onClick={() => onOpen(node)}
    >
      <span className="node-table__cell node-table__cell--name" role="cell">
        {canModify && (
          <Checkbox
            state={isSelected ? 'all' : 'none'}
            label={t('library.select_item', 'Select {{name}}', { name: node.name })}
            onToggle={() => onToggle(node.id)}
          />
        )}
        <NodeThumbnail node={node} />
        <span className="node-table__name">{node.name}</span>
      </span>
      <span className="node-table__cell node-table__cell--areas" role="cell">
        <AreaTags nodeId={node.id} canModify={canModify} />
      </span>
      <span className="node-table__cell node-table__cell--date" role="cell">
        {formatRelativeTime(node.createdAt)}
      </span>
      <span className="node-table__cell node-table__cell--date" role="cell">
        {formatRelativeTime(node.updatedAt)}
      </span>
      {canModify && (
        <span className="node-table__cell node-table__cell--menu" role="cell" onClick={(e) => e.stopPropagation()}>
          <Menu
            width={140}
            trigger={
              <button type="button" className="library-icon-button" aria-label={t('library.item_menu', 'Item menu')}>
                <DotsThree size={18} weight="bold" />
              </button>
            }
          >
            <MenuItem icon={<Trash size={14} />} onSelect={() => onRemove(node)}>
              {t('library.remove_lower', 'remove')}
            </MenuItem>
          </Menu>
        </span>
      )}
    </div>
  );
});

/**
 * Every item as a row of one scrolling table: name, areas, creation and
 * update times; with the modify right, a selection with bulk deletion and a
 * menu per row. Only the rows on screen are drawn.
 */
export function NodeTable({ ids, canModify, onOpen, onRemove }: NodeTableProps) {
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const rowsOf = useMemo(() => ids.map((id) => ({ id })), [ids]);
  const selected = useMemo(() => keepRows(picked, rowsOf), [picked, rowsOf]);
  const toggle = (id: string) => setPicked((now) => toggleOne(keepRows(now, rowsOf), id));
  const scroller = useRef<HTMLDivElement>(null);
  // The virtualizer's functions are read while drawing, never memoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: ids.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
  });
  const header = headerState(selected, rowsOf);
  const selecting = selected.size > 0;

  const deleteSelected = async () => {
    setDeleting(true);
    const done = await nodeOperations.deleteNodes([...selected], showReport);
    setDeleting(false);
    setConfirming(false);
    if (done) setPicked(new Set());
  };

  const className = ['node-table', canModify ? 'node-table--editable' : '', selecting ? 'node-table--selecting' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <div className={className} role="table" data-testid="node-table">
      <div className="node-table__head" role="row">
        <span className="node-table__cell node-table__cell--name" role="columnheader">
          {canModify && (
            <Checkbox
              state={header}
              label={t('library.select_all', 'Select all')}
              onToggle={() => setPicked(toggleAll(selected, rowsOf))}
            />
          )}
          {t('library.name', 'Name')}
        </span>
        <span className="node-table__cell node-table__cell--areas" role="columnheader">
          {t('library.areas', 'Areas')}
        </span>
        <span className="node-table__cell node-table__cell--date" role="columnheader">
          {t('library.created', 'Created')}
        </span>
        <span className="node-table__cell node-table__cell--date" role="columnheader">
          {t('library.updated', 'Updated')}
        </span>
        {canModify && <span className="node-table__cell node-table__cell--menu" role="columnheader" />}
      </div>
      <div className="node-table__body" ref={scroller}>
        <div style={{ height: rows.getTotalSize(), position: 'relative' }}>
          {rows.getVirtualItems().map((row) => {
            const id = ids[row.index];
            return (
              <Row
                key={id}
                id={id}
                top={row.start}
                selected={selected.has(id)}
                canModify={canModify}
                onOpen={onOpen}
                onRemove={onRemove}
                onToggle={toggle}
              />
            );
          })}
        </div>
      </div>
      {selecting && (
        <div className="node-table__bar" data-testid="selection-bar">
          <span>
            {selected.size} {t('library.selected', 'selected')}
          </span>
          <button
            type="button"
            className="library-icon-button"
            aria-label={t('library.clear_selection', 'Clear selection')}
            onClick={() => setPicked(new Set())}
          >
            <X size={14} />
          </button>
          <button type="button" className="node-table__delete" onClick={() => setConfirming(true)}>
            <Trash size={14} />
            {t('library.delete', 'Delete')}
          </button>
        </div>
      )}
      <ConfirmDialog
        open={confirming}
        busy={deleting}
        title={`${t('library.delete', 'Delete')} ${selected.size} ${t('library.items_question', 'items?')}`}
        text={`${t('library.you_area_going_to_delete', 'You area going to delete')} ${selected.size} ${t('library.items_lower', 'items')}`}
        onConfirm={() => void deleteSelected()}
        onClose={() => setConfirming(false)}
      />
    </div>
  );
}
