import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

/** The results of a search (/{mind}/search/:q); not part of the client yet. */
export function SearchResults() {
  return <ScreenPlaceholder name="search" />;
}
