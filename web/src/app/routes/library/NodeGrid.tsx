import { memo, useRef } from 'react';
import { Plus } from '@phosphor-icons/react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { t, useLibraryNode, type INode } from '../../../engine';
import { NodeCard } from './NodeCard';
import { useWindowWidth } from './useWindowWidth';

const CARD_GAP = 16;
const ESTIMATED_ROW = 236;

export interface NodeGridProps {
  ids: string[];
  canModify: boolean;
  /** Adds the dashed "Create your first item" card at the end. */
  withCreateCard: boolean;
  onOpen: (node: INode) => void;
  onRemove: (node: INode) => void;
  onCreate: () => void;
}

const CardOf = memo(function CardOf({
  id,
  canModify,
  onOpen,
  onRemove,
}: {
  id: string;
  canModify: boolean;
  onOpen: (node: INode) => void;
  onRemove: (node: INode) => void;
}) {
  const node = useLibraryNode(id);
  return node ? <NodeCard node={node} canModify={canModify} onOpen={onOpen} onRemove={onRemove} /> : null;
});

/**
 * Every item as a card, in one, two (768 px and wider) or three (1024 px and
 * wider) columns, in one scrolling list. Only the rows on screen are drawn.
 */
export function NodeGrid({ ids, canModify, withCreateCard, onOpen, onRemove, onCreate }: NodeGridProps) {
  const width = useWindowWidth();
  const columns = width >= 1024 ? 3 : width >= 768 ? 2 : 1;
  const count = ids.length + (withCreateCard ? 1 : 0);
  const scroller = useRef<HTMLDivElement>(null);
  // The virtualizer's functions are read while drawing, never memoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: Math.ceil(count / columns),
    getScrollElement: () => scroller.current,
    estimateSize: () => ESTIMATED_ROW,
    overscan: 3,
    gap: CARD_GAP,
  });

  return (
    <div className="node-grid" ref={scroller} data-testid="node-grid">
      <div style={{ height: rows.getTotalSize(), position: 'relative' }}>
        {rows.getVirtualItems().map((row) => {
          const cells = [];
          for (let c = 0; c < columns; c += 1) {
            const i = row.index * columns + c;
            if (i < ids.length) {
              cells.push(<CardOf key={ids[i]} id={ids[i]} canModify={canModify} onOpen={onOpen} onRemove={onRemove} />);
            } else if (i === ids.length && withCreateCard) {
              cells.push(
                <button type="button" key="create" className="node-card node-card--create" onClick={onCreate}>
                  <Plus size={20} />
                  <span>{t('library.create_first_item', 'Create your first item')}</span>
                </button>,
              );
            }
          }
          return (
            <div
              key={row.key}
              data-index={row.index}
              ref={rows.measureElement}
              className="node-grid__row"
              style={{
                transform: `translateY(${row.start}px)`,
                gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
              }}
            >
              {cells}
            </div>
          );
        })}
      </div>
    </div>
  );
}
