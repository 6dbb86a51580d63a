import { t, useTheme } from '../../../engine';
import { Skeleton } from '../../../kit/skeleton';
import { MapPlaceholder } from './MapPlaceholder';
import './LoadingExplorer.css';

/**
 * What the explorer shows while its mind is being opened: a bare header and
 * the map outline, and beside them the insights column as wide as the right
 * panel (none when the panel is collapsed).
 */
export function LoadingExplorer() {
  const { rightWidth } = useTheme();
  const insightsWidth = rightWidth > 0 ? rightWidth : 0;
  const headings = [
    t('explorer.ai_hints_available', 'AI Hints available'),
    t('explorer.last_updated', 'Last Updated'),
    t('explorer.abandoned', 'Abandoned'),
  ];
  return (
    <div className="loading-explorer" data-loading="explorer">
      <div className="loading-explorer__main">
        <div className="loading-explorer__header">
          <Skeleton width={276} height={32} />
          <span className="loading-explorer__bars">
            <Skeleton width={100} height={20} />
            <Skeleton width={100} height={20} />
          </span>
        </div>
        <div className="loading-explorer__map">
          <MapPlaceholder />
        </div>
      </div>
      {insightsWidth > 0 && (
        <aside className="loading-explorer__insights" style={{ width: insightsWidth }}>
          <h2>{t('explorer.insights', 'Insights')}</h2>
          {headings.map((heading) => (
            <section key={heading}>
              <h3>{heading}</h3>
              {[0, 1, 2].map((i) => (
                <Skeleton key={i} height={50} />
              ))}
            </section>
          ))}
        </aside>
      )}
    </div>
  );
}
