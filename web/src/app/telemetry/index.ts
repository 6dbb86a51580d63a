export { initErrorReporting, reportError, routePattern, setTracedRoutes } from './errorReporting';
export {
  AnalyticsEvents,
  identifyUser,
  initAnalytics,
  initHotjar,
  initTagManager,
  recordEvent,
  recordPageView,
  resetUser,
  trackEvent,
  trackEventOnce,
} from './analytics';
export { identifyUserOfToken, userUuidOf } from './identify';
