import { useLayoutEffect, useRef, useState, type ChangeEvent, type ClipboardEvent, type KeyboardEvent } from 'react';
import { ArrowUp, Plus } from '@phosphor-icons/react';
import { t } from '../../../engine';
import { isWebAddress, validateChatMessage } from '../../../engine/assistant';
import { RESOURCE_FILE_TYPES, isResourceFileType } from '../../../engine/resources';
import { Spinner } from '../../../kit/spinner';

const MAX_LINES = 8;

const VALIDATION_TEXT: Record<string, [string, string]> = {
  'Message is required': ['quillarion_chat.message_is_required', 'Message is required'],
  'Message must be less than 1000 characters': [
    'quillarion_chat.message_must_be_less_than_1000_characters',
    'Message must be less than 1000 characters',
  ],
};

const validationText = (problem: string) => {
  const known = VALIDATION_TEXT[problem];
  return known ? t(...known) : problem;
};

export interface ChatInputProps {
  busy: boolean;
  onSubmit: (text: string) => void;
  onSelectFile: (file: File) => void;
  onCreateResourceFromURL?: (url: string) => void;
}

/**
 * The chat's input: a plus button with the file chooser, a field that grows
 * from one to eight lines (Enter sends, Shift+Enter breaks the line) and the
 * send button. A pasted web address becomes a link item instead of text.
 * Everything is disabled, and the send button spins, while `busy`.
 */
export function ChatInput({ busy, onSubmit, onSelectFile, onCreateResourceFromURL }: ChatInputProps) {
  const [text, setText] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const chooser = useRef<HTMLInputElement>(null);

  // The field is as high as its text, between one and eight lines.
  useLayoutEffect(() => {
    const element = field.current;
    if (!element) return;
    const lineHeight = Number.parseFloat(getComputedStyle(element).lineHeight) || 20;
    element.style.height = 'auto';
    const wanted = Math.min(Math.max(element.scrollHeight, lineHeight), lineHeight * MAX_LINES);
    element.style.height = `${wanted}px`;
    element.style.overflowY = element.scrollHeight > lineHeight * MAX_LINES ? 'auto' : 'hidden';
  }, [text]);

  // Focused when shown, and again once the assistant has answered.
  useLayoutEffect(() => {
    if (!busy) field.current?.focus();
  }, [busy]);

  const send = () => {
    if (busy) return;
    const invalid = validateChatMessage(text);
    if (invalid !== null) {
      setProblem(invalid);
      return;
    }
    setProblem(null);
    setText('');
    onSubmit(text);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const next = event.target.value;
    setText(next);
    // Past the limit the reason shows at once; otherwise it waits for a send.
    const invalid = validateChatMessage(next);
    setProblem(invalid !== null && next.length > 0 ? invalid : null);
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (!onCreateResourceFromURL) return;
    const pasted = event.clipboardData.getData('text/plain');
    if (pasted && isWebAddress(pasted)) {
      event.preventDefault();
      onCreateResourceFromURL(pasted);
    }
  };

  const onChooseFile = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // The same file may be chosen again later.
    event.target.value = '';
    if (file && isResourceFileType(file)) onSelectFile(file);
  };

  return (
    <div className="chat-input">
      <div className={problem ? 'chat-input__box chat-input__box--invalid' : 'chat-input__box'}>
        <button
          type="button"
          className="chat-icon-button chat-input__attach"
          disabled={busy}
          aria-label={t('quillarion_chat.add_file', 'Add a file')}
          onClick={() => chooser.current?.click()}
        >
          <Plus size={18} aria-hidden />
        </button>
        <input
          ref={chooser}
          type="file"
          accept={RESOURCE_FILE_TYPES.join(',')}
          hidden
          onChange={onChooseFile}
          data-testid="chat-file-chooser"
        />
        <textarea
          ref={field}
          className="chat-input__field"
          rows={1}
          value={text}
          placeholder={t('quillarion_chat.talk_it_out', 'Talk it out...')}
          disabled={busy}
          autoFocus
          aria-invalid={problem !== null}
          onChange={onChange}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <button
          type="button"
          className="chat-input__send"
          disabled={busy}
          aria-busy={busy || undefined}
          aria-label={t('quillarion_chat.send', 'Send')}
          onClick={send}
        >
          {busy ? <Spinner size={16} /> : <ArrowUp size={16} weight="bold" aria-hidden />}
        </button>
      </div>
      {problem ? (
        <p className="chat-input__problem" role="alert">
          {validationText(problem)}
        </p>
      ) : null}
    </div>
  );
}
