import { useCallback } from 'react';
import { useSearchParams } from 'react-router';
import { SearchParamsType, useClearQueryKeys, type SettingsSection } from '../../router/queryKeys';

const SETTINGS_KEYS = [SearchParamsType.Settings, SearchParamsType.SettingsId] as const;

/**
 * The settings dialog's place in the address: the section (`settings`), the
 * mind it shows (`settings-id`), a way to change both, and closing, which
 * removes both.
 */
export function useSettingsQuery() {
  const [params, setParams] = useSearchParams();
  const clear = useClearQueryKeys();
  const section = params.get(SearchParamsType.Settings) ?? '';
  const settingsId = params.get(SearchParamsType.SettingsId) ?? '';

  const setSection = useCallback(
    (next: SettingsSection | string, id?: string) =>
      setParams((current) => {
        current.set(SearchParamsType.Settings, next);
        if (id) current.set(SearchParamsType.SettingsId, id);
        else current.delete(SearchParamsType.SettingsId);
        return current;
      }),
    [setParams],
  );
  const close = useCallback(() => clear(SETTINGS_KEYS), [clear]);
  return { section, settingsId, setSection, close };
}
