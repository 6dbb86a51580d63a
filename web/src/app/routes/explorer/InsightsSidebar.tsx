import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { CaretDown, Lightning, Warning } from '@phosphor-icons/react';
import { colorShade, t, useAreaInsights, type AreaInsight } from '../../../engine';

function Section({ title, children, testId }: { title: string; children: ReactNode; testId: string }) {
  return (
    <details className="insights__section" open data-testid={testId}>
      <summary>
        <span>{title}</span>
        <CaretDown size={14} className="insights__caret" />
      </summary>
      <div className="insights__cards">{children}</div>
    </details>
  );
}

/**
 * The overview's sidebar: areas with hints from the assistant, areas
 * active in the last two months and areas left alone for longer.
 */
export function InsightsSidebar({ slug }: { slug: string }) {
  const navigate = useNavigate();
  const insights = useAreaInsights();
  const card = (entry: AreaInsight, kind: 'hints' | 'recent' | 'abandoned') => {
    const color = entry.color ?? 'accent';
    return (
      <button
        key={entry.id}
        type="button"
        className={`insight-card insight-card--${kind}`}
        data-area={entry.id}
        onClick={() => void navigate(`/${slug}/explorer/${entry.id}`)}
      >
        <span className="insight-card__name" style={{ color: colorShade(color, 'dark') }}>
          {entry.name}
        </span>
        <span className="insight-card__meta">
          {kind === 'hints' && (
            <span className="insight-card__chip insight-card__chip--hints">
              <Lightning size={12} weight="fill" />
              {entry.count} {t('explorer.ai_hints_chip', 'AI HINTS')}
            </span>
          )}
          {kind !== 'hints' && (
            <span className="insight-card__chip">
              {entry.count} {t('explorer.items', 'items')}
            </span>
          )}
          {kind === 'abandoned' ? (
            <span className="insight-card__time insight-card__time--warning">
              <Warning size={12} />
              {t('explorer.abandoned_for', 'Abandoned for')} {entry.elapsed}
            </span>
          ) : (
            <span className="insight-card__time">
              {entry.elapsed} {t('explorer.ago', 'ago')}
            </span>
          )}
        </span>
      </button>
    );
  };
  return (
    <aside className="explorer-sidebar insights" data-testid="insights">
      <h2 className="explorer-sidebar__title">{t('explorer.insights', 'Insights')}</h2>
      {insights.aiHints.length > 0 && (
        <Section title={t('explorer.ai_hints_available_section', 'AI Hints Available')} testId="insights-hints">
          {insights.aiHints.map((e) => card(e, 'hints'))}
        </Section>
      )}
      {insights.lastUpdated.length > 0 && (
        <Section title={t('explorer.last_updated', 'Last Updated')} testId="insights-recent">
          {insights.lastUpdated.map((e) => card(e, 'recent'))}
        </Section>
      )}
      {insights.abandoned.length > 0 && (
        <Section title={t('explorer.abandoned', 'Abandoned')} testId="insights-abandoned">
          {insights.abandoned.map((e) => card(e, 'abandoned'))}
        </Section>
      )}
    </aside>
  );
}
