export { initErrorReporting, reportError } from './errorReporting';
export { identifyUser, initAnalytics, initHotjar, initTagManager, recordPageView } from './analytics';
