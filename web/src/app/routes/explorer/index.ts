export { Explorer } from './Explorer';
export { LoadingExplorer } from './LoadingExplorer';
