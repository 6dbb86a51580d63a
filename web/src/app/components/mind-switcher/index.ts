export { MindSwitcher } from './MindSwitcher';
export { RenameMindDialog } from './RenameMindDialog';
