import { File, Image, Link, Note, YoutubeLogo, type Icon } from '@phosphor-icons/react';
import type { IconType, IKnowledgeBaseIconLib } from '../../../engine';

const SYSTEM_ICONS: Record<string, Icon> = {
  NoteDefault: Note,
  ImageDefault: Image,
  FileDefault: File,
  LinkDefault: Link,
  YoutubeDefault: YoutubeLogo,
};

/**
 * An item's icon at `size` pixels in `color`: the mind's own drawing of it
 * when the item carries one, else the system's default drawings, else the
 * note sign.
 */
export function ItemIcon({
  icon,
  iconRef,
  size = 20,
  color,
}: {
  icon: IconType;
  iconRef?: IKnowledgeBaseIconLib;
  size?: number;
  color: string;
}) {
  if (iconRef && Array.isArray(iconRef.paths) && iconRef.paths.length > 0) {
    return (
      <svg width={size} height={size} viewBox={iconRef.viewBox || '0 0 256 256'} aria-hidden focusable="false">
        {iconRef.paths.map((part, index) => (
          <path
            key={part.id ?? index}
            d={part.path}
            fill={part.fill && part.fill !== 'none' ? color : 'none'}
            stroke={part.fill === 'none' ? color : undefined}
          />
        ))}
      </svg>
    );
  }
  const Glyph = SYSTEM_ICONS[icon] ?? Note;
  return <Glyph size={size} color={color} weight="light" aria-hidden />;
}
