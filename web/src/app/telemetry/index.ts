export { initErrorReporting, reportError } from './errorReporting';
export { initAnalytics, initHotjar, initTagManager, recordPageView } from './analytics';
