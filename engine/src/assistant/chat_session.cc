/*
 * Runs one assistant conversation: a message goes out as a POST whose streamed events are written
 * into the chat state as they arrive, and tool actions go out as separate requests. sendMessage
 * raises guard_, gets a token through withUserToken, stores the user's message with an empty
 * answer, then calls openStream. Stream bytes pass through parser_ to onEvent, which edits the
 * message named by answerId_. generation_ lets callbacks of a closed stream be told apart and
 * dropped. Finishing, failing, stopping and resetting end in release(), which lowers guard_ and
 * runs the sender's callback.
 */
#include "corvexa/engine/assistant/chat_session.h"

#include "corvexa/engine/assistant/chat_slice.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/time/timestamp.h"

namespace corvexa::engine {
namespace {

constexpr const char* kUnknownError = "Unknown error";

// The copy lives in `alloc`, so it can be edited and moved into a new document without touching
// the store. The fallback type covers a missing value only; a value of another type is copied as
// it is.
json::Value copyOf(const json::Value* v, json::Allocator& alloc, rapidjson::Type fallback) {
  return v ? json::Value(*v, alloc) : json::Value(fallback);
}

// A missing slice, a value that is not a string and an empty string give the same nullopt, so
// callers can chain this after other sources.
std::optional<std::string> sessionField(const Store& store, const char* field) {
  const auto* slice = dynamic_cast<const JsonSlice*>(store.slice("session"));
  const json::Value* v = slice ? slice->get(field) : nullptr;
  if (v && v->IsString() && v->GetStringLength() > 0) return std::string(v->GetString());
  return std::nullopt;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

}  // namespace

// Unlisted codes give an empty string, so the caller's message for 418 is "HTTP 418: " with
// nothing after the colon, while 404 gives "HTTP 404: Not Found".
std::string httpStatusText(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

void ChatSession::log(const std::string& line) {
  if (env_.api.console) env_.api.console(line);
}

void ChatSession::setState(const json::Value& partial) {
  env_.store.dispatch("chat/setState", partial);
}

// Sends an object with a single flag. The chat slice merges it, so the flags not named here keep
// their values.
void ChatSession::setLoading(const char* flag, bool on) {
  json::Document loading(rapidjson::kObjectType);
  loading.AddMember(json::makeString(flag, loading.GetAllocator()), json::Value(on),
                    loading.GetAllocator());
  env_.store.dispatch("chat/setLoading", loading);
}

// Builds the id from the prefix and the current time, then adds a counter while the id is in use:
// if "user-1000" is taken, "user-1000-2" is tried, then "user-1000-3". It looks at the stored
// messages, so a message not yet dispatched is not counted.
std::string ChatSession::newMessageId(const std::string& prefix) const {
  std::string base = prefix + "-" + std::to_string(env_.api.scheduler.now());
  const json::Value* messages = chatField(env_.store, "messages");
  auto taken = [messages](const std::string& id) {
    if (!messages || !messages->IsArray()) return false;
    for (const auto& m : messages->GetArray()) {
      if (idText(json::member(m, "id")) == id) return true;
    }
    return false;
  };
  std::string id = base;
  for (int n = 2; taken(id); ++n) id = base + "-" + std::to_string(n);
  return id;
}

// Copies the stored message list, lets `change` edit the answer in the copy, and dispatches the
// whole list. If the answer is no longer there, the call does nothing unless `recreate` is set, in
// which case a new answer is appended first.
void ChatSession::editAnswer(const std::function<void(json::Value&, json::Allocator&)>& change,
                             bool recreate) {
  json::Document state(rapidjson::kObjectType);
  auto& alloc = state.GetAllocator();
  json::Value messages = copyOf(chatField(env_.store, "messages"), alloc, rapidjson::kArrayType);
  json::Value* answer = nullptr;
  for (auto& m : messages.GetArray()) {
    if (idText(json::member(m, "id")) == answerId_) answer = &m;
  }
  if (!answer) {
    if (!recreate) return;
    json::Value m(rapidjson::kObjectType);
    m.AddMember("id", json::makeString(answerId_, alloc), alloc);
    m.AddMember("role", "assistant", alloc);
    // The rebuilt answer starts with the text gathered so far, so earlier text events are not lost
    // with the old message.
    m.AddMember("content", json::makeString(answer_, alloc), alloc);
    m.AddMember("timestamp", json::makeString(formatIsoTimestamp(env_.api.scheduler.now()), alloc),
                alloc);
    m.AddMember("tool_calls", json::Value(rapidjson::kArrayType), alloc);
    m.AddMember("display_events", json::Value(rapidjson::kArrayType), alloc);
    messages.PushBack(m, alloc);
    // Taken after PushBack, which empties `m` by moving it and may reallocate the array; a pointer
    // to `m` would edit a null value.
    answer = &messages[messages.Size() - 1];
  }
  // Must run before the next line, since AddMember moves `messages` into `state`.
  change(*answer, alloc);
  state.AddMember("messages", messages, alloc);
  setState(state);
}

namespace {
// AddMember does not look for an existing name, so adding without this test would leave two
// "content" members.
void setContent(json::Value& message, const std::string& text, json::Allocator& alloc) {
  if (message.HasMember("content")) {
    message["content"] = json::makeString(text, alloc);
  } else {
    message.AddMember("content", json::makeString(text, alloc), alloc);
  }
}
}  // namespace

// Tries the user token, then the access token, then the session slice. With none of them it starts
// a logout and passes nullopt. An expired token is refreshed first, so `next` may run later, and
// it does not run at all if the session is destroyed during the refresh.
void ChatSession::withUserToken(TokenDone next) {
  AuthData& auth = env_.api.auth;
  std::optional<std::string> token = auth.userToken();
  if (!token || token->empty()) token = auth.accessToken();
  if (!token || token->empty()) token = sessionField(env_.store, "accessToken");
  if (!token || token->empty()) {
    operations::logout(env_, json::Value(), MessageCallback(), [](std::string) {});
    return next(std::nullopt);
  }
  auto claims = jwt::decodePayload(*token);
  // A token that cannot be decoded has no `exp` here and is passed on unchanged, leaving the
  // server to judge it.
  const json::Value* exp = claims.isOk() ? json::member(claims.value(), "exp") : nullptr;
  // `exp` counts seconds and the scheduler milliseconds, so 1700000000999 becomes 1700000000. A
  // token whose `exp` equals that second already counts as expired, because the test below is
  // strictly greater.
  int64_t nowSec = env_.api.scheduler.now() / 1000;
  if (!exp || !exp->IsNumber() || static_cast<int64_t>(exp->GetDouble()) > nowSec) {
    return next(token);  // not expired, or not a token that says
  }
  json::Document args(rapidjson::kObjectType);
  std::optional<std::string> refresh = auth.refreshToken();
  if (!refresh) refresh = sessionField(env_.store, "refreshToken");
  // With no refresh token in either place the operation still runs, with an empty string.
  args.AddMember("refreshToken", json::makeString(refresh.value_or(""), args.GetAllocator()),
                 args.GetAllocator());
  args.AddMember("application",
                 json::makeString(env_.api.settings.applicationName, args.GetAllocator()),
                 args.GetAllocator());
  // A weak pointer, so a pending refresh does not keep the session alive.
  std::weak_ptr<ChatSession> self = weak_from_this();
  operations::refreshToken(env_, args, MessageCallback(), [self, next, token](std::string) {
    auto s = self.lock();
    if (!s) return;
    // The holder's token after the refresh (the old
    // one when the refresh gave nothing).
    auto fresh = s->env_.api.auth.userToken();
    next(fresh && !fresh->empty() ? fresh : token);
  });
}

// Accepts one message at a time. If one is in progress, `done` runs at once and the text is
// dropped; otherwise `done` is kept in waiting_ until release() runs it, whether the answer
// finished, failed or was stopped.
void ChatSession::sendMessage(std::string text, bool hideUserMessage, std::function<void()> done) {
  if (guard_) {
    log(kAlreadyStreaming);
    if (done) done();
    return;
  }
  // Raised before the token is fetched, because a refresh can take a while and a second send in
  // that time must be turned away.
  guard_ = true;
  waiting_ = std::move(done);
  // Stopping and resetting raise generation_. If the user stops and sends again while the first
  // token is pending, guard_ is true once more, and this number is what shows that the first send
  // is stale.
  uint64_t generation = generation_;
  std::weak_ptr<ChatSession> self = weak_from_this();
  withUserToken([self, generation, text, hideUserMessage](std::optional<std::string> token) {
    auto s = self.lock();
    if (!s || !s->guard_ || s->generation_ != generation) return;  // stopped meanwhile
    // Nothing has been stored yet at this point, so giving up leaves the message list as it was.
    if (!token) return s->release();
    s->closeStream();  // an earlier stream left open after an `error` event
    s->answer_.clear();
    s->errored_ = false;
    int64_t now = s->env_.api.scheduler.now();
    std::string timestamp = formatIsoTimestamp(now);
    json::Document state(rapidjson::kObjectType);
    auto& alloc = state.GetAllocator();
    json::Value messages =
        copyOf(chatField(s->env_.store, "messages"), alloc, rapidjson::kArrayType);
    // Appends to the local copy, so both new messages reach the store in one dispatch and share
    // one timestamp.
    auto message = [&](const std::string& id, const char* role, const std::string& content) {
      json::Value m(rapidjson::kObjectType);
      m.AddMember("id", json::makeString(id, alloc), alloc);
      m.AddMember("role", json::makeString(role, alloc), alloc);
      m.AddMember("content", json::makeString(content, alloc), alloc);
      m.AddMember("timestamp", json::makeString(timestamp, alloc), alloc);
      m.AddMember("tool_calls", json::Value(rapidjson::kArrayType), alloc);
      m.AddMember("display_events", json::Value(rapidjson::kArrayType), alloc);
      messages.PushBack(m, alloc);
    };
    // A hidden message is left out of the list but its text is still sent to the server.
    if (!hideUserMessage) message(s->newMessageId("user"), "user", text);
    // The answer's id is unique among the messages as they will be.
    s->answerId_ = "assistant-" + std::to_string(now);
    // Checks the local copy instead of calling newMessageId, which reads the store and would not
    // see the user message just added. If "assistant-1000" is taken, "assistant-1000-2" comes
    // next.
    for (int n = 2;; ++n) {
      bool taken = false;
      for (const auto& m : messages.GetArray())
        taken |= idText(json::member(m, "id")) == s->answerId_;
      if (!taken) break;
      s->answerId_ = "assistant-" + std::to_string(now) + "-" + std::to_string(n);
    }
    // An empty answer to begin with; text events find it by answerId_ and fill it.
    message(s->answerId_, "assistant", "");
    state.AddMember("messages", messages, alloc);
    // These two lists belong to the current turn and start empty. Display events of earlier
    // answers remain inside their own messages.
    state.AddMember("toolCalls", json::Value(rapidjson::kArrayType), alloc);
    state.AddMember("displayEvents", json::Value(rapidjson::kArrayType), alloc);
    state.AddMember("error", json::Value(), alloc);
    json::Value loading(rapidjson::kObjectType);
    loading.AddMember("streaming", true, alloc);
    state.AddMember("loading", loading, alloc);
    // The store must hold the answer before the stream opens, since a text event whose answer is
    // not found changes no message.
    s->setState(state);
    s->openStream(text, *token);
  });
}

// Starts the request and ties its handlers to a new generation number. Handlers reach the session
// through `live`, which gives null once the session is destroyed or the number has moved on.
void ChatSession::openStream(const std::string& text, const std::string& token) {
  HttpRequest request;
  request.method = "POST";
  request.url = env_.api.settings.assistantApiUrl + "/api/onboarding/chat";
  request.headers = {
      {"Authorization", "Bearer " + token},
      {"X-Zelph-KB-Token", env_.api.auth.kbToken().value_or("")},
      {"Content-Type", "application/json"},
  };
  json::Writer w;
  w.StartObject();
  w.Key("message");
  w.String(text);
  w.Key("stream");
  w.Bool(true);
  // Left out until a `session_id` event has stored an id; later messages then carry it and
  // continue the same session.
  const json::Value* sessionId = chatField(env_.store, "sessionId");
  if (sessionId && sessionId->IsString()) {
    w.Key("session_id");
    w.String(std::string_view(sessionId->GetString(), sessionId->GetStringLength()));
  }
  w.EndObject();
  request.body = w.str();
  request.timeoutMs = 0;  // an answer streams for as long as it takes

  // Drops a half-read event of the previous stream, which would otherwise be joined to the first
  // bytes of this one.
  parser_.reset();
  uint64_t generation = ++generation_;
  std::weak_ptr<ChatSession> self = weak_from_this();
  // The shared pointer it returns keeps the session alive while a handler runs, even if a callback
  // lets go of the last other owner.
  auto live = [self, generation]() -> std::shared_ptr<ChatSession> {
    auto s = self.lock();
    return s && s->generation_ == generation ? s : nullptr;
  };
  HttpTransport::StreamHandlers handlers;
  handlers.head = [live](int status, const HttpHeaders&) {
    // connectionError() raises generation_, so the body and the end of a refused response are
    // ignored afterwards.
    if (auto s = live(); s && !isSuccess(status)) s->connectionError();
  };
  handlers.chunk = [live, generation](std::string_view bytes) {
    auto s = live();
    if (!s) return;
    // A plain pointer is enough, because `s` outlives the feed call.
    ChatSession* session = s.get();
    s->parser_.feed(bytes,
                    [session, generation](const SseEvent& e) { session->onEvent(generation, e); });
  };
  handlers.done = [live, generation](TransportResult result) {
    auto s = live();
    if (!s) return;
    // The request is over, so the handle is dropped first and closeStream() has nothing to abort.
    s->stream_.reset();
    if (result.kind != TransportResult::Kind::kResponse || !isSuccess(result.response.status)) {
      return s->connectionError();
    }
    ChatSession* session = s.get();
    s->parser_.finish(
        [session, generation](const SseEvent& e) { session->onEvent(generation, e); });
    if (s->generation_ != generation) return;  // the last event finished it
    if (s->errored_) {
      s->closeStream();  // the error text stays as the answer
      return;
    }
    // Reached when the server closed the stream without a `stream_complete` event; the text
    // received counts as the full answer.
    s->finishAnswer();
  };
  stream_ = env_.api.transport.stream(std::move(request), std::move(handlers));
}

// Turns one event into state changes according to its `responseType`. Events of an old generation,
// events not named "message" and data that is not a JSON object change nothing.
void ChatSession::onEvent(uint64_t generation, const SseEvent& event) {
  if (generation != generation_ || event.event != "message") return;
  auto parsed = json::parse(event.data);
  if (!parsed.isOk() || !parsed.value().IsObject()) {
    log("[chat] ignoring an event whose data is not JSON: " + event.data);
    return;
  }
  const json::Value& response = parsed.value();
  std::string type = json::getString(response, "responseType");
  // Stands in for missing or non-object `data`, so the branches can read members without testing.
  // It is static because `data` is a reference to it.
  static const json::Value kNoData(rapidjson::kObjectType);
  const json::Value* dataPtr = json::member(response, "data");
  const json::Value& data = dataPtr && dataPtr->IsObject() ? *dataPtr : kNoData;

  json::Document state(rapidjson::kObjectType);
  auto& alloc = state.GetAllocator();
  if (type == "session_id") {
    std::string id = idText(json::member(data, "sessionId"));
    if (id.empty()) return;
    state.AddMember("sessionId", json::makeString(id, alloc), alloc);
    setState(state);
  } else if (type == "text") {
    std::string content = json::getString(data, "content");
    if (content.empty()) return;
    // The full text is kept here and written whole each time: after "Hel" and "lo" the message
    // content is set to "Hello".
    answer_ += content;
    editAnswer([this](json::Value& m, json::Allocator& a) { setContent(m, answer_, a); }, false);
  } else if (type == "tool_call_started") {
    json::Value calls = copyOf(chatField(env_.store, "toolCalls"), alloc, rapidjson::kArrayType);
    json::Value call(rapidjson::kObjectType);
    call.AddMember("id", json::makeString(idText(json::member(data, "toolCallId")), alloc), alloc);
    call.AddMember("toolName", json::makeString(json::getString(data, "toolName"), alloc), alloc);
    call.AddMember("displayName", json::makeString(json::getString(data, "displayName"), alloc),
                   alloc);
    call.AddMember("status", "started", alloc);
    call.AddMember("timestamp",
                   json::makeString(formatIsoTimestamp(env_.api.scheduler.now()), alloc), alloc);
    // Copied, because `parsed` owns the arguments and is gone when this method returns.
    if (const json::Value* args = json::member(data, "args")) {
      call.AddMember("args", json::Value(*args, alloc), alloc);
    }
    calls.PushBack(call, alloc);
    state.AddMember("toolCalls", calls, alloc);
    json::Value loading(rapidjson::kObjectType);
    loading.AddMember("callingTool", true, alloc);
    state.AddMember("loading", loading, alloc);
    setState(state);
  } else if (type == "tool_call_completed") {
    std::string id = idText(json::member(data, "toolCallId"));
    json::Value calls = copyOf(chatField(env_.store, "toolCalls"), alloc, rapidjson::kArrayType);
    for (auto& call : calls.GetArray()) {
      if (idText(json::member(call, "id")) != id) continue;
      call["status"] = json::Value(rapidjson::StringRef("completed"));
      // Made anew for each matching call, since storing it moves the value out. A missing result
      // is stored as null.
      json::Value result = copyOf(json::member(data, "result"), alloc, rapidjson::kNullType);
      if (call.HasMember("result")) {
        call["result"] = result;
      } else {
        call.AddMember("result", result, alloc);
      }
    }
    state.AddMember("toolCalls", calls, alloc);
    json::Value loading(rapidjson::kObjectType);
    loading.AddMember("callingTool", false, alloc);
    state.AddMember("loading", loading, alloc);
    setState(state);
  } else if (type == "display_event") {
    // A copy of its own, because the event goes into two lists built in different documents: the
    // answer's `display_events` and the top-level `displayEvents`.
    json::Document event;
    event.CopyFrom(data, event.GetAllocator());
    editAnswer(
        [&event](json::Value& m, json::Allocator& a) {
          // A member of the wrong type is removed before the array is added, so the name does not
          // appear twice.
          if (!m.HasMember("display_events") || !m["display_events"].IsArray()) {
            m.RemoveMember("display_events");
            m.AddMember("display_events", json::Value(rapidjson::kArrayType), a);
          }
          m["display_events"].PushBack(json::Value(event, a), a);
        },
        true);
    json::Value events =
        copyOf(chatField(env_.store, "displayEvents"), alloc, rapidjson::kArrayType);
    events.PushBack(json::Value(event, alloc), alloc);
    state.AddMember("displayEvents", events, alloc);
    setState(state);
  } else if (type == "error") {
    std::string text = json::getString(data, "error");
    editAnswer([&text](json::Value& m, json::Allocator& a) { setContent(m, text, a); }, false);
    json::Value loading(rapidjson::kObjectType);
    loading.AddMember("streaming", false, alloc);
    loading.AddMember("callingTool", false, alloc);
    state.AddMember("loading", loading, alloc);
    state.AddMember("error", json::makeString(text, alloc), alloc);
    setState(state);
    // Set before release(), whose callback may send again at once; the new send clears this flag,
    // and setting it later would mark the new answer as failed. While it is set, finishAnswer()
    // does not write answer_ over the message.
    errored_ = true;
    release();  // the stream stays open; the user may send again
  } else if (type == "stream_complete") {
    finishAnswer();
  }
  // Other types are for newer clients.
}

// Ends a turn normally. The order matters: release() comes last because its callback may start a
// new send, and clearing the flag or closing the stream after that would hit the new turn.
void ChatSession::finishAnswer() {
  if (!answer_.empty() && !errored_) {
    editAnswer([this](json::Value& m, json::Allocator& a) { setContent(m, answer_, a); }, false);
  }
  setLoading("streaming", false);
  closeStream();
  release();
}

// Closes the stream first, so late events cannot overwrite the failure text. The `error` field and
// the answer's content get different texts, and what had streamed into the answer is replaced.
void ChatSession::connectionError() {
  closeStream();
  json::Document state(rapidjson::kObjectType);
  auto& alloc = state.GetAllocator();
  json::Value loading(rapidjson::kObjectType);
  loading.AddMember("streaming", false, alloc);
  state.AddMember("loading", loading, alloc);
  state.AddMember("error", json::makeString(kConnectionError, alloc), alloc);
  setState(state);
  editAnswer([](json::Value& m, json::Allocator& a) { setContent(m, kSomethingWentWrong, a); },
             false);
  release();
}

// Can be called with no stream open. The number still goes up, which cancels a send that is
// waiting for its token.
void ChatSession::closeStream() {
  if (stream_) env_.api.transport.abort(*stream_);
  stream_.reset();
  ++generation_;
}

// The callback is moved out and guard_ lowered before it runs, so it may call sendMessage, which
// stores a new callback in waiting_. The explicit null is needed because a moved-from function has
// no specified content.
void ChatSession::release() {
  guard_ = false;
  auto waiting = std::move(waiting_);
  waiting_ = nullptr;
  if (waiting) waiting();
}

// The answer keeps the text that had arrived. The callback of the stopped send still runs, through
// release().
void ChatSession::stopStreaming() {
  closeStream();
  setLoading("streaming", false);
  release();
}

// With `sessionId` back to null, the next message goes out without a session id. The stream is
// closed first, so none of its events can write into the emptied state.
void ChatSession::resetSession() {
  closeStream();
  answer_.clear();
  json::Document state;
  state.Parse(
      R"({"messages":[],"error":null,"sessionId":null,"toolCalls":[],"displayEvents":[],"selections":[],"loading":{"streaming":false}})");
  setState(state);
  release();
}

// Posts a tool action for the current session. `done` gets nullopt on success and the failure text
// otherwise; it is not called if the session is destroyed meanwhile. guard_ is not consulted, so
// an action can run beside a streaming answer.
void ChatSession::handleToolAction(const json::Value& action,
                                   std::function<void(std::optional<std::string>)> done) {
  const json::Value* sessionId = chatField(env_.store, "sessionId");
  if (!sessionId || !sessionId->IsString() || sessionId->GetStringLength() == 0) {
    return done(std::string(kNoActiveSession));
  }
  // The body is written now, because `action` is a reference that may not outlive this call and
  // the token can arrive later.
  json::Writer w;
  w.StartObject();
  w.Key("type");
  w.String(json::getString(action, "type"));
  w.Key("data");
  const json::Value* data = json::member(action, "data");
  // An action without data is sent with an empty object, so the key is present either way.
  if (data) {
    w.value(*data);
  } else {
    w.StartObject();
    w.EndObject();
  }
  w.Key("session_id");
  w.String(std::string_view(sessionId->GetString(), sessionId->GetStringLength()));
  w.EndObject();
  std::string body = w.str();

  json::Document state;
  state.Parse(R"({"loading":{"callingTool":true},"error":null})");
  setState(state);
  std::weak_ptr<ChatSession> self = weak_from_this();
  // Clears `callingTool` and reports the failure. `keep` decides whether the text also goes into
  // the `error` field; without a token it does not, as withUserToken has already started a logout.
  auto fail = [self, done](std::string failure, bool keep) {
    auto s = self.lock();
    if (!s) return;
    json::Document st(rapidjson::kObjectType);
    auto& alloc = st.GetAllocator();
    json::Value loading(rapidjson::kObjectType);
    loading.AddMember("callingTool", false, alloc);
    st.AddMember("loading", loading, alloc);
    if (keep) st.AddMember("error", json::makeString(failure, alloc), alloc);
    s->setState(st);
    done(std::move(failure));
  };
  withUserToken([self, body, done, fail](std::optional<std::string> token) {
    auto s = self.lock();
    if (!s) return;
    if (!token) return fail(kUnknownError, false);
    HttpRequest request;
    request.method = "POST";
    request.url = s->env_.api.settings.assistantApiUrl + "/api/onboarding/action";
    request.headers = {
        {"Authorization", "Bearer " + *token},
        {"X-Zelph-KB-Token", s->env_.api.auth.kbToken().value_or("")},
        {"Content-Type", "application/json"},
    };
    request.body = body;
    s->env_.api.transport.send(
        std::move(request), HttpTransport::Progress(), [self, done, fail](TransportResult result) {
          auto s = self.lock();
          if (!s) return;
          // No HTTP response arrived, so there is no status to report; the transport's message is
          // used, or the general text if that is empty.
          if (result.kind != TransportResult::Kind::kResponse) {
            return fail(result.message.empty() ? kUnknownError : result.message, true);
          }
          int status = result.response.status;
          if (!isSuccess(status)) {
            s->log("[chat] action refused: " + result.response.body);
            return fail("HTTP " + std::to_string(status) + ": " + httpStatusText(status), true);
          }
          // The reply is JSON that nothing here needs.
          json::Document st;
          // A successful action empties the list of tool calls. The state is set before `done`, so
          // the caller already sees it.
          st.Parse(R"({"toolCalls":[],"loading":{"callingTool":false}})");
          s->setState(st);
          done(std::nullopt);
        });
  });
}

}  // namespace corvexa::engine
