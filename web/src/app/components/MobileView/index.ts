export { MobileView } from './MobileView';
