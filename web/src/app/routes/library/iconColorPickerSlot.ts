import { createContext, useContext, type ComponentType } from 'react';
import type { INode } from '../../../engine';

/**
 * The icon-and-colour picker that an item card's thumbnail menu opens. The
 * application provides it through `IconColorPickerSlot`; without one the
 * menu offers only the picture entries. The picker saves the colour or the
 * icon itself (the item update of one field) and calls `onClose`.
 */
export interface IconColorPickerProps {
  node: INode;
  onClose: () => void;
}

export const IconColorPickerSlot = createContext<ComponentType<IconColorPickerProps> | null>(null);

export const useIconColorPicker = () => useContext(IconColorPickerSlot);
