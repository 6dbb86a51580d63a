import { useEffect, useRef } from 'react';
import {
  isGroupDisabled,
  toggleSelection,
  useChatFooter,
  useChatSession,
  type ChatMessage,
  type SelectionProps,
} from '../../../engine/assistant';
import type { INode } from '../../../engine';
import { ChatFooterBar } from './ChatFooterBar';
import { ChatInput } from './ChatInput';
import { ChatMessageRow } from './ChatMessageRow';
import './StreamedChatView.css';

export interface StreamedChatViewProps {
  /** The signed-in user's picture beside their messages; a person sign without one. */
  userPicture?: string | null;
  onSubmit: (text: string) => void;
  /** The picks of the message `messageId`, handed back by "Add selected" or "Add to Mind". */
  onSubmitSelections: (messageId: string, selections: SelectionProps[]) => void;
  onSelectFile: (file: File) => void;
  onCreateResourceFromURL?: (url: string) => void;
  onPressNode: (item: INode) => void;
  onLike?: (messageId: string) => void;
  onDislike?: (messageId: string) => void;
  hideInput?: boolean;
}

const SCROLL_DELAY_MS = 200;

const lastAssistantMessage = (messages: readonly ChatMessage[]) =>
  [...messages].reverse().find((message) => message.role === 'assistant') ?? null;

/**
 * A streamed conversation with the assistant: the messages as they grow,
 * the choices and suggestions of each, the progress line or the buttons of
 * the last answer, and the input. Only the last answer's choices can be
 * acted on, and none while the assistant is working.
 */
export function StreamedChatView({
  userPicture,
  onSubmit,
  onSubmitSelections,
  onSelectFile,
  onCreateResourceFromURL,
  onPressNode,
  onLike,
  onDislike,
  hideInput = false,
}: StreamedChatViewProps) {
  const session = useChatSession();
  const footer = useChatFooter(Boolean(onLike && onDislike));
  const end = useRef<HTMLDivElement>(null);
  const pendingScroll = useRef<ReturnType<typeof setTimeout> | null>(null);

  // 200 ms after the messages change the list scrolls to its end; a scroll
  // already waiting takes the later changes with it.
  useEffect(() => {
    if (pendingScroll.current !== null) return;
    pendingScroll.current = setTimeout(() => {
      pendingScroll.current = null;
      end.current?.scrollIntoView?.({ block: 'end', behavior: 'smooth' });
    }, SCROLL_DELAY_MS);
  }, [session.messages]);
  useEffect(
    () => () => {
      if (pendingScroll.current !== null) clearTimeout(pendingScroll.current);
      pendingScroll.current = null;
    },
    [],
  );

  const last = lastAssistantMessage(session.messages);
  const busy = session.loading.streaming || session.loading.callingTool || session.loading.uploading;
  const toggle = (message: ChatMessage, type: SelectionProps['type'], id: string) =>
    toggleSelection(message.id, type, id);

  return (
    <div className="streamed-chat">
      <div className="streamed-chat__list" data-testid="chat-messages">
        {session.messages.map((message) => (
          <ChatMessageRow
            key={message.id}
            message={message}
            userPicture={userPicture}
            selections={session.selections}
            disabled={isGroupDisabled(message.id)}
            onToggle={toggle}
            onSubmit={onSubmit}
            onPressNode={onPressNode}
          />
        ))}
        <ChatFooterBar
          footer={footer}
          onLike={last && onLike ? () => onLike(last.id) : undefined}
          onDislike={last && onDislike ? () => onDislike(last.id) : undefined}
          onSubmitSelections={() => {
            if (!last) return;
            onSubmitSelections(
              last.id,
              session.selections.filter((entry) => entry.messageId === last.id),
            );
          }}
        />
        <div ref={end} className="streamed-chat__end" />
      </div>
      {hideInput ? null : (
        <ChatInput
          busy={busy}
          onSubmit={onSubmit}
          onSelectFile={onSelectFile}
          onCreateResourceFromURL={onCreateResourceFromURL}
        />
      )}
    </div>
  );
}
