export { SettingsDialog } from './SettingsDialog';
export { ChangePasswordDialog } from './ChangePasswordDialog';
export { DeleteMindDialog } from './DeleteMindDialog';
