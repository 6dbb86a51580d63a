import { colorShade, type HitBadge as Badge, type IconType } from '../../../engine';
import { ItemIcon } from '../chat/ItemIcon';

/** A hit's badge at `size` pixels: its picture, else its icon in its colour. */
export function HitBadge({ badge, size }: { badge: Badge; size: number }) {
  if (badge.thumbnail) {
    return <img className="hit-badge hit-badge--picture" src={badge.thumbnail} width={size} height={size} alt="" />;
  }
  const color = colorShade(badge.color, 'normal');
  return (
    <span
      className="hit-badge"
      style={{ width: size, height: size, background: colorShade(badge.color, 'light'), color }}
      aria-hidden
    >
      <ItemIcon icon={(badge.icon || 'NoteDefault') as IconType} size={Math.round(size * 0.7)} color={color} />
    </span>
  );
}
