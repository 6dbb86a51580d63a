// The picture the extension hands over with IO_CONTEXT_MENU_RESOURCE_DATA:
// { title, imageBase64 } with the picture's bytes in standard Base64.
import { base64ToBytes } from './crypto';

/** The largest picture taken from the extension. */
export const MAX_PICTURE_BYTES = 10 * 1024 * 1024;
/** The longest title taken from the extension. */
export const MAX_TITLE_LENGTH = 2000;

export interface PictureToSave {
  name: string;
  file: File;
}

/**
 * The picture to save: a file named "image.png" of type "image/png" (the
 * server finds the real type from its content) with the title as its name.
 * Null for any other shape, a title over MAX_TITLE_LENGTH, text that is not
 * Base64, or a picture that is empty or over MAX_PICTURE_BYTES.
 */
export function readPictureEvent(payload: unknown): PictureToSave | null {
  if (!payload || typeof payload !== 'object') return null;
  const { title, imageBase64 } = payload as { title?: unknown; imageBase64?: unknown };
  if (typeof title !== 'string' || title.length > MAX_TITLE_LENGTH) return null;
  if (typeof imageBase64 !== 'string') return null;
  if (imageBase64.length > Math.ceil(MAX_PICTURE_BYTES / 3) * 4 + 1024) return null;
  const bytes = base64ToBytes(imageBase64);
  if (!bytes || bytes.length === 0 || bytes.length > MAX_PICTURE_BYTES) return null;
  return { name: title, file: new File([bytes as BlobPart], 'image.png', { type: 'image/png' }) };
}
