import { useCallback } from 'react';
import { useLocation, useNavigate } from 'react-router';

/**
 * The query keys that open dialogs and panels. A dialog is open while its key
 * is in the address, so it survives a reload and closes when the key goes.
 *
 *   new             `ModalType` item or area: the new-item or new-area dialog
 *   connect         `ModalSearchParamsType` area-nodes or node-nodes: the
 *                   connection dialogs
 *   connect-area    an area id: the area a new item or area is connected to
 *   based-on-filter a flag: the new item starts from the library's filters
 *   node-id         a node id: the item shown in the item dialog
 *   settings        a settings section (account, mind, change-password,
 *                   delete-mind, ...): the settings dialog
 *   settings-id     the mind shown in the settings dialog's mind section
 *   modal           master-of-your-mind: the explorer's panel of items
 *                   without area
 *   suggested-area  an area id: the suggested-area panel
 *   edit-kb         a mind id: the rename dialog of that mind
 */
export const SearchParamsType = {
  New: 'new',
  Connect: 'connect',
  ConnectArea: 'connect-area',
  BasedOnFilter: 'based-on-filter',
  NodeId: 'node-id',
  Settings: 'settings',
  SettingsId: 'settings-id',
  Modal: 'modal',
  SuggestedArea: 'suggested-area',
  EditKb: 'edit-kb',
} as const;
export type SearchParamsType = (typeof SearchParamsType)[keyof typeof SearchParamsType];

/** The values of `new`: which creation dialog opens. `note` opens none. */
export const ModalType = {
  Item: 'item',
  Area: 'area',
  Note: 'note',
} as const;
export type ModalType = (typeof ModalType)[keyof typeof ModalType];

/** The values of `connect` and `modal`: which connection dialog or panel opens. */
export const ModalSearchParamsType = {
  AreaNodes: 'area-nodes',
  NodeNodes: 'node-nodes',
  MasterOfYourMind: 'master-of-your-mind',
} as const;
export type ModalSearchParamsType = (typeof ModalSearchParamsType)[keyof typeof ModalSearchParamsType];

/** The sections of the settings dialog that `settings` names. */
export const SettingsSection = {
  Account: 'account',
  Mind: 'mind',
  ChangePassword: 'change-password',
  DeleteMind: 'delete-mind',
} as const;
export type SettingsSection = (typeof SettingsSection)[keyof typeof SettingsSection];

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
