// Connects the item screens to the places that host them: the explorer's and
// the area dialog's item slots, and the icon-and-colour picker inside the
// item views. Registered once at start-up, before the first render.
import { useParams } from 'react-router';
import type { Color } from '../../engine';
import { ItemContentSidebar, NewItemForm, type ItemPickerProps, type ItemPlugins } from './item';
import { Modal } from './item/Modal';
import { registerItemSlots, type ItemContentSidebarProps, type NewItemDialogProps } from './item-slots/itemSlots';
import { IconColorPicker } from './pickers';

/** The new-item form in a dialog of its own, for a host that waits for the new item. */
function NewItemSlot({ open, initialName, connectedAreaId, onCreated, onClose }: NewItemDialogProps) {
  if (!open) return null;
  return (
    <Modal title="New item" onClose={onClose} className="item-modal--new" testId="new-item-dialog">
      <NewItemForm
        startName={initialName ?? ''}
        startAreas={connectedAreaId ? [connectedAreaId] : []}
        navigateAfter={false}
        onDone={(node) => {
          if (node) onCreated(node);
          onClose();
        }}
      />
    </Modal>
  );
}

/** The item's content sidebar inside the explorer. */
function ContentSidebarSlot({ nodeId, onBack }: ItemContentSidebarProps) {
  const { slug = '' } = useParams();
  return <ItemContentSidebar nodeId={nodeId} slug={slug} onBack={onBack} />;
}

/** The item heading's thumbnail menu: the shared icon-and-colour picker. */
function ItemIconColorPicker({ color, icon, thumbnail, onColor, onIcon, onPicture }: ItemPickerProps) {
  return (
    <IconColorPicker
      value={{ icon, color: color as Color, thumbnail }}
      editable
      onColorChange={onColor}
      onIconChange={onIcon}
      tabs={onPicture ? { image: { onFile: onPicture } } : undefined}
    />
  );
}

/** What the item views are given by the client. */
export const itemPlugins: ItemPlugins = { Picker: ItemIconColorPicker };

/** Puts the item screens into the explorer's and the area dialog's slots. */
export function registerItemScreens(): void {
  registerItemSlots({ NewItemDialog: NewItemSlot, ItemContentSidebar: ContentSidebarSlot });
}
