import { useEffect } from 'react';
import { Outlet, useLocation } from 'react-router';
import { recordPageView } from '../telemetry';
import { useDeepLink } from '../shell/useDeepLink';

/** Records a page view, with the path followed by the query, at every change of the address. */
function usePageViews(): void {
  const { pathname, search } = useLocation();
  useEffect(() => {
    recordPageView(pathname + search);
  }, [pathname, search]);
}

/**
 * The frame around every route: it records page views, clears links handed
 * over by the desktop shell (they open no screen of their own), and shows
 * the screen of the matched route.
 */
export function RootFrame() {
  usePageViews();
  const { urls, clearDeepLink } = useDeepLink();
  useEffect(() => {
    if (urls && urls.length > 0) clearDeepLink();
  }, [urls, clearDeepLink]);
  return (
    <div className="frame">
      <Outlet />
    </div>
  );
}
