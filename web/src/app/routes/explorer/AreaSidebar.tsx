import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import * as Tabs from '@radix-ui/react-tabs';
import * as Tooltip from '@radix-ui/react-tooltip';
import { CaretDown, CaretLeft, Books, Lightning, LinkBreak, Trash, X } from '@phosphor-icons/react';
import {
  colorShade,
  explorerOperations,
  setLastUpdate,
  setShowOnlyExclusiveAreaItems,
  t,
  useAreaContents,
  useBusy,
  useFilters,
  useRelatedAreaCards,
  type Color,
  type IArea,
  type INode,
  type IconType,
} from '../../../engine';
import { Button } from '../../../kit/button';
import { Modal } from '../../../kit/modal';
import { showReport } from '../../../kit/toast';
import { AreaChip, AreaProperties } from '../../components/area-dialog';
import { IconBadge } from '../../components/pickers';
import { RichText } from '../../components/rich/RichText';

const SAVE_DELAY_MS = 500;

export function ItemThumb({ node }: { node: INode }) {
  return (
    <IconBadge value={{ icon: node.icon ?? null, color: node.color ?? null, thumbnail: node.thumbnail }} size={20} />
  );
}

function ExclusiveToggle({ on }: { on: boolean }) {
  const label = on
    ? t('explorer.show_all_items', 'Show all items')
    : t('explorer.show_exclusive_items', 'Show only exclusive items');
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button
          type="button"
          className="exclusive-toggle"
          aria-label={label}
          aria-pressed={on}
          data-testid="exclusive-toggle"
          onClick={() => {
            setShowOnlyExclusiveAreaItems(!on);
            setLastUpdate();
          }}
        >
          <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden>
            {on ? (
              <>
                <circle cx="9" cy="12" r="6" fill="none" stroke="currentColor" strokeWidth="1.5" />
                <circle cx="15" cy="12" r="6" fill="none" stroke="currentColor" strokeWidth="1.5" />
              </>
            ) : (
              <circle cx="12" cy="12" r="7" fill="none" stroke="currentColor" strokeWidth="1.5" />
            )}
          </svg>
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="explorer-tooltip" sideOffset={4}>
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

function RelatedAreas({
  areaId,
  filter,
  onToggle,
  onClear,
}: {
  areaId: string;
  filter: string[];
  onToggle: (id: string) => void;
  onClear: () => void;
}) {
  const [all, setAll] = useState(false);
  const { shown, more } = useRelatedAreaCards(areaId, all);
  return (
    <details className="area-sidebar__section" open data-testid="related-areas">
      <summary>
        <span>{t('explorer.related_areas', 'Related areas')}</span>
        {filter.length > 0 && (
          <button
            type="button"
            className="area-sidebar__clear"
            onClick={(e) => {
              e.preventDefault();
              onClear();
            }}
          >
            {t('explorer.clear_filter', 'Clear filter')}
          </button>
        )}
        <CaretDown size={14} />
      </summary>
      {shown.length === 0 ? (
        <p className="area-sidebar__hint">
          {t('explorer.no_related_areas', 'Areas become related when they have shared items like notes and media.')}
        </p>
      ) : (
        <div className="related-grid">
          {shown.map((a) => {
            const color: Color = a.color ?? 'accent';
            const on = filter.includes(a.id);
            return (
              <button
                key={a.id}
                type="button"
                className="related-card"
                data-area={a.id}
                aria-pressed={on}
                style={{
                  borderColor: colorShade(color, 'normal'),
                  background: on ? colorShade(color, 'light') : '#fff',
                }}
                onClick={() => onToggle(a.id)}
              >
                <span className="related-card__name" style={{ color: colorShade(color, 'dark') }}>
                  {a.name}
                </span>
                <span className="related-card__count">
                  <Books size={14} />
                  {t('explorer.common_items', '{{value}} common items', { value: a.common })}
                </span>
              </button>
            );
          })}
          {more && (
            <button
              type="button"
              className="related-card related-card--more"
              onClick={() => setAll(true)}
              data-testid="related-more"
            >
              <span className="related-card__name">
                + {more.areas} {t('explorer.areas', 'areas')}
              </span>
              <span className="related-card__count">
                +{more.common} {t('explorer.common_items_plain', 'common items')}
              </span>
            </button>
          )}
        </div>
      )}
    </details>
  );
}

function Contents({ area, slug, modify }: { area: IArea; slug: string; modify: boolean }) {
  const navigate = useNavigate();
  const { showOnlyExclusiveAreaItems: exclusive } = useFilters();
  const [filter, setFilter] = useState<string[]>([]);
  const [filterFor, setFilterFor] = useState(area.id);
  if (filterFor !== area.id) {
    setFilterFor(area.id);
    setFilter([]);
  }
  const [search, setSearch] = useState('');
  const contents = useAreaContents(area.id, exclusive ? [] : filter, search);
  const [unlinking, setUnlinking] = useState<INode | null>(null);
  const [removing, setRemoving] = useState(false);
  const busy = useBusy('nodes').state;

  const remove = async () => {
    if (!unlinking) return;
    setRemoving(true);
    const removed = await explorerOperations.removeAreaItem(area.id, unlinking.id, showReport);
    setRemoving(false);
    // A failed removal keeps the confirmation open.
    if (removed) setUnlinking(null);
  };

  return (
    <div className="area-sidebar__contents">
      {!exclusive && (
        <RelatedAreas
          areaId={area.id}
          filter={filter}
          onToggle={(id) => setFilter((f) => (f.includes(id) ? f.filter((x) => x !== id) : [...f, id]))}
          onClear={() => setFilter([])}
        />
      )}
      <div className="area-sidebar__items-head">
        <h3 data-testid="items-title">
          {contents.common
            ? t('explorer.common_items_title', 'Common items')
            : `${area.name}${t('explorer.s_items', "'s items")}`}
        </h3>
        <ExclusiveToggle on={exclusive} />
      </div>
      {contents.empty ? (
        <div className="area-sidebar__empty" data-testid="no-items">
          <strong>{t('explorer.no_items', 'No items')}</strong>
          <p>
            {t(
              'explorer.no_items_text',
              'Items are notes and media to store in the area/node. You may add existing items to this area/node or create new ones.',
            )}
          </p>
        </div>
      ) : (
        <>
          <input
            className="explorer-search"
            type="search"
            placeholder={t('explorer.search_items', 'Search items')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {contents.suggested.length > 0 && (
            <details className="suggestion-box" open data-testid="suggestion-box">
              <summary>
                <Lightning size={14} weight="fill" />
                <span className="gradient-text">{t('explorer.smart_item_suggestions', 'Smart Item Suggestions')}</span>
                <CaretDown size={14} />
              </summary>
              <p className="suggestion-box__hint">
                {t(
                  'explorer.suggestion_hint',
                  "Click on the item to add it, or click the 'x' to remove it from the suggestions.",
                )}
              </p>
              {contents.suggested.map((node) => (
                <div key={node.id} className="suggestion-box__entry" data-node={node.id}>
                  <button
                    type="button"
                    className="suggestion-box__accept"
                    disabled={!modify || busy}
                    onClick={() => void explorerOperations.answerItemSuggestion(area.id, node.id, true, showReport)}
                  >
                    <ItemThumb node={node} />
                    <span>{node.name}</span>
                  </button>
                  {modify && (
                    <button
                      type="button"
                      className="suggestion-box__reject"
                      aria-label={t('explorer.reject_suggestion', 'Remove from suggestions')}
                      disabled={busy}
                      onClick={() => void explorerOperations.answerItemSuggestion(area.id, node.id, false, showReport)}
                    >
                      <X size={12} />
                    </button>
                  )}
                </div>
              ))}
            </details>
          )}
          <ul className="item-rows" data-testid="area-items">
            {contents.items.map((node) => (
              <li key={node.id} className="item-row" data-node={node.id}>
                <button
                  type="button"
                  className="item-row__main"
                  onClick={() => void navigate(`/${slug}/explorer/${area.id}/${node.id}`)}
                >
                  <ItemThumb node={node} />
                  <span className="item-row__name">{node.name}</span>
                  {contents.hinted.has(node.id) && (
                    <span className="item-row__tag">{t('explorer.ai_hints', 'AI Hints')}</span>
                  )}
                </button>
                {modify && (
                  <Tooltip.Root>
                    <Tooltip.Trigger asChild>
                      <button
                        type="button"
                        className="item-row__unlink"
                        aria-label={t('explorer.remove_connection', 'Remove connection')}
                        data-testid="unlink"
                        onClick={() => setUnlinking(node)}
                      >
                        <LinkBreak size={16} />
                      </button>
                    </Tooltip.Trigger>
                    <Tooltip.Portal>
                      <Tooltip.Content className="explorer-tooltip" sideOffset={4}>
                        {t('explorer.remove_connection', 'Remove connection')}
                      </Tooltip.Content>
                    </Tooltip.Portal>
                  </Tooltip.Root>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
      {unlinking && (
        <Modal
          open
          onClose={() => setUnlinking(null)}
          testId="remove-connection"
          width={420}
          title={
            <RichText
              id="explorer.remove_connection_title"
              defaultText="Remove connection <component/>?"
              component={
                <span className="inline-item">
                  <ItemThumb node={unlinking} />
                  {unlinking.name}
                </span>
              }
            />
          }
          footer={
            <>
              <Button variant="secondary" onClick={() => setUnlinking(null)}>
                {t('common.cancel', 'Cancel')}
              </Button>
              <Button onClick={() => void remove()} loading={removing}>
                {t('explorer.remove', 'Remove')}
              </Button>
            </>
          }
        >
          <p>{t('explorer.remove_connection_text', 'You are about to remove this connection')}</p>
        </Modal>
      )}
    </div>
  );
}

function Properties({ area, modify }: { area: IArea; modify: boolean }) {
  const busy = useBusy('areas').state;
  const pending = useRef<{ id: string; changes: Partial<IArea> } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flush = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const next = pending.current;
    pending.current = null;
    if (next) void explorerOperations.saveAreaChanges(next.id, next.changes);
  };
  // Typing pauses: name and description are saved 500 ms after the last key.
  const later = (changes: Partial<IArea>) => {
    if (pending.current && pending.current.id !== area.id) flush();
    pending.current = { id: area.id, changes: { ...pending.current?.changes, ...changes } };
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(flush, SAVE_DELAY_MS);
  };
  // What is still waiting is saved when the panel goes.
  useEffect(() => () => flush(), []);
  return (
    <AreaProperties
      area={area}
      editable={modify}
      busy={busy}
      onNameChange={(name) => later({ name })}
      onDescriptionChange={(description) => later({ description })}
      onColorChange={(color: Color) =>
        void explorerOperations.saveAreaChanges(area.id, { color: color as IArea['color'] })
      }
      onIconChange={(icon: IconType | null) => void explorerOperations.saveAreaChanges(area.id, { icon })}
    />
  );
}

/** The sidebar of one area: its contents, its properties and its deletion. */
export function AreaSidebar({ area, slug, modify }: { area: IArea; slug: string; modify: boolean }) {
  const navigate = useNavigate();
  const [deleting, setDeleting] = useState(false);
  const busy = useBusy('areas').state;
  const remove = async () => {
    const done = await explorerOperations.deleteAreaAndRebuild(area.id);
    setDeleting(false);
    if (done) void navigate(`/${slug}/explorer`);
  };
  return (
    <aside className="explorer-sidebar area-sidebar" data-testid="area-sidebar">
      <button type="button" className="explorer-sidebar__back" onClick={() => void navigate(`/${slug}/explorer`)}>
        <CaretLeft size={16} />
        <span>
          {area.name} {t('explorer.details', 'details')}
        </span>
      </button>
      <Tabs.Root defaultValue="contents" className="area-sidebar__tabs">
        <Tabs.List className="area-sidebar__tab-list">
          <Tabs.Trigger value="contents">{t('explorer.contents', 'Contents')}</Tabs.Trigger>
          <Tabs.Trigger value="properties">{t('explorer.properties', 'Properties')}</Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="contents">
          <Contents area={area} slug={slug} modify={modify} />
        </Tabs.Content>
        <Tabs.Content value="properties">
          <Properties area={area} modify={modify} />
        </Tabs.Content>
      </Tabs.Root>
      {modify && (
        <div className="area-sidebar__delete">
          <Button
            variant="secondary"
            icon={<Trash size={16} />}
            disabled={busy}
            onClick={() => setDeleting(true)}
            data-testid="delete-area"
          >
            {t('explorer.delete_area', 'Delete area')}
          </Button>
        </div>
      )}
      {deleting && (
        <Modal
          open
          onClose={() => setDeleting(false)}
          width={440}
          testId="delete-area-dialog"
          title={
            <RichText
              id="explorer.delete_area_title"
              defaultText="Delete <component/> area?"
              component={<AreaChip area={area} />}
            />
          }
          footer={
            <>
              <Button variant="secondary" onClick={() => setDeleting(false)}>
                {t('common.cancel', 'Cancel')}
              </Button>
              <Button onClick={() => void remove()} loading={busy}>
                {t('explorer.delete', 'Delete')}
              </Button>
            </>
          }
        >
          <p>
            <RichText
              id="explorer.delete_area_text"
              defaultText="You are about to delete the area.<br/> The items inside won't be deleted. Items not assigned to other areas will be moved to <strong>Uncategorized</strong>."
            />
          </p>
        </Modal>
      )}
    </aside>
  );
}
