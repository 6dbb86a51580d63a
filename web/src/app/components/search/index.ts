export { HeaderSearch, searchPath } from './HeaderSearch';
export { PageControl, type PageControlProps } from './PageControl';
export { SuggestionPanel, moveHighlight, type SuggestionPanelProps } from './SuggestionPanel';
export { HitBadge } from './HitBadge';
