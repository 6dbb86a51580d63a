// The store operations of the streamed chat and of the guided set-up of a
// first mind, registered by ClientServices. Each answers {"result",
// "reports"} like every operation; none reports anything.
//
// Chat (one ChatSession per engine, chat_session.h):
//   sendMessage({text, hideUserMessage?} | text)   true once the answer has
//                        finished or failed (also when it was not sent)
//   handleToolAction({type, data})  {ok, error}: error is the failure text
//   stopStreaming, resetSession     true
//
// Guided set-up:
//   startGuidedSetUp({date})  reads the minds; takes the user's own mind
//                        whose name contains "Corvexa Knowledge Base", else
//                        the user's last own mind; with none creates
//                        "Corvexa Knowledge Base - " + date (private, with
//                        the onboarding description). Minds shared with the
//                        user are never taken. Opens it (syncKB). true, or
//                        false when any step fails
//   submitSetUpSelections(messageId | {messageId})  acts on the message's
//                        picks by the type of the first: options send the
//                        applied values; areas are accepted or declined all
//                        at once, confirm_areas is posted and the summary
//                        sent; node and resource suggestions are accepted or
//                        declined, approve_node / approve_resource posted
//                        for each accepted one and the summary sent. The
//                        callingTool mark is cleared at the end, also after
//                        a failure. true once done (false after a failure)
//   addLinkInSetUp(text | {text})   a web address is enriched (enrichLink)
//                        and saved as a link item (createResources); the
//                        chat gets the item as a user bubble and an
//                        assistant bubble, and 200 ms later the message
//                        "I've added 1 node to my knowledge base." goes out.
//                        Other text is ignored. uploading is set meanwhile.
//                        true when an item was saved; failures only go to
//                        the console
//   addFileInSetUp({files: [file handle]})  the same for a file item
//   continueAfterSetUp   completes CORVEXA_AI_V2, reloads the minds and opens
//                        the open mind again, all at once; gives the path to
//                        load: "/{id}/library", or "/" without an open mind
//
// The enrichment and the creation of items are the engine's operations
// "enrichLink" and "createResources", reached by name.
#pragma once

#include <memory>
#include <vector>

#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/engine.h"

namespace corvexa::engine {

class ChatSession;

inline constexpr const char* kSetUpMindName = "Corvexa Knowledge Base";
inline constexpr const char* kSetUpMindDescription =
    "Personal knowledge base created during onboarding";
inline constexpr const char* kSavedNodeText = "I've saved this node to your knowledge base.";
inline constexpr const char* kAddedOneNodeText = "I've added 1 node to my knowledge base.";
inline constexpr int64_t kAcknowledgeDelayMs = 200;
inline constexpr const char* kSetUpStepKey = "CORVEXA_AI_V2";

// The operations above, sharing `session`. `engine` and `env` must outlive
// them.
std::vector<operations::NamedStoreOperation> assistantOperations(
    Engine& engine, OperationEnv& env, std::shared_ptr<ChatSession> session);

// Registers the operations (with a session of their own) and the chat
// selectors into `engine`.
void installAssistant(Engine& engine, OperationEnv& env,
                      const std::function<void(const operations::NamedStoreOperation&)>& add);

// The summary sent after picks: for one area
// "I've added "<name>" to my knowledge base.", else
// "I've added <n> areas to my knowledge base: <names joined by ", ">.".
std::string areasAddedText(const std::vector<std::string>& names);
// "I've added <n> nodes to my knowledge base."
std::string nodesAddedText(size_t count);

}  // namespace corvexa::engine
