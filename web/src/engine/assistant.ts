// The streamed chat with the assistant and the guided set-up of a first
// mind, as screens use them. The session state lives in the engine's `chat`
// slice; every rule (the event table, selections, the footer, the set-up's
// picks) is the engine's. This file only crosses the binding.
import { call, dispatch, requireModule, select, useSelector } from './core';
import { registerBlob, releaseBlob } from './pageTransport';

export type DisplayEventType =
  'options' | 'area_suggestion' | 'node_suggestion' | 'resource_suggestion' | 'resource_created';

export interface FrontendDisplayEvent {
  type: DisplayEventType;
  data: Record<string, unknown>;
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  timestamp: string;
  tool_calls: unknown[];
  display_events: FrontendDisplayEvent[];
}

export interface ToolCallEvent {
  id: string;
  toolName: string;
  displayName: string;
  status: 'started' | 'completed';
  timestamp: string;
  args?: unknown;
  result?: unknown;
}

export interface SelectionProps {
  messageId: string;
  id: string;
  value: string;
  type: DisplayEventType;
  applied: boolean;
}

export interface UserAction {
  type: string;
  data: Record<string, unknown>;
}

export interface ChatSessionState {
  messages: ChatMessage[];
  sessionId: string | null;
  toolCalls: ToolCallEvent[];
  displayEvents: FrontendDisplayEvent[];
  loading: { streaming: boolean; callingTool: boolean; uploading: boolean };
  error: string | null;
  selections: SelectionProps[];
}

export interface ChatFooter {
  shimmer: string | null;
  showRating: boolean;
  submitLabel: 'Add selected' | 'Add to Mind' | null;
}

// What every engine operation answers.
interface Answer<T> {
  result: T | null;
  reports: unknown[];
}

async function run<T>(name: string, args?: unknown): Promise<T | null> {
  const answer = await call<Answer<T> | null>(name, args);
  return answer ? answer.result : null;
}

// React: the chat session, re-rendering when it changes.
export function useChatSession(): ChatSessionState {
  return useSelector<ChatSessionState>('chat');
}

export function getChatSession(): ChatSessionState {
  return select<ChatSessionState>('chat');
}

// Sends a message and resolves once its answer has finished (or failed).
export async function sendMessage(text: string, hideUserMessage = false): Promise<void> {
  await run<boolean>('sendMessage', { text, hideUserMessage });
}

// Posts an action of the session; false when it failed (the reason is in
// the session's `error`, except for a missing session).
export async function handleToolAction(action: UserAction): Promise<boolean> {
  const answer = await run<{ ok: boolean; error: string | null }>('handleToolAction', action);
  return answer?.ok ?? false;
}

export function stopStreaming(): void {
  void call('stopStreaming');
}

export function resetSession(): void {
  void call('resetSession');
}

// The selection rule of a message's choices.
export function toggleSelection(messageId: string, type: DisplayEventType, id: string): void {
  dispatch('chat/toggleSelection', { messageId, type, id });
}

// React: what the footer under the last message shows.
export function useChatFooter(hasRatingHandlers: boolean): ChatFooter {
  return useSelector<ChatFooter>('getChatFooter', { hasRatingHandlers });
}

// Whether a message's choices are out of reach (while streaming or calling a
// tool, and for every message but the last assistant message).
export function isGroupDisabled(messageId: string): boolean {
  return select<boolean>('isChatGroupDisabled', { messageId });
}

// null when the message may be sent, else the reason to show.
export function validateChatMessage(text: string): string | null {
  return JSON.parse(requireModule().validateChatMessage(text)) as string | null;
}

// The client's one URL test.
export function isWebAddress(text: string): boolean {
  return requireModule().isWebAddress(text);
}

// Chooses (among the user's own minds) or creates the first mind and opens
// it; false keeps the intro view.
export async function startGuidedSetUp(): Promise<boolean> {
  return (await run<boolean>('startGuidedSetUp', { date: new Date().toLocaleDateString() })) === true;
}

export async function submitSetUpSelections(messageId: string): Promise<void> {
  await run<boolean>('submitSetUpSelections', { messageId });
}

export async function addLinkInSetUp(text: string): Promise<void> {
  await run<boolean>('addLinkInSetUp', { text });
}

// The file goes to the upload by a handle; its bytes stay in the page.
export async function addFileInSetUp(file: File): Promise<void> {
  const blobRef = registerBlob(file);
  try {
    await run<boolean>('addFileInSetUp', { files: [{ blobRef, name: file.name, type: file.type }] });
  } finally {
    releaseBlob(blobRef);
  }
}

// React: whether "Continue" stands below the chat.
export function useSetUpContinueVisible(): boolean {
  return useSelector<boolean>('getSetUpContinueVisible');
}

// Completes the set-up; gives the path to load ("/{id}/library", or "/").
export async function continueAfterSetUp(): Promise<string> {
  return (await run<string>('continueAfterSetUp')) ?? '/';
}
