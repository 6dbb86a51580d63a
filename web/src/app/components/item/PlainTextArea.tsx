import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import { bodyOfText, plainText } from './body';

interface Props {
  value: unknown[];
  onChange: (value: unknown[]) => void;
  quietMs: number;
  placeholder?: string;
  onPasteText?: (text: string) => boolean;
  onBackspaceAtStart?: () => void;
}

/**
 * A text field for a body: its lines become paragraphs, handed on after the
 * quiet period; a change still waiting when the field goes is handed on then.
 */
export function PlainTextArea({ value, onChange, quietMs, placeholder, onPasteText, onBackspaceAtStart }: Props) {
  const [text, setText] = useState(() => plainText(value));
  const pending = useRef<{ timer: ReturnType<typeof setTimeout>; text: string } | null>(null);
  const changeRef = useRef(onChange);
  useEffect(() => {
    changeRef.current = onChange;
  }, [onChange]);
  useEffect(
    () => () => {
      if (pending.current) {
        clearTimeout(pending.current.timer);
        changeRef.current(bodyOfText(pending.current.text));
      }
    },
    [],
  );
  const change = (next: string) => {
    setText(next);
    if (pending.current) clearTimeout(pending.current.timer);
    const timer = setTimeout(() => {
      pending.current = null;
      changeRef.current(bodyOfText(next));
    }, quietMs);
    pending.current = { timer, text: next };
  };
  const paste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = event.clipboardData.getData('text/plain');
    if (onPasteText && pasted && onPasteText(pasted.trim())) event.preventDefault();
  };
  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const el = event.currentTarget;
    if (event.key === 'Backspace' && el.value === '' && el.selectionStart === 0) onBackspaceAtStart?.();
  };
  return (
    <textarea
      className="item-body item-body--plain"
      value={text}
      placeholder={placeholder}
      onChange={(e) => change(e.target.value)}
      onPaste={paste}
      onKeyDown={keyDown}
      data-testid="item-body-editor"
    />
  );
}
