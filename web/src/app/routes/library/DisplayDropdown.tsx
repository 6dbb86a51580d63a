import { CaretDown, GridFour, Graph, ListBullets, SlidersHorizontal, X } from '@phosphor-icons/react';
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import {
  ActiveOverviewDisplay,
  dispatch,
  setFilterSort,
  t,
  useFilters,
  useTheme,
  type ActiveOverviewDisplayType,
  type NodeOverviewSortField,
} from '../../../engine';
import { Menu, MenuItem, MenuLabel, MenuSeparator } from '../../../kit/menu';
import { usePendingStep } from './onboardingHooks';

const MODES: { mode: ActiveOverviewDisplayType; label: string; icon: ReactNode }[] = [
  { mode: ActiveOverviewDisplay.list, label: 'List', icon: <ListBullets size={16} /> },
  { mode: ActiveOverviewDisplay.grid, label: 'Grid', icon: <GridFour size={16} /> },
  { mode: ActiveOverviewDisplay.visualisation, label: 'Map', icon: <Graph size={16} /> },
];

const SORTS: { field: NodeOverviewSortField; id: string; label: string }[] = [
  { field: 'name', id: 'library.sort_name', label: 'Name' },
  { field: 'updatedAt', id: 'library.sort_date_updated', label: 'Date updated' },
  { field: 'createdAt', id: 'library.sort_date_created', label: 'Date created' },
];

/** The popover of the `SEE_CONNECTIONS` step, under the display switch. */
function SeeConnectionsPopover() {
  const { step, complete } = usePendingStep('SEE_CONNECTIONS');
  if (!step) return null;
  return (
    <div className="see-connections" role="dialog" aria-label={t('onboarding.see_connections', 'See Connections')}>
      <div className="see-connections__head">
        <strong className="see-connections__title">{t('onboarding.see_connections', 'See Connections')}</strong>
        <button
          type="button"
          className="library-icon-button"
          aria-label={t('common.close', 'Close')}
          onClick={complete}
        >
          <X size={14} />
        </button>
      </div>
      <div className="see-connections__icons" aria-hidden>
        <ListBullets size={18} />
        <GridFour size={18} />
        <Graph size={18} className="see-connections__active" />
      </div>
      <p>
        {t(
          'onboarding.see_connections_text',
          'Explore the connections between all your different content items using ',
        )}
        <em>{t('onboarding.see_connections_mind_map', 'Mind Map view')}</em>.
      </p>
      <button type="button" className="see-connections__ok" onClick={complete}>
        {t('onboarding.got_it', 'Got It')}
      </button>
    </div>
  );
}

/**
 * The "Display" menu: the list, grid and map switch (list and grid go to the
 * library overview), and unless `hideSort`, the sort field (choosing the
 * current one again reverses it).
 */
export function DisplayDropdown({ slug, hideSort = false }: { slug: string; hideSort?: boolean }) {
  const navigate = useNavigate();
  const { activeOverviewDisplay } = useTheme();
  const { nodeOverviewSort } = useFilters();

  const choose = (mode: ActiveOverviewDisplayType) => {
    dispatch('theme/setActiveOverviewDisplay', mode);
    if (mode !== ActiveOverviewDisplay.visualisation) void navigate(`/${slug}/library`, { replace: true });
  };

  return (
    <div className="display-dropdown">
      <Menu
        width={200}
        align="end"
        trigger={
          <button type="button" className="display-dropdown__button" data-testid="display-dropdown">
            <SlidersHorizontal size={16} />
            <span>{t('library.display', 'Display')}</span>
            <CaretDown size={12} />
          </button>
        }
      >
        <div className="display-dropdown__tabs" role="tablist">
          {MODES.map(({ mode, label, icon }) => (
            <DropdownMenu.Item
              key={mode}
              className={
                mode === activeOverviewDisplay
                  ? 'display-dropdown__tab display-dropdown__tab--active'
                  : 'display-dropdown__tab'
              }
              role="tab"
              aria-selected={mode === activeOverviewDisplay}
              aria-label={t(`library.display_${label.toLowerCase()}`, label)}
              onSelect={() => choose(mode)}
            >
              {icon}
            </DropdownMenu.Item>
          ))}
        </div>
        {!hideSort && (
          <>
            <MenuSeparator />
            <MenuLabel>{t('library.sort_by', 'Sort by')}</MenuLabel>
            {SORTS.map(({ field, id, label }) => (
              <MenuItem key={field} onSelect={() => setFilterSort({ field })}>
                <span className={nodeOverviewSort.field === field ? 'display-dropdown__sort--active' : undefined}>
                  {t(id, label)}
                </span>
              </MenuItem>
            ))}
          </>
        )}
      </Menu>
      <SeeConnectionsPopover />
    </div>
  );
}
