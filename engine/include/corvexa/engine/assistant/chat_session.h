// ChatSession: the streamed chat with the assistant service. It sends a
// message, reads the answer's server-sent events as they arrive and keeps the
// session state in the `chat` slice (chat_slice.h), and posts the user's
// actions.
//
// Chat request: POST assistantApiUrl + "/api/onboarding/chat" with exactly
// the headers Authorization ("Bearer " + the user token), X-Zelph-KB-Token
// (the holder's mind token) and Content-Type (application/json), body
// {message, stream: true, session_id once known}, no time limit. Any status
// outside 2xx, and a connection that fails, is a connection error: `error`
// becomes "Connection error" and the answer "Something went wrong. Please
// try again later.".
//
// Events (`data` is a JSON {responseType, data}; only `message` events count):
//   session_id          keeps data.sessionId for every later message/action
//   text                appends data.content to the answer
//   tool_call_started   adds a ToolCallEvent (started); callingTool on
//   tool_call_completed marks that call completed with its result;
//                       callingTool off
//   display_event       appends the event to the answer's display_events
//                       (re-creating the answer if it is gone) and to
//                       displayEvents
//   error               the answer's text becomes data.error; streaming and
//                       callingTool off; `error` set; the stream stays open
//   stream_complete     finishes the answer
// The end of the response finishes the answer too. Unknown types are
// ignored; unreadable data is logged and ignored.
//
// The user token: the holder's user token, else its access token, else the
// session's; one whose `exp` is at or before now is refreshed first through
// the refresh operation; without any the user is signed out and nothing is
// sent.
//
// A guard set synchronously by sendMessage keeps a second message from
// starting while one streams; completion, a connection error, an `error`
// event, stopStreaming and resetSession clear it.
//
// Single-threaded. The environment must outlive the session; callbacks of
// the transport that arrive after the session is gone do nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvexa/engine/assistant/sse_parser.h"
#include "corvexa/engine/operations/client_services.h"

namespace corvexa::engine {

inline constexpr const char* kAlreadyStreaming = "Already streaming, ignoring new request";
inline constexpr const char* kConnectionError = "Connection error";
inline constexpr const char* kSomethingWentWrong = "Something went wrong. Please try again later.";
inline constexpr const char* kNoActiveSession = "No active session";

class ChatSession : public std::enable_shared_from_this<ChatSession> {
 public:
  explicit ChatSession(OperationEnv& env) : env_(env) {}

  // Sends `text` and reads the answer. `done` runs once the answer has
  // finished or failed, or at once when the message is not sent (a stream
  // is running, no token).
  void sendMessage(std::string text, bool hideUserMessage, std::function<void()> done);

  // Posts {type, data, session_id} of `action`. `done` gets nothing on
  // success, else the failure text ("No active session", "HTTP <status>:
  // <statusText>", or the transport's message), which is also kept in
  // `error` (except for the missing session).
  void handleToolAction(const json::Value& action,
                        std::function<void(std::optional<std::string> failure)> done);

  // Closes the open stream and clears `streaming`; the text so far stays.
  void stopStreaming();
  // Closes the open stream and empties the session state.
  void resetSession();

  bool guarded() const { return guard_; }

  // The message shape the set-up flow appends (ids as the session makes
  // them: prefix "-" and the time in milliseconds, unique in the list).
  std::string newMessageId(const std::string& prefix) const;

 private:
  using TokenDone = std::function<void(std::optional<std::string>)>;
  void withUserToken(TokenDone next);
  void openStream(const std::string& text, const std::string& token);
  void onEvent(uint64_t generation, const SseEvent& event);
  void finishAnswer();
  void connectionError();
  void closeStream();
  void release();  // clears the guard and runs the waiting `done`
  void setState(const json::Value& partial);
  void setLoading(const char* flag, bool on);
  // Changes the answer message (appended again when gone and `recreate`).
  void editAnswer(const std::function<void(json::Value&, json::Allocator&)>& change, bool recreate);
  void log(const std::string& line);

  OperationEnv& env_;
  bool guard_ = false;
  std::optional<uint64_t> stream_;  // the transport's id of the open stream
  uint64_t generation_ = 0;         // bumped whenever a stream is closed
  bool errored_ = false;            // an `error` event came on this stream
  SseParser parser_;
  std::string answer_;
  std::string answerId_;
  std::function<void()> waiting_;
};

// The reason phrase of an HTTP status ("Conflict" for 409); empty when unknown.
std::string httpStatusText(int status);

}  // namespace corvexa::engine
