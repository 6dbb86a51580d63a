import { CheckCircle } from '@phosphor-icons/react';
import { colorShade, type INode } from '../../../engine';
import { itemColor, itemIcon, itemPicture } from './itemLook';
import { ItemIcon } from './ItemIcon';

export interface ItemCardProps {
  item: INode;
  selected?: boolean;
  disabled?: boolean;
  onClick?: () => void;
}

/**
 * An item in the chat: its picture (when it has one), its icon in its
 * colour, its name and description; a circled check mark while picked.
 */
export function ItemCard({ item, selected = false, disabled = false, onClick }: ItemCardProps) {
  const picture = itemPicture(item);
  const color = itemColor(item);
  return (
    <button
      type="button"
      className={selected ? 'chat-item-card chat-item-card--selected' : 'chat-item-card'}
      aria-pressed={onClick ? selected : undefined}
      disabled={disabled}
      onClick={onClick}
      data-testid="chat-item-card"
    >
      {picture ? (
        <img className="chat-item-card__picture" src={picture} alt="" loading="lazy" />
      ) : (
        <span className="chat-item-card__ground" style={{ background: colorShade(color, 'light') }} aria-hidden>
          <ItemIcon icon={itemIcon(item)} iconRef={item.iconRef} size={36} color={colorShade(color, 'normal')} />
        </span>
      )}
      <span className="chat-item-card__body">
        <span className="chat-item-card__title">
          <ItemIcon icon={itemIcon(item)} iconRef={item.iconRef} size={18} color={colorShade(color, 'normal')} />
          <span className="chat-item-card__name">{item.name}</span>
        </span>
        {item.description ? <span className="chat-item-card__description">{item.description}</span> : null}
      </span>
      {selected ? (
        <span className="chat-item-card__check" data-testid="chat-item-card-check">
          <CheckCircle size={24} weight="fill" aria-hidden />
        </span>
      ) : null}
    </button>
  );
}
