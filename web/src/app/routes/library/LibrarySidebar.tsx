import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { useVirtualizer } from '@tanstack/react-virtual';
import {
  CaretDown,
  CaretRight,
  File,
  FileText,
  Image,
  LinkSimple,
  MagnifyingGlass,
  MusicNotes,
  VideoCamera,
  X,
} from '@phosphor-icons/react';
import {
  clearLibraryAreaFilter,
  colorShade,
  commitLibrarySearch,
  t,
  toggleLibraryAreaFilter,
  toggleLibraryKind,
  useFilteredNodeIds,
  useLibraryNode,
  useFilters,
  useNodesWithAIHints,
  useLibrarySidebarAreas,
  useUniqueNodeTypes,
  type NodeTypeFilter,
} from '../../../engine';
import { ModalType, SearchParamsType } from '../../router/queryKeys';
import { NodeThumbnail } from './NodeThumbnail';

const SEARCH_DELAY_MS = 500;
const ROW_HEIGHT = 32;

const KINDS: Record<NodeTypeFilter, { label: string; icon: ReactNode }> = {
  notes: { label: 'Notes', icon: <FileText size={16} /> },
  images: { label: 'Images', icon: <Image size={16} /> },
  videos: { label: 'Videos', icon: <VideoCamera size={16} /> },
  audio: { label: 'Audio', icon: <MusicNotes size={16} /> },
  links: { label: 'Links', icon: <LinkSimple size={16} /> },
  files: { label: 'Files', icon: <File size={16} /> },
};

const isMac = () => /Mac|iPhone|iPad/.test(globalThis.navigator?.platform ?? '');

/** Opens a creation dialog through its query key, replacing the history entry. */
function useOpenNew() {
  const [, setParams] = useSearchParams();
  return (type: string) =>
    setParams(
      (params) => {
        params.set(SearchParamsType.New, type);
        return params;
      },
      { replace: true },
    );
}

