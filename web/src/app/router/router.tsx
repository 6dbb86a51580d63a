import { createBrowserRouter, type RouteObject } from 'react-router';
import { authRoutes } from '../routes/authRoutes';
import { RootFrame } from './RootFrame';

/**
 * The route table: the root frame, under which every screen is a child
 * route. Besides the sign-in routes, every address matches the catch-all
 * child and shows the empty frame.
 */
export const routes: RouteObject[] = [
  {
    path: '/',
    element: <RootFrame />,
    children: [...authRoutes, { path: '*', element: null }],
  },
  // Both maps over fixtures, for looking at and measuring them; loaded on demand.
  { path: '/__maps', lazy: async () => ({ Component: (await import('../routes/map-test/MapTestPage')).default }) },
];

export function createAppRouter() {
  return createBrowserRouter(routes);
}
