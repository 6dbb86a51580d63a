import { useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import * as Popover from '@radix-ui/react-popover';
import { CaretDown, Check, X } from '@phosphor-icons/react';
import { t, useNodes, usePickerNodes, type IArea, type INode } from '../../../engine';
import { IconBadge } from '../pickers';
import { useModalContainer } from '../../../kit/modal';
import { RichText } from '../rich/RichText';
import { AreaChip } from './AreaChip';

const ROW_HEIGHT = 32;

/**
 * The picker's rows, drawn only where the list is scrolled to: a mind of
 * thousands of items lists them all, and a row for each would take long to
 * draw and to update on every keystroke.
 */
function PickerRows({
  listed,
  chosen,
  onToggle,
}: {
  listed: INode[];
  chosen: Set<string>;
  onToggle: (id: string) => void;
}) {
  const scroller = useRef<HTMLDivElement | null>(null);
  // The virtualiser's functions are not memoisable; the rule does not apply here.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: listed.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    initialRect: { width: 320, height: 260 },
  });
  if (listed.length === 0) return null;
  return (
    <div className="item-picker__list" role="listbox" aria-multiselectable ref={scroller}>
      <div style={{ height: rows.getTotalSize(), position: 'relative' }}>
        {rows.getVirtualItems().map((row) => {
          const node = listed[row.index];
          return (
            <button
              key={node.id}
              type="button"
              role="option"
              aria-selected={chosen.has(node.id)}
              className="item-picker__row"
              style={{
                position: 'absolute',
                top: 0,
                left: 0,
                height: ROW_HEIGHT,
                boxSizing: 'border-box',
                transform: `translateY(${row.start}px)`,
              }}
              onClick={() => onToggle(node.id)}
            >
              <IconBadge
                value={{ icon: node.icon ?? null, color: node.color ?? null, thumbnail: node.thumbnail }}
                size={20}
              />
              <span className="item-picker__name">{node.name}</span>
              {chosen.has(node.id) && <Check size={16} className="item-picker__check" />}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export interface ItemPickerProps {
  selected: string[];
  onChange: (ids: string[]) => void;
  /** The area the new one is connected to: heads the list. */
  connectedArea?: IArea | null;
  invalid?: boolean;
  editable?: boolean;
  /** The search matched nothing and the user asked for a new item with that name. */
  onCreateItem: (name: string) => void;
}

/**
 * The drop-down of items to connect: a search over the mind's items, each
 * toggled by a click. Items not chosen come first; the order is taken again
 * when the item list changes, not on each click, so rows do not jump.
 */
export function ItemPicker({
  selected,
  onChange,
  connectedArea,
  invalid,
  editable = true,
  onCreateItem,
}: ItemPickerProps) {
  const [search, setSearch] = useState('');
  const nodes = useNodes();
  const [pinned, setPinned] = useState(selected);
  const [pinnedFor, setPinnedFor] = useState(nodes);
  if (pinnedFor !== nodes) {
    setPinnedFor(nodes);
    setPinned(selected);
  }
  const listed = usePickerNodes(search, pinned);
  const chosen = new Set(selected);
  const toggle = (id: string) => onChange(chosen.has(id) ? selected.filter((s) => s !== id) : [...selected, id]);
  const typed = search.trim();
  const container = useModalContainer();

  return (
    <Popover.Root onOpenChange={(open) => open && setPinned(selected)}>
      <div className={invalid ? 'item-picker item-picker--invalid' : 'item-picker'}>
        <Popover.Trigger asChild>
          <button type="button" className="item-picker__button" disabled={!editable} data-testid="item-picker">
            {selected.length > 0
              ? t('common.value_items_connected', '{{value}} items connected', { value: selected.length })
              : t('area_dialog.connect_items', 'Connect items')}
            <CaretDown size={14} />
          </button>
        </Popover.Trigger>
        {selected.length > 0 && editable && (
          <button
            type="button"
            className="item-picker__clear"
            aria-label={t('area_dialog.clear_items', 'Clear items')}
            onClick={() => onChange([])}
          >
            <X size={14} />
          </button>
        )}
      </div>
      <Popover.Portal container={container}>
        <Popover.Content className="item-picker__menu" align="start" sideOffset={4} data-testid="item-picker-menu">
          <input
            className="item-picker__search"
            type="search"
            autoFocus
            value={search}
            placeholder={t('area_dialog.search_or_create', 'Search or create items')}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && listed.length === 0 && typed) {
                e.preventDefault();
                onCreateItem(typed);
              }
            }}
          />
          {connectedArea && (
            <div className="item-picker__heading">
              <RichText
                id="area_dialog.notes_from_area"
                defaultText="Notes from <component /> area"
                component={<AreaChip area={connectedArea} size="small" />}
              />
            </div>
          )}
          <PickerRows listed={listed} chosen={chosen} onToggle={toggle} />
          <div role="presentation">
            {listed.length === 0 && typed && (
              <button
                type="button"
                className="item-picker__row item-picker__create"
                onClick={() => onCreateItem(typed)}
              >
                <RichText
                  id="area_dialog.create_new_item"
                  defaultText="Create a new item <strong>{{name}}</strong>"
                  values={{ name: typed }}
                />
              </button>
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
