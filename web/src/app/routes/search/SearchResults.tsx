import { useEffect, useState } from 'react';
import { useLocation, useNavigate, useParams, useSearchParams } from 'react-router';
import { MagnifyingGlass } from '@phosphor-icons/react';
import { search, t, useBusy, type SearchResponse } from '../../../engine';
import { Spinner } from '../../../kit/spinner';
import { HitBadge, PageControl } from '../../components/search';
import './SearchResults.css';

/** The text of the results page's address: its last segment, decoded without ever throwing. */
export function searchTextOf(pathname: string): string {
  const at = pathname.indexOf('/search/');
  const raw = at < 0 ? '' : pathname.slice(at + '/search/'.length);
  try {
    return decodeURIComponent(raw);
  } catch {
    // A malformed escape: decode what can be decoded, keep the rest as typed.
    return raw.replace(/(%[0-9A-Fa-f]{2})+/g, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}

/** The page of the address query: a decimal number, 1 when absent or not one. */
export function pageOf(value: string | null): number {
  const n = value && /^\d+$/.test(value) ? Number(value) : 1;
  return n >= 1 ? n : 1;
}

/** The results of a search (/{mind}/search/{text}?page=n), fifteen hits a page. */
export function SearchResults() {
  const { slug = '' } = useParams();
  const { pathname } = useLocation();
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const text = searchTextOf(pathname);
  const page = pageOf(params.get('page'));
  const [answer, setAnswer] = useState<SearchResponse | null>(null);
  const busy = useBusy('search');

  useEffect(() => {
    let live = true;
    void search(text, page, 15).then((found) => {
      if (live) setAnswer(found);
    });
    return () => {
      live = false;
    };
  }, [text, page]);

  const rows = answer?.rows ?? [];
  return (
    <div className="search-results">
      <h1 className="search-results__heading">
        {t('common.search_results_for_query', 'Search results for "{{query}}"', { query: text })}
      </h1>
      {busy.state ? (
        <div className="search-results__status">
          <Spinner size={32} />
        </div>
      ) : rows.length === 0 ? (
        <div className="search-results__empty">
          <MagnifyingGlass size={64} weight="thin" aria-hidden />
          <p>{t('common.no_results_for_query', 'No results for "{{query}}"', { query: text })}</p>
        </div>
      ) : (
        <>
          <table className="search-results__table">
            <thead>
              <tr>
                <th>{t('common.title', 'Title')}</th>
                <th>{t('common.created', 'Created')}</th>
                <th>{t('common.updated', 'Updated')}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr
                  key={`${row.entityType}-${row.entityId}`}
                  className="search-results__row"
                  tabIndex={0}
                  onClick={() => navigate(`/${slug}/${row.target}`)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') navigate(`/${slug}/${row.target}`);
                  }}
                >
                  <td>
                    <div className="search-results__title">
                      <HitBadge badge={row.badge} size={32} />
                      <div className="search-results__texts">
                        <span className="search-results__name">{row.name}</span>
                        {row.text && (
                          <span className="search-results__snippet">
                            {row.segments.map((s, i) =>
                              s.marked ? <mark key={i}>{s.text}</mark> : <span key={i}>{s.text}</span>,
                            )}
                          </span>
                        )}
                      </div>
                    </div>
                  </td>
                  <td className="search-results__time">
                    {row.createdDistance
                      ? t('common.dateDistance_ago', '{{dateDistance}} ago', { dateDistance: row.createdDistance })
                      : ''}
                  </td>
                  <td className="search-results__time">
                    {row.updatedDistance
                      ? t('common.dateDistance_ago', '{{dateDistance}} ago', { dateDistance: row.updatedDistance })
                      : ''}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          {answer && (
            <PageControl
              page={answer.pagination.page}
              totalPages={answer.pagination.totalPages}
              pages={answer.pages}
              showing={answer.showing}
              onPage={(n) => setParams({ page: String(n) }, { replace: true })}
            />
          )}
        </>
      )}
    </div>
  );
}
