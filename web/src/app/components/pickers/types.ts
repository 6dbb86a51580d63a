// The icon-and-colour picker's API, shared by areas and items.
import type { Color, IconType } from '../../../engine';

/** What the badge shows and the picker starts from. */
export interface IconColorValue {
  icon: IconType | null;
  color: Color | null;
  /** A picture shown in the badge instead of the icon. */
  thumbnail?: string | null;
}

/** The optional tabs besides the icons; the tab bar shows when more than one is on. */
export interface PickerTabs {
  /** "Image": a drop zone for one JPEG or PNG file. */
  image?: { onFile: (file: File) => void };
  /** "Thumbnails": pictures to choose from. */
  thumbnails?: { pictures: string[]; onPick: (url: string) => void };
}

export interface IconColorPickerProps {
  value: IconColorValue;
  /** A colour swatch was chosen. */
  onColorChange: (color: Color) => void;
  /** An icon was chosen; null for "No icon". */
  onIconChange: (icon: IconType | null) => void;
  /** While the owner is busy, choices are ignored. */
  busy?: boolean;
  /** Without it the badge only shows the value. */
  editable?: boolean;
  tabs?: PickerTabs;
  /** The badge's diameter in pixels (default 40). */
  size?: number;
  /** The badge's accessible name (default "Choose icon and colour"). */
  label?: string;
}

/** How many icons the grid shows at first and adds each time its end comes into view. */
export const ICON_PAGE = 300;
/** How long the icon search waits after the last key. */
export const ICON_SEARCH_DELAY_MS = 500;
