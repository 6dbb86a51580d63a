export { initErrorReporting, reportError } from './errorReporting';
export { identifyUser, initAnalytics, initHotjar, initTagManager, recordEvent, recordPageView } from './analytics';
