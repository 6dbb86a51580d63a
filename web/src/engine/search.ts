// Typed wrappers of the engine's search operations: the results page's
// search, the suggestion panels' autocomplete (one engine session per panel,
// with its quiet period and stale answers dropped) and the hit lookup.
// Every rule lives in the engine; these only carry its answers to React.
import { useCallback, useEffect, useState } from 'react';
import { operation, useBusy, type MessageCallback } from './core';

export type SearchEntityType = 'NODE' | 'RESOURCE_CONTENT' | 'AREA';

/** How a hit is drawn: colour name ("accent" when none), icon name, picture address. */
export interface HitBadge {
  color: string;
  icon: string;
  thumbnail: string;
}

export interface SearchResult {
  entityId: string;
  type: SearchEntityType;
  entityType: string;
  name: string;
  description?: string;
  highlight?: string;
  matchedContent?: string;
  contentSource?: string;
  score?: number;
  knowledgeBaseId?: string;
  [k: string]: unknown;
}

/** A hit of the results page whose record the client holds, ready to draw. */
export interface SearchRow {
  entityId: string;
  entityType: string;
  isArea: boolean;
  name: string;
  badge: HitBadge;
  /** The hit's text as plain text (render as text), cut into marked runs. */
  text: string;
  segments: { text: string; marked: boolean }[];
  createdAt: string;
  updatedAt: string;
  createdDistance: string | null;
  updatedDistance: string | null;
  /** Where choosing it leads, below the mind's address: "library/<id>", "explorer/<id>". */
  target: string;
}

export interface SearchResponse {
  results: SearchResult[];
  pagination: { total: number; page: number; pageSize: number; totalPages: number };
  executionTime: number;
  rows: SearchRow[];
  /** The page control's entries; 0 stands for "...". Empty with fewer than two pages. */
  pages: number[];
  showing: { start: number; end: number; total: number };
}

/** A suggestion whose record the client holds. */
export interface AutocompleteSuggestion {
  entityId: string;
  type: SearchEntityType;
  entityType: string;
  name: string;
  record: Record<string, unknown>;
  badge: HitBadge;
  shownName: string;
  target: string;
  [k: string]: unknown;
}

/**
 * One page of hits for `text` (busy group "search"). Failure reports
 * "Something went wrong, please try again later" and gives null; an empty
 * text gives null and sends nothing.
 */
export const search = (text: string, page = 1, pageSize = 15, msgCallback?: MessageCallback) =>
  operation<SearchResponse>('search', { text, page, pageSize }, msgCallback);

/** The applied record a hit names ({type: entityType, id: entityId}), or null. */
export const getItemData = (hit: { type: string; id: string }) =>
  operation<Record<string, unknown>>('getItemData', hit);

interface PanelState {
  current: boolean;
  results: AutocompleteSuggestion[];
  loading: boolean;
}

/**
 * React: the suggestions of panel `panel` for `text`. The engine waits for a
 * quiet period of 500 ms after the last change before it asks the server,
 * keeps only suggestions naming a stored record, and drops answers older
 * than the newest request. `loading` is true until the first answer and
 * while a request is on its way; `onClear` empties the results.
 */
export function useAutocomplete(panel: string, text: string) {
  const [results, setResults] = useState<AutocompleteSuggestion[]>([]);
  const [answered, setAnswered] = useState(false);
  const busy = useBusy(`autocomplete:${panel}`);

  useEffect(() => {
    let live = true;
    void operation<PanelState>('autocomplete', { panel, text }).then((state) => {
      if (!live || !state) return;
      if (state.current) setResults(state.results);
      if (state.current || !state.loading) setAnswered(true);
    });
    return () => {
      live = false;
    };
  }, [panel, text]);

  useEffect(
    () => () => {
      void operation('closeAutocomplete', { panel });
    },
    [panel],
  );

  const onClear = useCallback(() => {
    setResults([]);
    setAnswered(true);
    void operation('clearAutocomplete', { panel });
  }, [panel]);

  return { results, loading: busy.state || !answered, onClear };
}
