import { useCallback } from 'react';
import { useLocation, useNavigate } from 'react-router';

/**
 * The query of `search` without `keys`, as "?a=1&b=2", or "" when nothing is
 * left. Keys that are absent are ignored; the order of the others is kept.
 */
export function withoutQueryKeys(search: string, keys: readonly string[]): string {
  const params = new URLSearchParams(search);
  for (const key of keys) params.delete(key);
  const rest = params.toString();
  return rest ? `?${rest}` : '';
}

/**
 * Returns a function that removes query keys from the current address,
 * replacing the history entry. Dialogs and panels opened by a query key
 * close this way, and a link that arrived with keys can be consumed without
 * leaving them behind for the back button.
 */
export function useClearQueryKeys(): (keys: readonly string[]) => void {
  const location = useLocation();
  const navigate = useNavigate();
  return useCallback(
    (keys: readonly string[]) => {
      const search = withoutQueryKeys(location.search, keys);
      if (search === withoutQueryKeys(location.search, [])) return;
      void navigate({ pathname: location.pathname, search, hash: location.hash }, { replace: true });
    },
    [location.hash, location.pathname, location.search, navigate],
  );
}
