// Places where the item screens plug into the explorer and the area dialog:
// the new-item dialog, the item connection form and the item's content
// sidebar. Until an implementation is registered, each place shows its
// fallback, so the explorer works on its own.
import type { ComponentType } from 'react';
import type { IArea, INode } from '../../../engine';

export interface NewItemDialogProps {
  open: boolean;
  /** The name typed in the item picker. */
  initialName?: string;
  /** The applied areas to choose from, with the connected one chosen in advance. */
  connectedAreaId?: string | null;
  onCreated: (node: INode) => void;
  onClose: () => void;
}

export interface ItemConnectionFormProps {
  /** The items chosen at first. */
  selectedIds: string[];
  onSave: (selectedIds: string[]) => void;
  onCancel: () => void;
  busy?: boolean;
}

export interface ItemContentSidebarProps {
  nodeId: string;
  area: IArea | null;
  /** The back control's target. */
  onBack: () => void;
  /** The item's areas were changed there. */
  onAreasChanged: () => void;
}

export interface ItemSlots {
  NewItemDialog?: ComponentType<NewItemDialogProps>;
  ItemConnectionForm?: ComponentType<ItemConnectionFormProps>;
  ItemContentSidebar?: ComponentType<ItemContentSidebarProps>;
}

const slots: ItemSlots = {};

/** Registers the item screens' components (called once, before the router starts). */
export function registerItemSlots(given: ItemSlots): void {
  Object.assign(slots, given);
}

export function itemSlots(): Readonly<ItemSlots> {
  return slots;
}
