import { CaretLeft, CaretRight } from '@phosphor-icons/react';
import { t } from '../../../engine';
import { Button } from '../../../kit/button';
import './search.css';

export interface PageControlProps {
  page: number;
  totalPages: number;
  /** The engine's entries: page numbers, 0 for an ellipsis. */
  pages: number[];
  showing: { start: number; end: number; total: number };
  onPage: (page: number) => void;
}

/** "Showing a - b of n" and the page buttons; nothing with fewer than two pages. */
export function PageControl({ page, totalPages, pages, showing, onPage }: PageControlProps) {
  if (totalPages < 2) return null;
  return (
    <nav className="page-control" aria-label={t('common.pages', 'Pages')}>
      <span className="page-control__showing">
        {t('common.showing_x_to_y_of_z', 'Showing {{start}} - {{end}} of {{total}}', showing)}
      </span>
      <div className="page-control__buttons">
        <Button
          variant="secondary"
          aria-label={t('common.previous', 'Previous')}
          disabled={page <= 1}
          onClick={() => onPage(page - 1)}
        >
          <CaretLeft size={14} aria-hidden />
        </Button>
        {pages.map((n, index) =>
          n === 0 ? (
            <span key={`gap-${index}`} className="page-control__gap">
              ...
            </span>
          ) : (
            <Button
              key={n}
              variant={n === page ? 'primary' : 'secondary'}
              aria-current={n === page ? 'page' : undefined}
              onClick={() => onPage(n)}
            >
              {n}
            </Button>
          ),
        )}
        <Button
          variant="secondary"
          aria-label={t('common.next', 'Next')}
          disabled={page >= totalPages}
          onClick={() => onPage(page + 1)}
        >
          <CaretRight size={14} aria-hidden />
        </Button>
      </div>
    </nav>
  );
}
