// The document types of the editor: Slate's nodes carry the stored format
// as it is (any `type`, any extra property), so the types stay open.
import type { BaseEditor, BaseElement, BaseText } from 'slate';
import type { HistoryEditor } from 'slate-history';
import type { ReactEditor } from 'slate-react';

export type ContentElement = BaseElement & {
  type?: string;
  url?: string;
  href?: string;
  caption?: string;
  width?: number;
  align?: string;
  value?: MentionValueProps;
  [key: string]: unknown;
};

export type ContentText = BaseText & {
  bold?: true;
  italic?: true;
  underline?: true;
  code?: true;
  strikethrough?: true;
  identifier?: number | string;
  [key: string]: unknown;
};

export interface MentionValueProps {
  type?: string;
  node?: {
    id?: string;
    uuid?: string;
    name?: string;
    icon?: string | null;
    thumbnail?: string | null;
    color?: string | null;
  };
  area?: { id?: string; uuid?: string; name?: string; color?: string | null; icon?: string | null };
  label?: { name?: string };
  resource?: { url?: string; type?: string };
}

declare module 'slate' {
  interface CustomTypes {
    Editor: BaseEditor & ReactEditor & HistoryEditor;
    Element: ContentElement;
    Text: ContentText;
  }
}

export const INLINE_TYPES = new Set(['link', 'mention']);
export const VOID_TYPES = new Set(['mention', 'image', 'enriched-link', 'resource-image']);
export const LIST_TYPES = ['numbered-list', 'bulleted-list'];
export const TEXT_ALIGN_TYPES = ['left', 'center', 'right', 'justify'];
export const MARKS = ['bold', 'italic', 'underline', 'code', 'strikethrough'] as const;
export type Mark = (typeof MARKS)[number];

export const defaultContent = (): ContentElement[] => [{ type: 'paragraph', children: [{ text: '' }] }];
