import { colorShade, type INode } from '../../../engine';
import { ItemIcon } from '../chat/ItemIcon';
import { itemColor, itemIcon } from '../chat/itemLook';

/** An item's thumbnail: its picture, else its icon on its colour's light shade. */
export function Thumbnail({ node, size = 32 }: { node: INode; size?: number }) {
  const color = itemColor(node);
  const picture = typeof node.thumbnail === 'string' && node.thumbnail.length > 0 ? node.thumbnail : null;
  return (
    <span
      className="item-thumb"
      style={{ width: size, height: size, background: colorShade(color, 'light') }}
      aria-hidden
    >
      {picture ? (
        <img src={picture} alt="" width={size} height={size} />
      ) : (
        <ItemIcon
          icon={itemIcon(node)}
          iconRef={node.iconRef}
          size={Math.round(size * 0.6)}
          color={colorShade(color, 'normal')}
        />
      )}
    </span>
  );
}
