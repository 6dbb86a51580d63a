import { createBrowserRouter, type RouteObject } from 'react-router';
import { RootFrame } from './RootFrame';

/**
 * The route table: the root frame, under which every screen is a child
 * route. No screen is routed yet, so every address matches the catch-all
 * child and shows the empty frame.
 */
export const routes: RouteObject[] = [
  {
    path: '/',
    element: <RootFrame />,
    children: [{ path: '*', element: null }],
  },
];

export function createAppRouter() {
  return createBrowserRouter(routes);
}
