// A stand-in for the assistant facade in component tests: the chat session
// is a plain value that tests set, the rules screens rely on (selection
// toggling, disabled groups, the footer, message validation, the web-address
// test) behave as the facade's do, and the operations are mocks. Never
// imported by the client itself.
import { useSyncExternalStore } from 'react';
import { vi } from 'vitest';
import type {
  ChatFooter,
  ChatMessage,
  ChatSessionState,
  DisplayEventType,
  FrontendDisplayEvent,
  SelectionProps,
} from '../engine/assistant';

export const emptySession = (): ChatSessionState => ({
  messages: [],
  sessionId: null,
  toolCalls: [],
  displayEvents: [],
  loading: { streaming: false, callingTool: false, uploading: false },
  error: null,
  selections: [],
});

const isSuggestion = (type: DisplayEventType) =>
  type === 'area_suggestion' || type === 'node_suggestion' || type === 'resource_suggestion';

// Every choice of the group `type` belongs to in `message`, as unselected entries.
function seedEntries(message: ChatMessage, type: DisplayEventType): SelectionProps[] {
  const entry = (id: string, value: string, entryType: DisplayEventType): SelectionProps => ({
    messageId: message.id,
    id,
    value,
    type: entryType,
    applied: false,
  });
  const events = message.display_events;
  if (type === 'options') {
    const first = events.find((event) => event.type === 'options');
    const options = (first?.data.options as { id: string; value: string }[] | undefined) ?? [];
    return options.map((option) => entry(option.id, option.value, 'options'));
  }
  if (type === 'area_suggestion') {
    return events
      .filter((event) => event.type === 'area_suggestion')
      .map((event) => {
        const area = event.data.area as { id: string; name: string };
        return entry(area.id, area.name, 'area_suggestion');
      });
  }
  return events
    .filter((event) => event.type === 'node_suggestion' || event.type === 'resource_suggestion')
    .map((event) => {
      const item = (event.type === 'node_suggestion' ? event.data.node : event.data.resource) as {
        id: string;
        name: string;
      };
      return entry(item.id, item.name, event.type);
    });
}

function footerOf(state: ChatSessionState, hasRatingHandlers: boolean): ChatFooter {
  const lastCall = state.toolCalls[state.toolCalls.length - 1];
  const running = lastCall && lastCall.status !== 'completed' ? lastCall : null;
  if (running || state.loading.streaming || state.loading.callingTool) {
    return { shimmer: running?.displayName || 'Thinking', showRating: false, submitLabel: null };
  }
  const last = [...state.messages].reverse().find((message) => message.role === 'assistant');
  if (!last || last.id.startsWith('greeting') || last.display_events.length === 0) {
    return { shimmer: null, showRating: false, submitLabel: null };
  }
  const events: FrontendDisplayEvent[] = last.display_events;
  const several =
    events.length > 1 || events.some((event) => event.data.allow_multiple === true || isSuggestion(event.type));
  const picked = state.selections.some((entry) => entry.messageId === last.id && entry.applied);
  const submitLabel = several && picked ? (events[0].type === 'options' ? 'Add selected' : 'Add to Mind') : null;
  return { shimmer: null, showRating: hasRatingHandlers, submitLabel };
}

