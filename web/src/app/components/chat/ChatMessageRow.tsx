import { useMemo } from 'react';
import type { ChatMessage, SelectionProps } from '../../../engine/assistant';
import type { INode } from '../../../engine';
import { Avatar } from '../../../kit/avatar';
import { AssistantSign } from './AssistantSign';
import { ChatMarkdown } from './ChatMarkdown';
import { groupDisplayEvents } from './displayEventGroups';
import { AreaSuggestionGroup, CreatedItems, ItemSuggestionStrip, OptionsGroup } from './EventGroups';

export interface ChatMessageRowProps {
  message: ChatMessage;
  userPicture?: string | null;
  selections: readonly SelectionProps[];
  disabled: boolean;
  onToggle: (message: ChatMessage, type: SelectionProps['type'], id: string) => void;
  onSubmit: (text: string) => void;
  onPressNode: (item: INode) => void;
}

/**
 * One message: the user's avatar and text, or the assistant's sign and a
 * bordered bubble with the Markdown text and the grouped display events;
 * item suggestions follow the bubble in a strip. A message with neither
 * text nor display events is not drawn.
 */
export function ChatMessageRow({
  message,
  userPicture,
  selections,
  disabled,
  onToggle,
  onSubmit,
  onPressNode,
}: ChatMessageRowProps) {
  const groups = useMemo(() => groupDisplayEvents(message.display_events ?? []), [message.display_events]);
  if (!message.content && (message.display_events ?? []).length === 0) return null;

  const shared = { message, selections, disabled };
  const bubbleGroups = groups.inBubble.map((group) => {
    switch (group.type) {
      case 'options':
        return (
          <OptionsGroup
            key={group.type}
            {...shared}
            group={group}
            onToggle={(id) => onToggle(message, 'options', id)}
            onSubmit={onSubmit}
          />
        );
      case 'area_suggestion':
        return (
          <AreaSuggestionGroup
            key={group.type}
            {...shared}
            group={group}
            onToggle={(id) => onToggle(message, 'area_suggestion', id)}
          />
        );
      case 'resource_created':
        return <CreatedItems key={group.type} group={group} message={message} onPressNode={onPressNode} />;
      default:
        return null;
    }
  });

  const strip = groups.strip ? (
    <ItemSuggestionStrip
      {...shared}
      events={groups.strip}
      onToggle={(id) => {
        const event = groups.strip?.find((candidate) => {
          const item = candidate.type === 'node_suggestion' ? candidate.data.node : candidate.data.resource;
          return (item as INode | undefined)?.id === id;
        });
        onToggle(message, event?.type ?? 'node_suggestion', id);
      }}
    />
  ) : null;

  if (message.role === 'user') {
    return (
      <div className="chat-message chat-message--user" data-testid="chat-message" data-role="user">
        <Avatar src={userPicture} size={32} />
        <div className="chat-message__column">
          {message.content ? <p className="chat-message__user-text">{message.content}</p> : null}
          {bubbleGroups}
          {strip}
        </div>
      </div>
    );
  }

  return (
    <div className="chat-message chat-message--assistant" data-testid="chat-message" data-role="assistant">
      <AssistantSign size={32} />
      <div className="chat-message__column">
        <div className="chat-bubble">
          {message.content ? <ChatMarkdown text={message.content} /> : null}
          {bubbleGroups}
        </div>
        {strip}
      </div>
    </div>
  );
}
