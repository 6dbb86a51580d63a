// The views of one item and the dialogs that create and connect items.
export { ItemPage } from './ItemPage';
export { ItemDetailsSidebar } from './ItemDetailsSidebar';
export { ItemContentSidebar } from './ItemContentSidebar';
export { NewItemDialog, NewItemForm } from './NewItemDialog';
export { ConnectItemsDialog } from './ConnectItemsDialog';
export { ResourcePreview } from './ResourcePreview';
export { ItemPluginProvider, type ItemPlugins, type ItemEditorProps, type ItemPickerProps } from './plugPoints';