export function createAssistantStandIn() {
  let state = emptySession();
  let continueVisible = false;
  const footers = new Map<string, { state: ChatSessionState; footer: ChatFooter }>();
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  const notify = () => {
    for (const listener of listeners) listener();
  };
  const footerFor = (hasRatingHandlers: boolean) => {
    const key = String(hasRatingHandlers);
    const cached = footers.get(key);
    if (cached && cached.state === state) return cached.footer;
    const footer = footerOf(state, hasRatingHandlers);
    footers.set(key, { state, footer });
    return footer;
  };

  const standIn = {
    // ---- control of the stand-in ----
    setSession(next: Partial<ChatSessionState>) {
      state = { ...state, ...next };
      notify();
    },
    setContinueVisible(visible: boolean) {
      continueVisible = visible;
      notify();
    },
    reset() {
      state = emptySession();
      continueVisible = false;
      notify();
    },

    // ---- the facade's exports ----
    useChatSession: () => useSyncExternalStore(subscribe, () => state),
    getChatSession: () => state,
    sendMessage: vi.fn(async (text: string, hideUserMessage?: boolean) => {
      void text;
      void hideUserMessage;
    }),
    handleToolAction: vi.fn(async () => true),
    stopStreaming: vi.fn(),
    resetSession: vi.fn(),
    toggleSelection: vi.fn((messageId: string, type: DisplayEventType, id: string) => {
      const message = state.messages.find((candidate) => candidate.id === messageId);
      if (!message) return;
      const own = state.selections.filter((entry) => entry.messageId === messageId);
      const base = own.length > 0 ? own : seedEntries(message, type);
      const flipped = base.map((entry) => (entry.id === id ? { ...entry, applied: !entry.applied } : entry));
      standIn.setSession({
        selections: [...state.selections.filter((entry) => entry.messageId !== messageId), ...flipped],
      });
    }),
    useChatFooter: (hasRatingHandlers: boolean) => useSyncExternalStore(subscribe, () => footerFor(hasRatingHandlers)),
    isGroupDisabled: (messageId: string) => {
      if (state.loading.streaming || state.loading.callingTool) return true;
      const last = [...state.messages].reverse().find((message) => message.role === 'assistant');
      return !last || last.id !== messageId;
    },
    validateChatMessage: (text: string) => {
      if (text.length === 0) return 'Message is required';
      if (text.length > 1000) return 'Message must be less than 1000 characters';
      return null;
    },
    isWebAddress: (text: string) => {
      try {
        const url = new URL(text.trim());
        return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname.includes('.');
      } catch {
        return false;
      }
    },
    startGuidedSetUp: vi.fn(async () => true),
    submitSetUpSelections: vi.fn(async (messageId: string) => {
      void messageId;
    }),
    addLinkInSetUp: vi.fn(async (text: string) => {
      void text;
    }),
    addFileInSetUp: vi.fn(async (file: File) => {
      void file;
    }),
    useSetUpContinueVisible: () => useSyncExternalStore(subscribe, () => continueVisible),
    continueAfterSetUp: vi.fn(async () => '/kb-1/library'),
  };
  return standIn;
}

export type AssistantStandIn = ReturnType<typeof createAssistantStandIn>;

// ---- message fixtures ----

let stamp = 0;
export function assistantMessage(
  content: string,
  displayEvents: FrontendDisplayEvent[] = [],
  id?: string,
): ChatMessage {
  stamp += 1;
  return {
    id: id ?? `assistant-${stamp}`,
    role: 'assistant',
    content,
    timestamp: new Date(0).toISOString(),
    tool_calls: [],
    display_events: displayEvents,
  };
}

export function userMessage(content: string, displayEvents: FrontendDisplayEvent[] = []): ChatMessage {
  stamp += 1;
  return {
    id: `user-${stamp}`,
    role: 'user',
    content,
    timestamp: new Date(0).toISOString(),
    tool_calls: [],
    display_events: displayEvents,
  };
}

export const optionsEvent = (options: { id: string; value: string; label: string }[], allowMultiple = false) =>
  ({ type: 'options', data: { allow_multiple: allowMultiple, options } }) satisfies FrontendDisplayEvent;

export const areaEvent = (id: string, name: string, color = 'teal') =>
  ({
    type: 'area_suggestion',
    data: { area: { id, name, color, applied: false, suggestion: true } },
  }) satisfies FrontendDisplayEvent;

export const nodeEvent = (id: string, name: string) =>
  ({
    type: 'node_suggestion',
    data: { node: { id, name, description: '', type: 'Note' } },
  }) satisfies FrontendDisplayEvent;

export const resourceEvent = (id: string, name: string, url: string) =>
  ({
    type: 'resource_suggestion',
    data: { resource: { id, name, description: '', type: 'Resource', resource: { url } } },
  }) satisfies FrontendDisplayEvent;

export const createdEvent = (id: string, name: string, url: string) =>
  ({
    type: 'resource_created',
    data: { resource: { id, name, description: '', type: 'Resource', resource: { url } } },
  }) satisfies FrontendDisplayEvent;
