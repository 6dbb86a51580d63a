import { createContext, useContext, type ComponentType, type ReactNode } from 'react';
import { colors, colorShade } from '../../../engine';
import { plainText } from './body';
import { PlainTextArea } from './PlainTextArea';

/** What the item views hand to the content editor. */
export interface ItemEditorProps {
  /** The body (a Slate-style list of blocks). */
  value: unknown[];
  readOnly: boolean;
  /** Called with the new body after `quietMs` without changes. */
  onChange: (value: unknown[]) => void;
  quietMs: number;
  placeholder?: string;
  /** Compact toolbar and 14-pixel text (sidebars). */
  compact?: boolean;
  /** The new-item form: no mentions, no picture button, pasted links left as text. */
  form?: boolean;
  /** A pasted text (the form turns web addresses into its link preview). */
  onPasteText?: (text: string) => boolean;
  /** Backspace at the very start of an empty first block. */
  onBackspaceAtStart?: () => void;
  /** A link's "Open" in the editor's link bar. */
  onOpenLink?: (url: string) => void;
  /** A link's "Copy" in the editor's link bar. */
  onCopyLink?: (url: string) => void;
  /** A picture dropped or chosen in the body was refused (with its message key, when known). */
  onRejectedPicture?: (messageKey?: string) => void;
  /** A mention chip clicked: its record's kind and id. */
  onOpenMention?: (kind: 'node' | 'area' | 'label', id: string) => void;
  /** The id of the item whose body this is (for mention relations). */
  nodeId?: string;
}

/** What the item heading's thumbnail menu hands to the icon-and-colour picker. */
export interface ItemPickerProps {
  color: string;
  icon: string | null;
  thumbnail?: string | null;
  onColor: (color: string) => void;
  onIcon: (icon: string | null) => void;
  /** A JPEG or PNG picture chosen in the "Image" tab. */
  onPicture?: (file: File) => void;
  /** Shown while the item has a picture. */
  onRemovePicture?: () => void;
  /** While a picture is being stored, choices are ignored. */
  busy?: boolean;
}

export interface ItemPlugins {
  Editor?: ComponentType<ItemEditorProps>;
  Picker?: ComponentType<ItemPickerProps>;
}

const PluginContext = createContext<ItemPlugins>({});

/** Gives the item views the content editor and the picker of the client. */
export function ItemPluginProvider({ plugins, children }: { plugins: ItemPlugins; children: ReactNode }) {
  return <PluginContext.Provider value={plugins}>{children}</PluginContext.Provider>;
}

/**
 * The body without the client's editor: read-only, its text; editable, a
 * plain text field whose lines become paragraphs, saved after the quiet
 * period.
 */
function PlainEditor({
  value,
  readOnly,
  onChange,
  quietMs,
  placeholder,
  onPasteText,
  onBackspaceAtStart,
}: ItemEditorProps) {
  if (readOnly) {
    return <div className="item-body item-body--read-only">{plainText(value)}</div>;
  }
  return (
    <PlainTextArea
      value={value}
      onChange={onChange}
      quietMs={quietMs}
      placeholder={placeholder}
      onPasteText={onPasteText}
      onBackspaceAtStart={onBackspaceAtStart}
    />
  );
}

/** The editor the views show: the client's one when given, else the plain one. */
export function ItemEditor(props: ItemEditorProps) {
  const { Editor } = useContext(PluginContext);
  const Chosen = Editor ?? PlainEditor;
  return <Chosen {...props} />;
}

/** A plain colour list in place of the icon-and-colour picker. */
function PlainPicker({ color, onColor }: ItemPickerProps) {
  return (
    <div className="item-colors" role="listbox" aria-label="Color">
      {colors().map((c) => (
        <button
          key={c}
          type="button"
          role="option"
          aria-selected={c === color}
          aria-label={c}
          title={c}
          className={`item-colors__swatch${c === color ? ' item-colors__swatch--chosen' : ''}`}
          style={{ background: colorShade(c, 'normal') }}
          onClick={() => onColor(c)}
        />
      ))}
    </div>
  );
}

/** The picker the heading shows: the client's one when given, else the colour list. */
export function ItemPicker(props: ItemPickerProps) {
  const { Picker } = useContext(PluginContext);
  const Chosen = Picker ?? PlainPicker;
  return <Chosen {...props} />;
}
