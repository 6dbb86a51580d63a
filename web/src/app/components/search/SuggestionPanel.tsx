import { useEffect, useState } from 'react';
import { MagnifyingGlass, Plus } from '@phosphor-icons/react';
import { colors, t, useAutocomplete, type AutocompleteSuggestion, type Color } from '../../../engine';
import { Spinner } from '../../../kit/spinner';
import { HitBadge } from './HitBadge';
import './search.css';

export interface SuggestionPanelProps {
  /** The panel's engine session ("header", "mention:<editor id>"). */
  panel: string;
  text: string;
  allowCreate?: boolean;
  onChoose: (suggestion: AutocompleteSuggestion) => void;
  /** Creating an item named by the text: a Note with a random colour. */
  onCreate?: (item: { name: string; type: 'Note'; color: Color }) => void;
  onSubmit?: () => void;
  /** The row highlighted at first; -1 for none. */
  initialHighlight?: number;
  className?: string;
}

/** The next highlight for a key, over the suggestions and the create row's place after them. */
export function moveHighlight(current: number, count: number, key: 'ArrowDown' | 'ArrowUp'): number {
  const last = count; // the create row's position, one past the last suggestion
  if (key === 'ArrowDown') return current >= last ? 0 : current + 1;
  return current <= 0 ? last : current - 1;
}

/**
 * The suggestions for `text`, one row each (badge and name), with a spinner
 * while a request runs, the empty state, and the create row or the "View all
 * results" button. While shown it listens to the window's keys: Down and Up
 * move the highlight, Tab and Enter act on it, Escape empties the results.
 */
export function SuggestionPanel({
  panel,
  text,
  allowCreate = false,
  onChoose,
  onCreate,
  onSubmit,
  initialHighlight = 0,
  className,
}: SuggestionPanelProps) {
  const { results, loading, onClear } = useAutocomplete(panel, text);
  const [highlight, setHighlight] = useState(initialHighlight);
  const [shownFor, setShownFor] = useState(results);
  const canCreate = allowCreate && !!onCreate;

  // New suggestions start from the first highlight again.
  if (shownFor !== results) {
    setShownFor(results);
    setHighlight(initialHighlight);
  }

  const create = () => {
    const palette = colors();
    onCreate?.({ name: text, type: 'Note', color: palette[Math.floor(Math.random() * palette.length)] });
  };

  useEffect(() => {
    const act = () => {
      if (highlight === results.length && canCreate) create();
      else if (results[highlight]) onChoose(results[highlight]);
      else onSubmit?.();
    };
    const onKey = (event: KeyboardEvent) => {
      switch (event.key) {
        case 'ArrowDown':
        case 'ArrowUp':
          event.preventDefault();
          setHighlight((h) => moveHighlight(h, results.length, event.key as 'ArrowDown' | 'ArrowUp'));
          break;
        case 'Tab':
        case 'Enter':
          event.preventDefault();
          act();
          break;
        case 'Escape':
          event.preventDefault();
          onClear();
          break;
        default:
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  return (
    <div
      className={`suggestion-panel ${className ?? ''}`}
      role="listbox"
      aria-label={t('common.suggestions', 'Suggestions')}
    >
      {results.map((s, index) => (
        <button
          type="button"
          role="option"
          aria-selected={index === highlight}
          key={`${s.entityType}-${s.entityId}`}
          className={`suggestion-panel__row${index === highlight ? ' suggestion-panel__row--active' : ''}`}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(s)}
        >
          <HitBadge badge={s.badge} size={16} />
          <span className="suggestion-panel__name">{s.shownName}</span>
        </button>
      ))}
      {loading && (
        <div className="suggestion-panel__status">
          <Spinner size={16} />
        </div>
      )}
      {!loading && results.length === 0 && (
        <div className="suggestion-panel__empty">
          <MagnifyingGlass size={40} weight="thin" aria-hidden />
          <span>
            {t('common.no_results_for_searchstring', 'No results for "{{searchstring}}"', { searchstring: text })}
          </span>
        </div>
      )}
      {canCreate && text.trim() !== '' && (
        <>
          <hr className="suggestion-panel__divider" />
          <button
            type="button"
            role="option"
            aria-selected={highlight === results.length}
            className={`suggestion-panel__row${highlight === results.length ? ' suggestion-panel__row--active' : ''}`}
            onMouseDown={(event) => event.preventDefault()}
            onClick={create}
          >
            <Plus size={16} aria-hidden />
            <span className="suggestion-panel__name">
              {t('common.create_new_item', 'Create a new item')} &ldquo;{text}&rdquo;
            </span>
          </button>
        </>
      )}
      {onSubmit && !onCreate && (
        <>
          <hr className="suggestion-panel__divider" />
          <div className="suggestion-panel__submit">
            <button
              type="button"
              className="suggestion-panel__view-all"
              onMouseDown={(event) => event.preventDefault()}
              onClick={onSubmit}
            >
              <MagnifyingGlass size={14} aria-hidden /> {t('common.view_all_results', 'View all results')}
            </button>
            <span className="suggestion-panel__hint">{t('common.or_press_enter', 'Or press enter')}</span>
          </div>
        </>
      )}
    </div>
  );
}
