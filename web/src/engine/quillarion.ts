// Typed wrappers of the engine's question-and-answer operations with the
// assistant and of the conversation page's selectors. Every rule lives in
// the engine; these only carry its answers to React.
import { operation, useBusy, useSelector, type BusyState, type MessageCallback } from './core';
import type { INode } from './records';

export interface RelevantDocument {
  nodeId: string;
  score: number;
}

export interface Conversation {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  messageCount: number;
  [k: string]: unknown;
}

export interface ConversationHistorySuggestedDocs {
  id: string;
  score: number;
}

export interface ConversationHistory {
  role: 'user' | 'assistant';
  content: string;
  responseId?: string;
  suggestedDocuments?: ConversationHistorySuggestedDocs[];
  rating?: 'like' | 'dislike';
  [k: string]: unknown;
}

export interface ConversationDetail extends Conversation {
  history: ConversationHistory[];
}

export interface RagResponse {
  question: string;
  answer: string;
  responseId: string;
  relevantDocuments: RelevantDocument[];
  conversation: Conversation;
  [k: string]: unknown;
}

export interface QuillarionState {
  conversations: Conversation[];
  conversation?: ConversationDetail;
}

/** The related-items strip's controls for `count` cards at position `index`. */
export interface RelatedStrip {
  arrows: boolean;
  back: boolean;
  forward: boolean;
  index: number;
  offset: number;
  fade: boolean;
}

/**
 * Asks a question, in the open conversation when `conversationId` is given;
 * `localDate` titles a new conversation's placeholder. Null when no answer came.
 */
export const answerQuestion = (question: string, conversationId?: string, localDate?: string) =>
  operation<RagResponse>('answerQuestion', { question, conversationId, localDate });

export const rateResponse = (
  responseId: string,
  conversationId: string,
  rating: 'like' | 'dislike',
  msgCallback?: MessageCallback,
) => operation<unknown>('rateResponse', { responseId, conversationId, rating }, msgCallback);

export const getConversations = () => operation<Conversation[]>('getConversations');

export const getConversation = (id: string) => operation<ConversationDetail>('getConversation', { id });

/** React: the `quillarion` slice. */
export const useQuillarion = (): QuillarionState => useSelector<QuillarionState>('quillarion');

/** React: the conversations whose title holds `search`, ignoring case. */
export const useFilteredConversations = (search: string): Conversation[] =>
  useSelector<Conversation[]>('filterConversations', { search });

/** React: the loaded items in force among `ids`, in the client's order. */
export const useRelatedItems = (ids: string[]): INode[] => useSelector<INode[]>('relatedItems', { ids });

/** React: the strip's controls. */
export const useRelatedStrip = (count: number, index: number): RelatedStrip =>
  useSelector<RelatedStrip>('relatedStrip', { count, index });

/** React: the busy flag of the conversation operations. */
export const useQuillarionBusy = (): BusyState => useBusy('quillarion');
