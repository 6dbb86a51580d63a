export { StreamedChatView, type StreamedChatViewProps } from './StreamedChatView';
export { ChatMarkdown } from './ChatMarkdown';