function SearchField() {
  const { search } = useFilters();
  const [text, setText] = useState(search);
  const input = useRef<HTMLInputElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // Cmd+F or Ctrl+F focuses the field instead of the browser's find.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === 'f') {
        event.preventDefault();
        input.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const change = (next: string) => {
    setText(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (next === '') {
      void commitLibrarySearch('');
      return;
    }
    timer.current = setTimeout(() => {
      timer.current = null;
      void commitLibrarySearch(next);
    }, SEARCH_DELAY_MS);
  };

  return (
    <label className="library-search">
      <MagnifyingGlass size={16} className="library-search__icon" />
      <input
        ref={input}
        className="library-search__input"
        value={text}
        placeholder={t('library.search_placeholder', 'Search items, areas')}
        onChange={(e) => change(e.target.value)}
        data-testid="library-search"
      />
      {text === '' ? (
        <kbd className="library-search__hint">{isMac() ? '⌘F' : 'Ctrl+F'}</kbd>
      ) : (
        <button
          type="button"
          className="library-icon-button"
          aria-label={t('library.clear_search', 'Clear search')}
          onClick={() => change('')}
        >
          <X size={14} />
        </button>
      )}
    </label>
  );
}

function AreasSection({ canModify }: { canModify: boolean }) {
  const [open, setOpen] = useState(true);
  const areas = useLibrarySidebarAreas();
  const { areaIds, search } = useFilters();
  const openNew = useOpenNew();
  const chosen = new Set(areaIds);
  return (
    <section className="library-sidebar__section">
      <div className="library-sidebar__heading">
        <button type="button" className="library-sidebar__toggle" onClick={() => setOpen(!open)} aria-expanded={open}>
          {open ? <CaretDown size={12} /> : <CaretRight size={12} />}
          <span>{t('library.areas', 'Areas')}</span>
        </button>
        {areaIds.length > 0 && (
          <button type="button" className="library-link" onClick={() => void clearLibraryAreaFilter()}>
            {t('library.clear_filter', 'Clear filter')}
          </button>
        )}
      </div>
      {open &&
        (areas.length > 0 ? (
          <div className="library-sidebar__areas" data-testid="library-areas">
            {areas.map((area) => (
              <button
                type="button"
                key={area.id}
                className={chosen.has(area.id) ? 'library-area library-area--chosen' : 'library-area'}
                style={{
                  background: colorShade(area.color, chosen.has(area.id) ? 'normal' : 'light'),
                  color: colorShade(area.color, chosen.has(area.id) ? 'light' : 'darker'),
                }}
                aria-pressed={chosen.has(area.id)}
                onClick={() => void toggleLibraryAreaFilter(area.id)}
              >
                {area.name}
              </button>
            ))}
          </div>
        ) : (
          <div className="library-sidebar__empty">
            <strong>
              {search ? t('library.no_areas_found', 'No areas found') : t('library.no_areas_yet', 'No areas yet')}
            </strong>
            <p>
              {t(
                'library.no_areas_text',
                'In Corvexa, we organize information by areas. You can create your own or accept smart area suggestions.',
              )}
            </p>
            {canModify && (
              <button type="button" className="library-link" onClick={() => openNew(ModalType.Area)}>
                {t('library.create_area', 'Create area')}
              </button>
            )}
          </div>
        ))}
    </section>
  );
}

function KindTabs() {
  const kinds = useUniqueNodeTypes();
  const { nodeTypes } = useFilters();
  if (kinds.length === 0) return null;
  return (
    <div className="library-kinds" role="toolbar" data-testid="library-kinds">
      {kinds.map((kind) => {
        const active = nodeTypes.includes(kind);
        const label = t(`library.kind_${kind}`, KINDS[kind].label);
        return (
          <button
            type="button"
            key={kind}
            className={active ? 'library-kind library-kind--active' : 'library-kind'}
            title={label}
            aria-label={label}
            aria-pressed={active}
            onClick={() => void toggleLibraryKind(kind)}
          >
            {KINDS[kind].icon}
          </button>
        );
      })}
    </div>
  );
}

const ItemRow = memo(function ItemRow({
  id,
  top,
  open,
  hinted,
  onOpen,
}: {
  id: string;
  top: number;
  open: boolean;
  hinted: boolean;
  onOpen: (id: string) => void;
}) {
  const node = useLibraryNode(id);
  if (!node) return null;
  return (
    <button
      type="button"
      className={open ? 'library-row library-row--open' : 'library-row'}
      style={{ transform: `translateY(${top}px)`, height: ROW_HEIGHT }}
      data-node-id={id}
      onClick={() => onOpen(id)}
    >
      <NodeThumbnail node={node} />
      <span className="library-row__name">{node.name}</span>
      {hinted && <span className="library-row__hint">{t('library.ai_hints', 'AI Hints')}</span>}
    </button>
  );
});

function ItemRows({ slug, openId, canModify }: { slug: string; openId?: string; canModify: boolean }) {
  const ids = useFilteredNodeIds();
  const hints = useNodesWithAIHints();
  const { search, areaIds } = useFilters();
  const navigate = useNavigate();
  const openNew = useOpenNew();
  const scroller = useRef<HTMLDivElement>(null);
  // The virtualizer's functions are read while drawing, never memoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: ids.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 10,
  });

  // One function for every row, so that opening another item redraws only
  // the two rows whose highlight changes (the rows are memoised; a new
  // function each time would redraw them all).
  const target = useRef({ navigate, slug });
  useLayoutEffect(() => {
    target.current = { navigate, slug };
  });
  const openItem = useCallback((id: string) => {
    const { navigate: go, slug: mind } = target.current;
    void go(`/${mind}/library/${id}`);
  }, []);
  if (ids.length === 0) {
    const filtered = search !== '' || areaIds.length > 0;
    return (
      <div className="library-sidebar__empty">
        <strong>
          {filtered ? t('library.no_items_found', 'No items found') : t('library.no_items_yet', 'No items yet')}
        </strong>
        <p>
          {filtered
            ? t('library.no_results', 'No results match your current filters.')
            : t('library.create_first_note', 'Create your first note')}
        </p>
        {canModify && (
          <button type="button" className="library-link" onClick={() => openNew(ModalType.Item)}>
            {t('library.create_item', 'Create item')}
          </button>
        )}
      </div>
    );
  }
  return (
    <div className="library-sidebar__rows" ref={scroller} data-testid="library-rows">
      <div style={{ height: rows.getTotalSize(), position: 'relative' }}>
        {rows.getVirtualItems().map((row) => (
          <ItemRow
            key={ids[row.index]}
            id={ids[row.index]}
            top={row.start}
            open={ids[row.index] === openId}
            hinted={hints.has(ids[row.index])}
            onOpen={openItem}
          />
        ))}
      </div>
    </div>
  );
}

/** The library's left pane: search, the area filter, the kind tabs and the filtered items. */
export function LibrarySidebar({ slug, openId, canModify }: { slug: string; openId?: string; canModify: boolean }) {
  return (
    <div className="library-sidebar" data-screen="library-sidebar">
      <SearchField />
      <AreasSection canModify={canModify} />
      <section className="library-sidebar__section library-sidebar__section--items">
        <div className="library-sidebar__heading">
          <span>{t('library.items', 'Items')}</span>
        </div>
        <KindTabs />
        <ItemRows slug={slug} openId={openId} canModify={canModify} />
      </section>
    </div>
  );
}
