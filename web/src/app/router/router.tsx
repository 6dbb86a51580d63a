import { createBrowserRouter, type RouteObject } from 'react-router';
import { MainLayout } from '../layouts/MainLayout';
import { authRoutes } from '../routes/authRoutes';
import { ErrorNetwork } from '../routes/connection-lost';
import { Error as ErrorPage } from '../routes/error';
import { Explorer } from '../routes/explorer';
import { HandleIoContextMenu, HandleIoNewResource } from '../routes/handle-io';
import { Library } from '../routes/library';
import { Middleware } from '../routes/middleware';
import { Onboarding } from '../routes/onboarding';
import { PageNotFound } from '../routes/page-not-found';
import { Quillarion } from '../routes/quillarion';
import {
  QuillarionOnboarding,
  QuillarionOnboardingLayout,
  QuillarionOnboardingSuccess,
} from '../routes/quillarion-onboarding';
import { Redirection } from '../routes/redirection';
import { SearchResults } from '../routes/search';
import { TIME_MACHINE_STEPS, TimeMachine } from '../routes/time-machine';
import { setTracedRoutes } from '../telemetry';
import { RootFrame } from './RootFrame';

/**
 * The screens that need a session, below the navigation guard. Fixed
 * segments win over the mind id `:slug`, so "/onboarding" is the onboarding
 * screen and not a mind named "onboarding".
 */
const guardedRoutes: RouteObject[] = [
  { index: true, element: null },
  { path: 'quillarion', element: <Redirection /> },
  { path: 'library', element: <Redirection /> },
  { path: 'explorer', element: <Redirection /> },
  { path: 'handle-io-context-menu', element: <HandleIoContextMenu /> },
  { path: 'handle-io-new-resource', element: <HandleIoNewResource /> },
  { path: 'onboarding', element: <Onboarding /> },
  {
    path: 'quillarion-onboarding',
    element: <QuillarionOnboardingLayout />,
    children: [
      { index: true, element: <QuillarionOnboarding /> },
      { path: 'success', element: <QuillarionOnboardingSuccess /> },
    ],
  },
  {
    path: 'time-machine',
    children: [
      { index: true, element: <TimeMachine step="start" /> },
      ...TIME_MACHINE_STEPS.map((step) => ({ path: step, element: <TimeMachine step={step} /> })),
    ],
  },
  {
    path: ':slug',
    element: <MainLayout />,
    children: [
      {
        path: 'explorer',
        children: [
          { index: true, element: <Explorer /> },
          { path: ':areaId', element: <Explorer /> },
          { path: ':areaId/:nodeId', element: <Explorer /> },
        ],
      },
      {
        path: 'library',
        children: [
          { index: true, element: <Library /> },
          { path: ':nodeId', element: <Library /> },
        ],
      },
      {
        path: 'quillarion',
        children: [
          { index: true, element: <Quillarion /> },
          { path: ':conversationId', element: <Quillarion /> },
        ],
      },
      { path: 'search/:q', element: <SearchResults /> },
      // The content editor on a real item, for tests until the item page hosts it.
      {
        path: '__note/:nodeId',
        lazy: async () => ({ Component: (await import('../routes/note-editor-test/NoteEditorTestPage')).default }),
      },
    ],
  },
];

/**
 * The route table: the router frame, under which a screen that fails while
 * rendering shows the error page; the sign-in screens; the connection-lost
 * and not-found pages; the guard with every screen that needs a session; and
 * the not-found page for every other address.
 */
export const routes: RouteObject[] = [
  {
    path: '/',
    element: <RootFrame />,
    errorElement: <ErrorPage />,
    children: [
      ...authRoutes,
      { path: 'page-not-found', element: <PageNotFound /> },
      { path: 'connection-lost', element: <ErrorNetwork /> },
      { element: <Middleware />, children: guardedRoutes },
      { path: '*', element: <PageNotFound /> },
    ],
  },
  // Both maps over fixtures, for looking at and measuring them; loaded on demand.
  { path: '/__maps', lazy: async () => ({ Component: (await import('../routes/map-test/MapTestPage')).default }) },
];

export function createAppRouter() {
  setTracedRoutes(routes);
  return createBrowserRouter(routes);
}
