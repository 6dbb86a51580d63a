// How a chat message's display events are laid out: every type but the two
// item suggestions is a group of its own inside the bubble, in the order in
// which the type first occurs; node and resource suggestions together form
// one strip below the bubble.
import type { DisplayEventType, FrontendDisplayEvent, SelectionProps } from '../../../engine/assistant';
import type { IArea, INode } from '../../../engine';

export interface DisplayEventGroup {
  type: DisplayEventType;
  events: FrontendDisplayEvent[];
}

export interface MessageGroups {
  inBubble: DisplayEventGroup[];
  /** The node and resource suggestions, in their order, or null without any. */
  strip: FrontendDisplayEvent[] | null;
}

const isItemSuggestion = (type: DisplayEventType) => type === 'node_suggestion' || type === 'resource_suggestion';

export function groupDisplayEvents(events: readonly FrontendDisplayEvent[]): MessageGroups {
  const inBubble: DisplayEventGroup[] = [];
  const strip: FrontendDisplayEvent[] = [];
  for (const event of events) {
    if (isItemSuggestion(event.type)) {
      strip.push(event);
      continue;
    }
    const group = inBubble.find((candidate) => candidate.type === event.type);
    if (group) group.events.push(event);
    else inBubble.push({ type: event.type, events: [event] });
  }
  return { inBubble, strip: strip.length > 0 ? strip : null };
}

export interface ChatOption {
  id: string;
  value: string;
  label: string;
}

/** The choices of an `options` group: only its first event is read. */
export function optionsOf(group: DisplayEventGroup): { allowMultiple: boolean; options: ChatOption[] } {
  const data = group.events[0]?.data ?? {};
  const options = Array.isArray(data.options) ? (data.options as ChatOption[]) : [];
  return { allowMultiple: data.allow_multiple === true, options };
}

export const areaOf = (event: FrontendDisplayEvent): IArea | null => (event.data.area as IArea | undefined) ?? null;

/** The item an item event carries: `node` for node suggestions, `resource` for the others. */
export function itemOf(event: FrontendDisplayEvent): INode | null {
  const item = event.type === 'node_suggestion' ? event.data.node : event.data.resource;
  return (item as INode | undefined) ?? null;
}

/** Whether the entry `id` of message `messageId` is picked. */
export function isSelected(selections: readonly SelectionProps[], messageId: string, id: string): boolean {
  return selections.some((entry) => entry.messageId === messageId && entry.id === id && entry.applied);
}
