export { AreaChip } from './AreaChip';
export { AreaForm, EMPTY_AREA_FORM } from './AreaForm';
export { AreaProperties, formatStamp } from './AreaProperties';
export { ItemPicker } from './ItemPicker';
export { NewAreaDialog, type AreaDialogProps } from './NewAreaDialog';
