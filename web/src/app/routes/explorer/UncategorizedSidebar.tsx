import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useNavigate, useSearchParams } from 'react-router';
import * as Popover from '@radix-ui/react-popover';
import { CaretLeft, Check, ListBullets, X } from '@phosphor-icons/react';
import {
  explorerSelectors,
  explorerOperations,
  t,
  useAreas,
  useBusy,
  useChooserAreas,
  useUncategorisedNodes,
  useUncategorisedSearch,
  type IArea,
  type INode,
} from '../../../engine';
import { showReport } from '../../../kit/toast';
import { AreaChip, NewAreaDialog } from '../../components/area-dialog';
import { RichText } from '../../components/rich/RichText';
import { ItemThumb } from './AreaSidebar';

function AreaChooser({
  chosen,
  onChoose,
  onCreate,
}: {
  chosen: IArea | null;
  onChoose: (area: IArea) => void;
  onCreate: (name: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const { areas, canCreate } = useChooserAreas(search);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button type="button" className="action-bar__chooser" data-testid="area-chooser">
          {chosen ? chosen.name : t('explorer.select_area', 'Select area')}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          side="top"
          align="start"
          sideOffset={8}
          className="chooser-menu"
          data-testid="area-chooser-menu"
        >
          <input
            className="explorer-search"
            type="search"
            autoFocus
            placeholder={t('explorer.search_area', 'Search area')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {areas.length > 0 && <div className="chooser-menu__caption">{t('explorer.areas_caption', 'Areas')}</div>}
          <div className="chooser-menu__list">
            {areas.map((a) => (
              <button
                key={a.id}
                type="button"
                className="chooser-menu__area"
                onClick={() => {
                  onChoose(a);
                  setOpen(false);
                }}
              >
                <AreaChip area={a} size="small" />
              </button>
            ))}
            {canCreate && (
              <button
                type="button"
                className="chooser-menu__create"
                onClick={() => {
                  onCreate(search.trim());
                  setSearch('');
                  setOpen(false);
                }}
              >
                {t('explorer.create_area', 'Create area')} <strong>{search.trim()}</strong>
              </button>
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

/**
 * The "Uncategorized" sidebar: the items in no area, chosen one by one or by
 * picking an area on the map, and put into an area from the action bar.
 */
const ROW_HEIGHT = 36;

/**
 * The uncategorised items, drawn only where the sidebar is scrolled to: a
 * mind can hold thousands of them. The rows scroll with the sidebar, so the
 * sidebar is the scrolling element and the list's place in it the margin.
 */
function UncategorisedRows({
  shown,
  selecting,
  chosen,
  modify,
  onOpen,
}: {
  shown: INode[];
  selecting: boolean;
  chosen: Set<string>;
  modify: boolean;
  onOpen: (node: INode) => void;
}) {
  const list = useRef<HTMLUListElement | null>(null);
  const [margin, setMargin] = useState(0);
  // Measured again whenever the list or what stands above it may have moved.
  useLayoutEffect(() => {
    const el = list.current;
    const scroller = el?.closest<HTMLElement>('.explorer-sidebar');
    if (!el || !scroller) return;
    const top = Math.round(el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop);
    if (top !== margin) setMargin(top);
  }, [margin, shown, selecting]);
  // The virtualiser's functions are not memoisable; the rule does not apply here.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: shown.length,
    getScrollElement: () => list.current?.closest<HTMLElement>('.explorer-sidebar') ?? null,
    estimateSize: () => ROW_HEIGHT,
    overscan: 10,
    scrollMargin: margin,
    initialRect: { width: 320, height: 800 },
  });
  return (
    <ul
      ref={list}
      className={selecting ? 'item-rows item-rows--selecting' : 'item-rows'}
      data-testid="uncategorized-items"
      style={{ height: rows.getTotalSize(), position: 'relative' }}
    >
      {rows.getVirtualItems().map((row) => {
        const node = shown[row.index];
        return (
          <li
            key={node.id}
            className="item-row"
            data-node={node.id}
            data-selected={chosen.has(node.id) || undefined}
            style={{
              position: 'absolute',
              top: 0,
              left: 0,
              right: 0,
              height: ROW_HEIGHT,
              transform: `translateY(${row.start - margin}px)`,
            }}
          >
            <button type="button" className="item-row__main" onClick={() => onOpen(node)}>
              {modify && (
                <input
                  type="checkbox"
                  className="item-row__tick"
                  tabIndex={-1}
                  readOnly
                  checked={chosen.has(node.id)}
                />
              )}
              <ItemThumb node={node} />
              <span className="item-row__name">{node.name}</span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function UncategorizedSidebar({ slug, modify }: { slug: string; modify: boolean }) {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const picked = params.get('suggested-area');
  const items = useUncategorisedNodes();
  const areas = useAreas();
  const busy = useBusy('nodes').state;
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [creating, setCreating] = useState<{ name: string; items: string[] } | null>(null);
  const chosen = areas.find((a) => a.id === chosenId && a.applied && !a.rejected) ?? null;

  // Every item sorted: off to the overview with the congratulations.
  useEffect(() => {
    if (items.length === 0) void navigate(`/${slug}/explorer?modal=master-of-your-mind`, { replace: true });
  }, [items.length, navigate, slug]);

  // An area picked on the map chooses it and selects exactly its suggested items.
  const [pickedFor, setPickedFor] = useState<{ picked: string | null; items: unknown; areas: unknown } | null>(null);
  if (modify && (pickedFor?.picked !== picked || pickedFor.items !== items || pickedFor.areas !== areas)) {
    setPickedFor({ picked, items, areas });
    if (!picked) {
      setChosenId(null);
    } else {
      setChosenId(picked);
      setSelected(explorerSelectors.getUncategorisedSuggestedFor(picked));
    }
  }

  const shown = useUncategorisedSearch(search);
  const chosenSet = new Set(selected);
  const anySelected = selected.length > 0;
  const toggle = (id: string) => setSelected((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id]));
  const clear = () => {
    setSelected([]);
    setChosenId(null);
  };
  const confirm = async () => {
    const area = chosen;
    const ids = selected;
    if (area) {
      const count = await explorerOperations.assignAreaToItems(area.id, ids, showReport);
      if (count > 0) {
        showReport({
          type: 'success',
          content: (
            <RichText
              id={count === 1 ? 'explorer.item_added_to_area' : 'explorer.items_added_to_area'}
              defaultText={
                count === 1
                  ? '{{count}} item was added to <strong>{{area}}</strong>'
                  : '{{count}} items were added to <strong>{{area}}</strong>'
              }
              values={{ count, area: area.name }}
            />
          ),
        });
      }
    }
    clear();
  };

  return (
    <aside className="explorer-sidebar uncategorized-sidebar" data-testid="uncategorized-sidebar">
      <button type="button" className="explorer-sidebar__back" onClick={() => void navigate(`/${slug}/explorer`)}>
        <CaretLeft size={16} />
        <span>{t('explorer.insights', 'Insights')}</span>
      </button>
      <div className={anySelected ? 'uncategorized__head uncategorized__head--selecting' : 'uncategorized__head'}>
        <ListBullets size={16} />
        <span>{t('explorer.uncategorized_items', 'Uncategorized items')}</span>
        {modify && (
          <input
            type="checkbox"
            className="uncategorized__all"
            aria-label={t('explorer.select_all', 'Select all')}
            checked={anySelected && selected.length === items.length}
            onChange={() => {
              if (busy) return;
              setSelected(selected.length === items.length ? [] : items.map((n) => n.id));
            }}
          />
        )}
      </div>
      <input
        className="explorer-search"
        type="search"
        placeholder={t('explorer.search_items', 'Search items')}
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        onKeyDown={(e) => e.stopPropagation()}
      />
      <UncategorisedRows
        shown={shown}
        selecting={anySelected}
        chosen={chosenSet}
        modify={modify}
        onOpen={(node) => {
          if (busy) return;
          if (!modify) void navigate(`/${slug}/library/${node.id}`);
          else toggle(node.id);
        }}
      />
      {anySelected && (
        <div className="action-bar" data-testid="action-bar">
          <input type="checkbox" checked readOnly aria-hidden tabIndex={-1} />
          <span className="action-bar__count">{selected.length}</span>
          <span>{t('explorer.to', 'to')}</span>
          <AreaChooser
            chosen={chosen}
            onChoose={(a) => setChosenId(a.id)}
            onCreate={(name) => {
              setCreating({ name, items: selected });
              setSelected([]);
              setSearch('');
            }}
          />
          <button
            type="button"
            className="action-bar__confirm"
            aria-label={t('explorer.confirm', 'Confirm')}
            onClick={() => void confirm()}
            data-testid="action-confirm"
          >
            <Check size={16} />
          </button>
          <button
            type="button"
            className="action-bar__cancel"
            aria-label={t('common.cancel', 'Cancel')}
            onClick={() => setSelected([])}
          >
            <X size={16} />
          </button>
        </div>
      )}
      {creating && (
        <NewAreaDialog
          open
          offerMore={false}
          initialName={creating.name}
          initialItems={creating.items}
          onClose={() => setCreating(null)}
        />
      )}
    </aside>
  );
}
