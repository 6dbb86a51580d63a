import { createContext, useContext, type ReactNode } from 'react';
import type { INode } from '../../../engine';

/**
 * The icon-and-colour picker that an item card's thumbnail menu opens. The
 * application provides a function that draws it through
 * `IconColorPickerSlot`; without one the menu offers only the picture
 * entries. The picker saves the colour or the icon itself (the item update
 * of one field) and calls `onClose`.
 */
export interface IconColorPickerProps {
  node: INode;
  onClose: () => void;
}

export const IconColorPickerSlot = createContext<((props: IconColorPickerProps) => ReactNode) | null>(null);

export const useIconColorPicker = () => useContext(IconColorPickerSlot);
