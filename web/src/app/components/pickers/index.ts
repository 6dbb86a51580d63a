export { IconBadge, IconColorPanel, IconColorPicker } from './IconColorPicker';
export { IconGlyph } from './IconGlyph';
export {
  ICON_PAGE,
  ICON_SEARCH_DELAY_MS,
  type IconColorPickerProps,
  type IconColorValue,
  type PickerTabs,
} from './types';
