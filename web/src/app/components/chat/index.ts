export { StreamedChatView, type StreamedChatViewProps } from './StreamedChatView';
export { ChatMarkdown } from './ChatMarkdown';
export { ACCEPTED_FILE_TYPES } from './ChatInput';
