// What an item card in the chat shows: its picture, its icon and its colour.
import type { IconType, INode } from '../../../engine';

/** The resource's preview, else the item's thumbnail, else nothing. */
export function itemPicture(item: INode): string | null {
  const preview = item.resource?.previewUrl;
  if (typeof preview === 'string' && preview.length > 0) return preview;
  return typeof item.thumbnail === 'string' && item.thumbnail.length > 0 ? item.thumbnail : null;
}

/** The default icon of a resource by its address or MIME type. */
export function iconForResource(text: string): IconType {
  if (text.includes('image')) return 'ImageDefault';
  if (text.includes('application')) return 'FileDefault';
  if (text.includes('youtube') || text.includes('video')) return 'YoutubeDefault';
  return 'LinkDefault';
}

/** The item's icon, else one derived from its resource's address, else `NoteDefault`. */
export function itemIcon(item: INode): IconType {
  if (item.icon) return item.icon;
  const url = item.resource?.url;
  if (typeof url === 'string' && url.length > 0) return iconForResource(url);
  return 'NoteDefault';
}

export const itemColor = (item: INode) => item.color ?? 'accent';
