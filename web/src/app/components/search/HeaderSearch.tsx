import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { Command, MagnifyingGlass, X } from '@phosphor-icons/react';
import { t, type AutocompleteSuggestion } from '../../../engine';
import { SuggestionPanel } from './SuggestionPanel';
import './search.css';

/** The address of the results page for `text`: the text is one encoded path segment. */
export function searchPath(mindId: string, text: string): string {
  return `/${mindId}/search/${encodeURIComponent(text)}`;
}

/**
 * The search field of the page header: Ctrl+K or Cmd+K focuses it; while it
 * holds text the suggestion panel shows below it. Choosing a suggestion or
 * submitting empties it and opens the hit or the results page.
 */
export function HeaderSearch({ mindId }: { mindId: string }) {
  const [text, setText] = useState('');
  const [forMind, setForMind] = useState(mindId);
  const field = useRef<HTMLInputElement>(null);
  const navigate = useNavigate();

  // Opening another mind empties the field.
  if (forMind !== mindId) {
    setForMind(mindId);
    setText('');
  }

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') {
        event.preventDefault();
        field.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const choose = (s: AutocompleteSuggestion) => {
    setText('');
    field.current?.blur();
    navigate(`/${mindId}/${s.target}`);
  };
  const submit = () => {
    if (!text) return;
    const path = searchPath(mindId, text);
    setText('');
    field.current?.blur();
    navigate(path);
  };

  return (
    <div className="header-search">
      <label className="header-search__field">
        <MagnifyingGlass size={16} aria-hidden />
        <input
          ref={field}
          type="text"
          value={text}
          placeholder={t('common.search', 'Search')}
          aria-label={t('common.search', 'Search')}
          onChange={(event) => setText(event.target.value)}
        />
        {text ? (
          <button
            type="button"
            className="header-search__clear"
            aria-label={t('common.clear', 'Clear')}
            onClick={() => setText('')}
          >
            <X size={14} aria-hidden />
          </button>
        ) : (
          <span className="header-search__hint" aria-hidden>
            <Command size={12} />K
          </span>
        )}
      </label>
      {text !== '' && (
        <SuggestionPanel
          panel="header"
          text={text}
          initialHighlight={-1}
          onChoose={choose}
          onSubmit={submit}
          className="header-search__panel"
        />
      )}
    </div>
  );
}
