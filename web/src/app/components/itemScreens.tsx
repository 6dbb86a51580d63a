// Connects the item screens to the places that host them: the explorer's and
// the area dialog's item slots, and the icon-and-colour picker inside the
// item views. Registered once at start-up, before the first render.
import { useParams } from 'react-router';
import { nodeOperations, t, useNode, type Color, type IconType } from '../../engine';
import { showReport } from '../../kit/toast';
import type { IconColorPickerProps as CardPickerProps } from '../routes/library/iconColorPickerSlot';
import { ContentEditor } from './content-editor/ContentEditor';
import { ItemContentSidebar, NewItemForm, type ItemEditorProps, type ItemPickerProps, type ItemPlugins } from './item';
import { Modal } from './item/Modal';
import { OrganizeYourItemsBeside } from './item/OnboardingOrganizeYourItems';
import { registerItemSlots, type ItemContentSidebarProps, type NewItemDialogProps } from './item-slots/itemSlots';
import { IconColorPanel } from './pickers';
import { Spinner } from '../../kit/spinner';

/** The new-item form in a dialog of its own, for a host that waits for the new item. */
function NewItemSlot({ open, initialName, connectedAreaId, onCreated, onClose }: NewItemDialogProps) {
  if (!open) return null;
  return (
    <Modal
      title="New item"
      onClose={onClose}
      className="item-modal--new"
      testId="new-item-dialog"
      aside={<OrganizeYourItemsBeside />}
    >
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

/**
 * The item heading's thumbnail menu: the shared icon-and-colour panel (the
 * heading's thumbnail is its badge), with the "Image" tab for a picture and,
 * while the item has one, its removal.
 */
function ItemIconColorPicker({
  color,
  icon,
  thumbnail,
  onColor,
  onIcon,
  onPicture,
  onRemovePicture,
  busy,
}: ItemPickerProps) {
  return (
    <div className="item-picture-panel">
      <IconColorPanel
        value={{ icon, color: color as Color, thumbnail }}
        busy={busy}
        onColorChange={onColor}
        onIconChange={onIcon}
        tabs={onPicture ? { image: { onFile: onPicture } } : undefined}
      />
      {busy && (
        <div className="item-picture-panel__busy" data-testid="picture-busy">
          <Spinner size={20} />
        </div>
      )}
      {onRemovePicture && (
        <button
          type="button"
          className="item-button item-picture-panel__remove"
          disabled={busy}
          onClick={onRemovePicture}
        >
          Remove picture
        </button>
      )}
    </div>
  );
}

// The editor names a mention's kind as the search does (Note, Area, ...);
// the item views open nodes, areas and labels.
const NODE_KINDS = new Set(['Goal', 'Note', 'Resource', 'Todo']);
const mentionRoute = (kind: string): 'node' | 'area' | 'label' =>
  NODE_KINDS.has(kind) ? 'node' : kind === 'Area' ? 'area' : 'label';

/**
 * The item views' body: the rich-text editor over the value they hold. The
 * views save the body themselves after the quiet period; the editor keeps the
 * item's mention relations in step as mentions come and go. The new-item
 * form has no item yet: no mentions, no pictures, and a pasted address goes
 * to the form's link preview.
 */
function ItemContentEditor(props: ItemEditorProps) {
  const node = useNode(props.nodeId);
  const { onPasteText, onBackspaceAtStart } = props;
  return (
    <ContentEditor
      node={props.form ? null : node}
      initialValue={props.value}
      testId="item-body-editor"
      readOnly={props.readOnly}
      onChange={(document) => props.onChange(document)}
      debounceMs={props.quietMs}
      placeholder={props.placeholder}
      compactToolbar={props.compact}
      disableMention={props.form}
      disableImageUpload={props.form}
      onPasteSingleLink={onPasteText ? (url) => void onPasteText(url) : undefined}
      onDeleteBackward={
        onBackspaceAtStart
          ? (info) => {
              if (info.parentIsEmpty && !info.hasPrev) onBackspaceAtStart();
            }
          : undefined
      }
      onClickLink={props.onOpenLink}
      onCopyLink={props.onCopyLink}
      onFailedToUpload={props.onRejectedPicture}
      onClickMention={props.onOpenMention ? (kind, id) => props.onOpenMention?.(mentionRoute(kind), id) : undefined}
    />
  );
}

/** A library card's icon and colour, chosen in a dialog and saved at once. */
function CardIconColorPicker({ node, onClose }: CardPickerProps) {
  const save = (changes: { color?: Color; icon?: IconType | null }) => {
    void nodeOperations.updateNodeField(node.id, changes, showReport);
    onClose();
  };
  return (
    <Modal title={t('library.change_icon_color', 'Change icon and colour')} onClose={onClose} testId="card-picker">
      <IconColorPanel
        value={{ icon: node.icon ?? null, color: (node.color as Color | undefined) ?? null }}
        onColorChange={(color) => save({ color })}
        onIconChange={(icon) => save({ icon })}
      />
    </Modal>
  );
}

/** Draws the picker a library card's thumbnail menu opens. */
export const renderCardPicker = (props: CardPickerProps) => <CardIconColorPicker {...props} />;

/** What the item views are given by the client. */
export const itemPlugins: ItemPlugins = { Editor: ItemContentEditor, Picker: ItemIconColorPicker };

/** Puts the item screens into the explorer's and the area dialog's slots. */
export function registerItemScreens(): void {
  registerItemSlots({ NewItemDialog: NewItemSlot, ItemContentSidebar: ContentSidebarSlot });
}
