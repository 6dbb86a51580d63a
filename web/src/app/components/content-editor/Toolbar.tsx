// The floating formatting bar: headings, marks, lists, alignment, the link
// panel, code, quote and the picture button. Buttons show pressed while
// their format is active and hand the focus back to the document.
import { useState, type ReactNode } from 'react';
import {
  CaretDown,
  Code,
  DotsThree,
  Image,
  LinkSimple,
  ListBullets,
  ListNumbers,
  Paperclip,
  Quotes,
  TextAlignCenter,
  TextAlignJustify,
  TextAlignLeft,
  TextAlignRight,
  TextB,
  TextHOne,
  TextItalic,
  TextUnderline,
  type Icon,
} from '@phosphor-icons/react';
import { Editor, Range } from 'slate';
import { useSlate } from 'slate-react';
import { insertLink, isBlockActive, isMarkActive, toggleBlock, toggleMark } from './commands';
import type { Mark } from './types';

function Btn({
  active,
  label,
  onPress,
  children,
}: {
  active?: boolean;
  label: string;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="ce-btn"
      aria-label={label}
      aria-pressed={active ? 'true' : 'false'}
      onMouseDown={(e) => {
        e.preventDefault();
        onPress();
      }}
    >
      {children}
    </button>
  );
}

const HEADINGS = ['heading-one', 'heading-two', 'heading-three', 'heading-four', 'heading-five', 'heading-six'];
// Drawn with the icon set rather than text signs: several of these signs
// have no glyph in common system fonts.
const ICON = 18;
const ALIGNS: [string, Icon][] = [
  ['left', TextAlignLeft],
  ['center', TextAlignCenter],
  ['right', TextAlignRight],
  ['justify', TextAlignJustify],
];

function isAbsoluteUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

function LinkPanel({ onDone }: { onDone: () => void }) {
  const editor = useSlate();
  const selectedText =
    editor.selection && !Range.isCollapsed(editor.selection) ? Editor.string(editor, editor.selection) : '';
  const [url, setUrl] = useState('');
  const [text, setText] = useState('');
  const shownText = selectedText || text;
  const urlError = url !== '' && !isAbsoluteUrl(url) ? 'Invalid url' : null;
  const textError = shownText.length < 1 ? 'String must contain at least 1 character(s)' : null;
  const submit = () => {
    if (urlError || textError || !url) return;
    insertLink(editor, url, shownText);
    setUrl('');
    setText('');
    onDone();
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    }
  };
  return (
    <div className="ce-panel ce-link-panel" onMouseDown={(e) => e.stopPropagation()}>
      <input
        aria-label="Input URL"
        placeholder="Input URL"
        value={url}
        onChange={(e) => setUrl(e.target.value)}
        onKeyDown={onKey}
      />
      {urlError && <div className="ce-error">{urlError}</div>}
      <input
        aria-label="Input text"
        placeholder="Input text"
        value={shownText}
        disabled={!!selectedText}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      {url !== '' && textError && <div className="ce-error">{textError}</div>}
      <button type="button" className="ce-insert" disabled={!url || !!urlError || !!textError} onClick={submit}>
        Insert
      </button>
    </div>
  );
}

export interface ToolbarProps {
  compact?: boolean;
  disableAddLink?: boolean;
  disableImageUpload?: boolean;
  onPicture?: () => void;
  onClickFileUpload?: () => void;
}

export function Toolbar({ compact, disableAddLink, disableImageUpload, onPicture, onClickFileUpload }: ToolbarProps) {
  const editor = useSlate();
  const [open, setOpen] = useState<'headings' | 'align' | 'link' | 'more' | null>(null);
  const mark = (m: Mark, label: string, sign: ReactNode) => (
    <Btn label={label} active={isMarkActive(editor, m)} onPress={() => toggleMark(editor, m)}>
      {sign}
    </Btn>
  );
  const block = (format: string, label: string, sign: ReactNode) => (
    <Btn label={label} active={isBlockActive(editor, format)} onPress={() => toggleBlock(editor, format)}>
      {sign}
    </Btn>
  );
  const extra = (
    <>
      {!disableAddLink && (
        <span className="ce-group-anchor" onMouseEnter={() => setOpen('link')}>
          <Btn label="Link" onPress={() => setOpen('link')}>
            <LinkSimple size={ICON} aria-hidden />
          </Btn>
          {open === 'link' && <LinkPanel onDone={() => setOpen(null)} />}
        </span>
      )}
      {block('code', 'Code block', <Code size={ICON} aria-hidden />)}
      {block('block-quote', 'Quote', <Quotes size={ICON} aria-hidden />)}
      {!disableImageUpload && (
        <Btn label="Picture" onPress={() => onPicture?.()}>
          <Image size={ICON} aria-hidden />
        </Btn>
      )}
      {onClickFileUpload && (
        <Btn label="File" onPress={onClickFileUpload}>
          <Paperclip size={ICON} aria-hidden />
        </Btn>
      )}
    </>
  );
  return (
    <div className="ce-toolbar" role="toolbar" aria-label="Formatting" onMouseLeave={() => setOpen(null)}>
      <span className="ce-group-anchor" onMouseEnter={() => setOpen('headings')}>
        <Btn label="Headings" onPress={() => setOpen('headings')}>
          <TextHOne size={ICON} aria-hidden />
          <CaretDown size={10} aria-hidden />
        </Btn>
        {open === 'headings' && (
          <div className="ce-panel">
            {HEADINGS.map((h, i) => (
              <span key={h}>{block(h, `Heading ${i + 1}`, `H${i + 1}`)}</span>
            ))}
          </div>
        )}
      </span>
      <span className="ce-divider" />
      {mark('bold', 'Bold', <TextB size={ICON} aria-hidden />)}
      {mark('italic', 'Italic', <TextItalic size={ICON} aria-hidden />)}
      {mark('underline', 'Underline', <TextUnderline size={ICON} aria-hidden />)}
      <span className="ce-divider" />
      {block('numbered-list', 'Numbered list', <ListNumbers size={ICON} aria-hidden />)}
      {block('bulleted-list', 'Bulleted list', <ListBullets size={ICON} aria-hidden />)}
      <span className="ce-divider" />
      <span className="ce-group-anchor" onMouseEnter={() => setOpen('align')}>
        <Btn label="Alignment" onPress={() => setOpen('align')}>
          <TextAlignLeft size={ICON} aria-hidden />
          <CaretDown size={10} aria-hidden />
        </Btn>
        {open === 'align' && (
          <div className="ce-panel">
            {ALIGNS.map(([a, Sign]) => (
              <span key={a}>{block(a, `Align ${a}`, <Sign size={ICON} aria-hidden />)}</span>
            ))}
          </div>
        )}
      </span>
      <span className="ce-divider" />
      {compact ? (
        <span className="ce-group-anchor">
          <Btn label="More" onPress={() => setOpen(open === 'more' ? null : 'more')}>
            <DotsThree size={ICON} weight="bold" aria-hidden />
          </Btn>
          {open === 'more' && <div className="ce-panel">{extra}</div>}
        </span>
      ) : (
        extra
      )}
    </div>
  );
}
