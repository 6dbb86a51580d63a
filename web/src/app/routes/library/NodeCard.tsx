import { memo, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { DotsThree, Image as ImageIcon, Palette, PencilSimple, Trash } from '@phosphor-icons/react';
import { formatRelativeTime, nodeOperations, removeNodePicture, setNodePicture, t, type INode } from '../../../engine';
import { Menu, MenuItem } from '../../../kit/menu';
import { showReport } from '../../../kit/toast';
import { ResourcePreview } from '../../components/item/ResourcePreview';
import { AreaTags } from './AreaTags';
import { NodeThumbnail } from './NodeThumbnail';
import { useIconColorPicker } from './iconColorPickerSlot';

export interface NodeCardProps {
  node: INode;
  canModify: boolean;
  onOpen: (node: INode) => void;
  onRemove: (node: INode) => void;
}

/** Renaming: Enter saves a name longer than one character, leaving saves what the field holds. */
function RenameField({ node, onDone }: { node: INode; onDone: () => void }) {
  const [text, setText] = useState(node.name);
  const finished = useRef(false);
  const save = (name: string) => {
    if (finished.current) return;
    finished.current = true;
    onDone();
    if (name !== node.name) void nodeOperations.updateNodeField(node.id, { name }, showReport);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && text.length > 1) save(text);
  };
  return (
    <input
      className="node-card__rename"
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => save(text)}
      onClick={(e) => e.stopPropagation()}
      data-testid="rename-field"
    />
  );
}

/** The card's resource: the shared resource preview at its small size. */
function CardResourcePreview({ node }: { node: INode }) {
  return (
    <div className="node-card__preview">
      <ResourcePreview node={node} size="small" />
    </div>
  );
}

/** The thumbnail with its menu: icon and colour, picture upload and removal. */
function ThumbnailMenu({ node }: { node: INode }) {
  const renderPicker = useIconColorPicker();
  const [picking, setPicking] = useState(false);
  const file = useRef<HTMLInputElement>(null);
  const onFile = (event: ChangeEvent<HTMLInputElement>) => {
    const chosen = event.target.files?.[0];
    event.target.value = '';
    if (chosen) void setNodePicture(node.id, chosen, showReport);
  };
  return (
    <span className="node-card__thumbnail-menu" onClick={(e) => e.stopPropagation()}>
      <Menu
        align="start"
        trigger={
          <button
            type="button"
            className="node-card__thumbnail-button"
            aria-label={t('library.thumbnail_menu', 'Change thumbnail')}
          >
            <NodeThumbnail node={node} />
          </button>
        }
      >
        {renderPicker && (
          <MenuItem icon={<Palette size={14} />} onSelect={() => setPicking(true)}>
            {t('library.change_icon_color', 'Change icon and colour')}
          </MenuItem>
        )}
        <MenuItem icon={<ImageIcon size={14} />} onSelect={() => file.current?.click()}>
          {t('library.upload_picture', 'Upload picture')}
        </MenuItem>
        {node.thumbnail && (
          <MenuItem icon={<Trash size={14} />} onSelect={() => void removeNodePicture(node.id, showReport)}>
            {t('library.remove_picture', 'Remove picture')}
          </MenuItem>
        )}
      </Menu>
      <input
        ref={file}
        type="file"
        accept="image/png,image/jpg,image/jpeg"
        hidden
        onChange={onFile}
        data-testid="picture-input"
      />
      {renderPicker && picking && renderPicker({ node, onClose: () => setPicking(false) })}
    </span>
  );
}

/**
 * An item as a card of the overview's grid. Its menus are made once the
 * pointer or the focus reaches the card, so scrolling past many cards
 * builds none of them.
 */
export const NodeCard = memo(function NodeCard({ node, canModify, onOpen, onRemove }: NodeCardProps) {
  const [renaming, setRenaming] = useState(false);
  const [active, setActive] = useState(false);
  const isNote = !node.resource?.type;
  const withMenus = canModify && active;
  return (
    <article
      className="node-card"
      data-node-id={node.id}
      onClick={() => !renaming && onOpen(node)}
      onPointerEnter={() => setActive(true)}
      onFocus={() => setActive(true)}
    >
      <div className="node-card__top">
        {withMenus ? (
          <ThumbnailMenu node={node} />
        ) : canModify ? (
          <button
            type="button"
            className="node-card__thumbnail-button"
            aria-label={t('library.thumbnail_menu', 'Change thumbnail')}
          >
            <NodeThumbnail node={node} />
          </button>
        ) : (
          <NodeThumbnail node={node} />
        )}
        <span className="node-card__updated">
          {t('library.updated', 'Updated')} {formatRelativeTime(node.updatedAt)}
        </span>
        {canModify && !withMenus && (
          <span className="node-card__menu">
            <button
              type="button"
              className="library-icon-button"
              aria-label={t('library.item_menu', 'Item menu')}
              data-testid="card-menu"
            >
              <DotsThree size={18} weight="bold" />
            </button>
          </span>
        )}
        {withMenus && (
          <span className="node-card__menu" onClick={(e) => e.stopPropagation()}>
            <Menu
              width={160}
              trigger={
                <button
                  type="button"
                  className="library-icon-button"
                  aria-label={t('library.item_menu', 'Item menu')}
                  data-testid="card-menu"
                >
                  <DotsThree size={18} weight="bold" />
                </button>
              }
            >
              <MenuItem icon={<PencilSimple size={14} />} onSelect={() => setRenaming(true)}>
                {t('library.rename', 'Rename')}
              </MenuItem>
              <MenuItem icon={<Trash size={14} />} onSelect={() => onRemove(node)}>
                {t('library.remove', 'Remove')}
              </MenuItem>
            </Menu>
          </span>
        )}
      </div>
      {renaming ? (
        <RenameField node={node} onDone={() => setRenaming(false)} />
      ) : (
        <h3 className="node-card__name">{node.name}</h3>
      )}
      {isNote ? (
        <p className="node-card__description">{node.description || t('library.no_description', 'No description')}</p>
      ) : (
        <CardResourcePreview node={node} />
      )}
      <AreaTags nodeId={node.id} canModify={canModify} />
    </article>
  );
});
