import { ActiveOverviewDisplay, t, useTheme } from '../../../engine';
import { Skeleton } from '../../../kit/skeleton';
import { MapPlaceholder } from './MapPlaceholder';
import './LoadingLibrary.css';

const ROWS = Array.from({ length: 11 }, (_, i) => i);

/**
 * What the library shows while its mind is being opened, after the display
 * mode: the sidebar (unless collapsed), then cards, a table, or the map
 * outline with the details column.
 */
export function LoadingLibrary() {
  const { leftWidth, rightWidth, activeOverviewDisplay } = useTheme();
  return (
    <div className="loading-library" data-loading="library">
      {leftWidth > 32 && (
        <aside className="loading-library__sidebar" style={{ width: leftWidth }}>
          <Skeleton height={36} radius={8} />
          <h3>{t('library.areas', 'Areas')}</h3>
          <span className="loading-library__tags">
            {[72, 96, 60, 84, 70].map((w, i) => (
              <Skeleton key={i} width={w} height={24} radius={12} />
            ))}
          </span>
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} height={20} />
          ))}
        </aside>
      )}
      <section className="loading-library__center">
        {activeOverviewDisplay === ActiveOverviewDisplay.grid && (
          <div className="loading-library__grid">
            {ROWS.map((i) => (
              <Skeleton key={i} height={180} radius={12} />
            ))}
          </div>
        )}
        {activeOverviewDisplay === ActiveOverviewDisplay.list && (
          <table className="loading-library__table">
            <thead>
              <tr>
                <th>{t('library.name', 'Name')}</th>
                <th>{t('library.areas', 'Areas')}</th>
                <th>{t('library.created', 'Created')}</th>
                <th>{t('library.updated', 'Updated')}</th>
              </tr>
            </thead>
            <tbody>
              {ROWS.map((i) => (
                <tr key={i}>
                  {[0, 1, 2, 3].map((c) => (
                    <td key={c}>
                      <Skeleton height={16} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {activeOverviewDisplay === ActiveOverviewDisplay.visualisation && (
          <div className="loading-library__map">
            <MapPlaceholder />
          </div>
        )}
      </section>
      {activeOverviewDisplay === ActiveOverviewDisplay.visualisation && rightWidth > 0 && (
        <aside className="loading-library__details" style={{ width: rightWidth }}>
          <h3>{t('library.details', 'Details')}</h3>
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} height={50} />
          ))}
        </aside>
      )}
    </div>
  );
}
