import { useEffect } from 'react';
import { Outlet, useLocation } from 'react-router';
import { recordPageView } from '../telemetry';

/** Records a page view, with the path followed by the query, at every change of the address. */
function usePageViews(): void {
  const { pathname, search } = useLocation();
  useEffect(() => {
    recordPageView(pathname + search);
  }, [pathname, search]);
}

/**
 * The frame around every route: it records page views and shows the screen
 * of the matched route.
 */
export function RootFrame() {
  usePageViews();
  return (
    <div className="frame">
      <Outlet />
    </div>
  );
}
