#include "corvexa/server/assistant/assistant_routes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <variant>

#include "chat_events.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/token_service.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/json_body.h"
#include "corvexa/server/minds/mind_store.h"
#include "corvexa/server/minds/mind_token.h"
#include "corvexa/server/users/user_store.h"
#include "set_up_script.h"
#include "set_up_turns.h"

namespace corvexa::server {
namespace {

using assistant::ActionRequest;
using assistant::Turn;
using assistant::TurnRequest;

// A message is at most 1,000 characters; a longer one must still arrive
// whole, to be refused in the stream with its own text.
constexpr uint64_t kChatBodyLimit = 16 * 1024;
constexpr uint64_t kActionBodyLimit = 64 * 1024;

std::string_view trimmedHeader(std::optional<std::string_view> header) {
  if (!header) return {};
  std::string_view v = *header;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Who is asking, for which mind, and what they may do there.
struct AssistantCaller {
  std::string userId;
  MindTokenClaims mind;
  MindRole role = MindRole::kNone;
};

// Checks both tokens and reads the caller's role on the mind. The answer to
// send instead when a token is bad (401) or the database fails.
std::variant<AssistantCaller, Response> checkCaller(const AppContext& context,
                                                    const Request& request) {
  TokenService tokens(context);
  std::string_view bearer = bearerToken(request);
  auto subject = tokens.checkIdToken(bearer);
  // The guided set-up may fall back to the access token of the same sign-in.
  if (!subject.isOk()) subject = tokens.checkAccessToken(bearer);
  if (!subject.isOk()) return envelopeError(401, "Unauthorized");
  std::string_view mindToken = trimmedHeader(request.headers.get(kMindTokenHeader));
  if (mindToken.empty()) return envelopeError(401, "A mind token is required");
  auto claims = MindTokens(context).check(mindToken);
  if (!claims.isOk() || claims->userId != subject->userId) {
    return envelopeError(401, "Invalid mind token");
  }

  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  auto user = UserStore(*lease.value()).findById(subject->userId);
  if (!user.isOk()) return internalError("reading the caller", user.status());
  if (!user.value()) return envelopeError(401, "Unauthorized");
  auto role = MindStore(*lease.value()).roleOf(claims->mindId, subject->userId);
  if (!role.isOk()) return internalError("reading a mind's access", role.status());
  return AssistantCaller{subject->userId, std::move(claims).value(), role.value()};
}

// The refusal of a set-up in a mind the caller cannot change, if any.
std::optional<std::string_view> setUpRefusal(const AssistantCaller& caller) {
  if (!canReadMind(caller.role)) return assistant::kMindUnavailable;
  if (!canWriteMind(caller.role) || !caller.mind.modify) return assistant::kViewOnly;
  return std::nullopt;
}

// One chat turn as a stream: the turn runs in a write transaction on a
// worker, its events go out, and the transaction commits only once
// stream_complete has been written. A client that leaves before that rolls
// it back.
class TurnStream : public StreamBody, public std::enable_shared_from_this<TurnStream> {
 public:
  TurnStream(const AppContext& context, const AssistantTuning& tuning, TurnRequest request,
             std::optional<std::string_view> refusal)
      : context_(context), tuning_(tuning), request_(std::move(request)), refusal_(refusal) {}

  void start(std::shared_ptr<StreamWriter> writer) override {
    writer_ = std::move(writer);
    if (refusal_) return refuse(*refusal_);
    auto self = shared_from_this();
    keepOpen(tuning_.replyDelay, [self] { self->runTurn(); });
  }

  void cancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    transaction_.reset();  // rolls back
    lease_.reset();
  }

 private:
  void refuse(std::string_view message) {
    writer_->write(assistant::errorEvent(message));
    writer_->end();
  }

  // Keeps the stream open for `delay` with keep-alive comments, then runs
  // `next` on a worker; nothing when the stream fails first.
  void keepOpen(std::chrono::milliseconds delay, std::function<void()> next) {
    if (delay.count() <= 0) return next();
    writer_->write(std::string(assistant::kKeepAlive));
    auto step = std::min(delay, tuning_.keepAliveInterval);
    auto self = shared_from_this();
    writer_->wait(step, [self, rest = delay - step, next = std::move(next)](bool open) mutable {
      if (open) self->keepOpen(rest, std::move(next));
    });
  }

  // Runs the turn with no lock held (borrowing a connection may wait), then
  // hands its transaction to the stream unless the client has left.
  void runTurn() {
    if (cancelled_) return;
    auto lease = context_.pool().acquire();
    if (!lease.isOk()) return failed("database", lease.status());
    db::Connection& db = *lease.value();
    auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
    if (!tx.isOk()) return failed("starting a set-up turn", tx.status());
    auto ran = assistant::runChatTurn(db, context_, request_);
    if (!ran.isOk()) return failed("running a set-up turn", ran.status());
    Turn turn = std::move(ran).value();
    if (!turn.refused) {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;  // rolled back as `tx` goes
      lease_.emplace(std::move(lease).value());
      transaction_.emplace(std::move(tx).value());
    }
    for (auto& event : turn.events) writer_->write(std::move(event));
    if (turn.refused) return writer_->end();
    auto self = shared_from_this();
    keepOpen(tuning_.completeDelay, [self] { self->complete(); });
  }

  void complete() {
    auto self = shared_from_this();
    writer_->write(assistant::completeEvent(), [self](bool written) { self->settle(written); });
    writer_->end();
  }

  // Commits the turn once its end was written; otherwise rolls it back.
  // Runs on the I/O thread: the commit of a transaction already holding the
  // write lock is quick and waits for no worker.
  void settle(bool written) {
    std::lock_guard lock(mutex_);
    if (written && transaction_ && !cancelled_) {
      Status s = transaction_->commit();
      if (!s.isOk()) internalError("committing a set-up turn", s);
    }
    transaction_.reset();
    lease_.reset();
  }

  void failed(std::string_view what, const Status& status) {
    internalError(what, status);
    refuse(assistant::kSomethingWrong);
  }

  const AppContext& context_;
  const AssistantTuning& tuning_;
  TurnRequest request_;
  std::optional<std::string_view> refusal_;
  std::shared_ptr<StreamWriter> writer_;
  std::atomic<bool> cancelled_{false};
  // Guards the turn's lease and transaction once the turn has run.
  std::mutex mutex_;
  std::optional<db::ConnectionPool::Lease> lease_;
  std::optional<db::Transaction> transaction_;
};

Response chat(const AppContext& context, const AssistantTuning& tuning, Request& request) {
  auto checked = checkCaller(context, request);
  if (auto* refused = std::get_if<Response>(&checked)) return std::move(*refused);
  AssistantCaller& caller = std::get<AssistantCaller>(checked);

  if (auto refused = readJsonBody(request)) return std::move(*refused);
  const json::Value& body = request.json;
  const json::Value* message = body.IsObject() ? json::member(body, "message") : nullptr;
  if (!message || !message->IsString()) return envelopeError(400, "message must be a string");
  TurnRequest turn{caller.userId, caller.mind.mindId, std::nullopt,
                   std::string(message->GetString(), message->GetStringLength())};
  if (const json::Value* session = json::member(body, "session_id");
      session && !session->IsNull()) {
    if (!session->IsString()) return envelopeError(400, "session_id must be a string");
    turn.sessionId = std::string(session->GetString(), session->GetStringLength());
  }

  Response response;
  response.status = 200;
  response.headers.set("Content-Type", "text/event-stream; charset=utf-8");
  response.headers.set("Cache-Control", "no-cache");
  response.stream =
      std::make_shared<TurnStream>(context, tuning, std::move(turn), setUpRefusal(caller));
  return response;
}

Response action(const AppContext& context, Request& request) {
  auto checked = checkCaller(context, request);
  if (auto* refused = std::get_if<Response>(&checked)) return std::move(*refused);
  AssistantCaller& caller = std::get<AssistantCaller>(checked);

  if (auto refused = readJsonBody(request)) return std::move(*refused);
  const json::Value& body = request.json;
  if (!body.IsObject()) return envelopeError(400, "The action must be an object");
  auto type = stringField(body, "type");
  auto session = stringField(body, "session_id");
  if (!type) return envelopeError(400, "type must be a string");
  if (!session) return envelopeError(409, "Unknown or expired session");
  if (auto refusal = setUpRefusal(caller)) return envelopeError(400, std::string(*refusal));

  auto lease = context.pool().acquire();
  if (!lease.isOk()) return internalError("database", lease.status());
  db::Connection& db = *lease.value();
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("starting a set-up action", tx.status());
  ActionRequest a{caller.userId, caller.mind.mindId, *session, *type, json::member(body, "data")};
  auto outcome = assistant::runAction(db, context, a);
  if (!outcome.isOk()) return internalError("running a set-up action", outcome.status());
  if (outcome->status != 200) return envelopeError(outcome->status, outcome->message);
  Status s = tx.value().commit();
  if (!s.isOk()) return internalError("committing a set-up action", s);
  return envelope(200, {}, false, R"({"accepted":true})");
}

}  // namespace

void addAssistantRoutes(Router& router, const AppContext& context, AssistantTuning tuning) {
  // The tuning lives as long as the routes that use it.
  auto kept = std::make_shared<const AssistantTuning>(tuning);
  router.add("POST", "/api/onboarding/chat",
             [&context, kept](Request& r) { return chat(context, *kept, r); },
             {.bodyLimit = kChatBodyLimit});
  router.add("POST", "/api/onboarding/action",
             [&context](Request& r) { return action(context, r); },
             {.bodyLimit = kActionBodyLimit});
}

}  // namespace corvexa::server
