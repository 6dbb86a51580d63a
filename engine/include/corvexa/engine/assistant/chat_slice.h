// The `chat` slice: the state of the streamed chat session, held in the
// store so that the chat view reads it through the same subscription as the
// rest of the state. It is never stored between starts (no stored key).
//
//   messages       list     ChatMessage {id, role, content, timestamp,
//                           tool_calls, display_events}
//   sessionId      text?    the server's session id, null before the first
//   toolCalls      list     ToolCallEvent of the current answer
//   displayEvents  list     FrontendDisplayEvent of the current answer
//   loading        object   {streaming, callingTool, uploading}
//   error          text?    the last error text
//   selections     list     SelectionProps {messageId, id, value, type, applied}
//
// Actions:
//   setMessages(list)  setSelections(list)
//   setLoading(partial loading)   merges the flags given
//   setState(partial state)       replaces each field given (the session's
//                                 own updates)
//   toggleSelection({messageId, type, id})   the selection rule: the
//                                 message's selections, or when it has none
//                                 one unselected entry per choice of its
//                                 group of `type`; flips `applied` of the
//                                 entry `id`. Unknown ids change nothing
//   reset                         every field back to its initial value
//
// Selectors:
//   getChatFooter({hasRatingHandlers})  {shimmer, showRating, submitLabel}
//   isChatGroupDisabled(messageId | {messageId})  bool
//   getSetUpContinueVisible             bool
//
// Single-threaded, like the store.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corvexa/engine/store/selectors.h"
#include "corvexa/engine/store/slice.h"

namespace corvexa::engine {

inline constexpr const char* kThinking = "Thinking";
inline constexpr const char* kAddSelected = "Add selected";
inline constexpr const char* kAddToMind = "Add to Mind";
inline constexpr const char* kSetKnowledgeBaseNameTool = "set_knowledge_base_name";

std::unique_ptr<Slice> makeChatSlice();
void addChatSelectors(SelectorRegistry& registry);

// A field of the chat state (null when the slice is missing).
const json::Value* chatField(const Store& store, std::string_view field);

}  // namespace corvexa::engine
