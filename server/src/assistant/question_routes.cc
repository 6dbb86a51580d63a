/*
 * Serves the HTTP side of questions to a mind: asking one, rating an answer, listing conversations
 * and reading one back. Each handler works with the connection, user and mind that protectMind
 * passes in, and reaches stored conversations through a ConversationStore scoped to that user and
 * mind. A question is validated, answered from the mind's items, reworded by a language model if
 * one is set, and then stored. Changes run through inWriteTransaction, which decides from the
 * response status whether to commit, so a handler must return an error status whenever its work
 * should not be kept.
 */
#include "corvexa/server/assistant/question_routes.h"

#include "answer_text.h"
#include "answer_wording.h"
#include "conversation_store.h"
#include "corvexa/model/json/json.h"
#include "corvexa/model/text/utf8.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/minds/mind_access.h"
#include "mind_answerer.h"

namespace corvexa::server {
namespace {

using assistant::ConversationRow;
using assistant::ConversationStore;
using assistant::HistoryEntry;

// A question of 4,000 characters is up to 16 KB of UTF-8, escaped in JSON.
constexpr uint64_t kQuestionBodyLimit = 64 * 1024;

// One text, sent with status 400, serves an id of the wrong type, an unknown id and a conversation
// of another user or mind, so the reply does not tell these cases apart.
constexpr const char* kConversationNotFound = "Conversation not found";

// Writes only the members, into an object the caller has opened and will close. That lets
// getConversation add the history to the same object, while askQuestion nests it under a key of
// its own.
void writeConversation(json::Writer& w, const ConversationRow& c) {
  w.Key("id");
  w.String(c.id);
  w.Key("title");
  w.String(c.title);
  w.Key("createdAt");
  w.String(c.createdAt);
  w.Key("updatedAt");
  w.String(c.updatedAt);
  w.Key("messageCount");
  w.Int64(c.messageCount);
}

void writeHistoryEntry(json::Writer& w, const HistoryEntry& e) {
  w.StartObject();
  w.Key("role");
  w.String(e.role);
  w.Key("content");
  w.String(e.content);
  // Questions carry only role and content. Documents go out here as suggestedDocuments with id,
  // but in askQuestion's reply as relevantDocuments with nodeId, so a change to one shape does not
  // carry over to the other.
  if (e.role == "assistant") {
    w.Key("responseId");
    w.String(e.responseId);
    w.Key("suggestedDocuments");
    w.StartArray();
    for (const auto& d : e.documents) {
      w.StartObject();
      w.Key("id");
      w.String(d.nodeId);
      w.Key("score");
      w.Double(d.score);
      w.EndObject();
    }
    w.EndArray();
    // An unrated answer has no rating key at all, rather than an empty string.
    if (!e.rating.empty()) {
      w.Key("rating");
      w.String(e.rating);
    }
  }
  w.EndObject();
}

// Runs `work` in a write transaction, committed when it answers a success.
template <typename Work>
Response inWriteTransaction(db::Connection& db, Work work) {
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("opening a transaction", tx.status());
  Response r = work();
  // Any other status leaves without commit(), so what work() wrote before it failed, such as a
  // conversation created just ahead of a failed append, is not committed here.
  if (r.status >= 200 && r.status < 300) {
    Status s = tx.value().commit();
    if (!s.isOk()) return internalError("committing a change", s);
  }
  return r;
}

// The model's wording of `answered`, when a model is set and the answer
// quotes anything; nullopt keeps the quotes.
std::optional<std::string> wordAnswer(const AppContext& context, const std::string& question,
                                      const assistant::MindAnswer& answered) {
  const Settings& settings = context.settings();
  // Without a hit there are no passages to word, so the model is not called and the text from the
  // search stands.
  if (settings.assistantLlmUrl.empty() || answered.documents.empty()) return std::nullopt;
  assistant::WordingEndpoint endpoint{settings.assistantLlmUrl, settings.assistantLlmModel,
                                      settings.assistantLlmKey, settings.assistantLlmTimeoutMs};
  std::vector<assistant::Passage> passages;
  // Passages are numbered from 1, in the order of the quotes. An item whose quote is empty passes
  // its name as the text instead.
  for (size_t i = 0; i < answered.quotes.size(); ++i) {
    const auto& q = answered.quotes[i];
    passages.push_back({i + 1, q.itemName, q.text.empty() ? q.itemName : q.text});
  }
  return assistant::wordAnswer(endpoint, question, passages);
}

// Stores the question and answer in the named conversation, or in a new one titled from the
// question. A named conversation is looked up twice, because no single transaction spans finding
// the answer and storing it.
Response askQuestion(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  if (!r.json.IsObject()) return envelopeError(400, "The body must be a JSON object");
  const json::Value* asked = json::member(r.json, "question");
  if (!asked || !asked->IsString()) return envelopeError(400, "A question is required");
  // Cutting to one more than the limit keeps an overlong question detectable: with a limit of
  // 4000, a question of 10000 characters is cut to 4001 and refused below, where a cut to 4000
  // would let it pass shortened.
  const std::string question =
      assistant::cutText(std::string_view(asked->GetString(), asked->GetStringLength()),
                         assistant::kMaxQuestionLength + 1);
  if (question.empty()) return envelopeError(400, "A question is required");
  if (utf8::length(question) > assistant::kMaxQuestionLength) {
    return envelopeError(400, "A question must be at most 4000 characters");
  }
  const json::Value* named = json::member(r.json, "conversationId");
  std::optional<std::string> conversationId;
  // A missing or null id starts a new conversation; only a string can name an existing one.
  if (named && !named->IsNull()) {
    if (!named->IsString()) return envelopeError(400, kConversationNotFound);
    conversationId = std::string(named->GetString(), named->GetStringLength());
  }

  // The answer is found in a read transaction, worded (when a language
  // model is set) outside of any, and stored in a write transaction of its
  // own, so that a slow model never holds the database.
  std::string earlier;
  assistant::MindAnswer answered;
  {
    auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
    if (!tx.isOk()) return internalError("opening a transaction", tx.status());
    ConversationStore store(db, c.user.id, c.mindId);
    if (conversationId) {
      auto found = store.find(*conversationId);
      if (!found.isOk()) return internalError("reading a conversation", found.status());
      if (!found.value()) return envelopeError(400, kConversationNotFound);
      auto last = store.lastQuestion(*conversationId);
      if (!last.isOk()) return internalError("reading a conversation", last.status());
      earlier = std::move(last).value();
    }
    auto found = assistant::MindAnswerer(db, c.mindId).answer(question, earlier);
    if (!found.isOk()) return internalError("answering a question", found.status());
    answered = std::move(found).value();
  }
  // Only the text is replaced. The documents stay those of the search, and when wordAnswer returns
  // nothing the quoted text stands.
  if (auto worded = wordAnswer(context, question, answered)) answered.answer = std::move(*worded);

  return inWriteTransaction(db, [&]() -> Response {
    ConversationStore store(db, c.user.id, c.mindId);
    std::optional<ConversationRow> conversation;
    if (conversationId) {
      // Still there: it may have gone while the answer was worded.
      auto found = store.find(*conversationId);
      if (!found.isOk()) return internalError("reading a conversation", found.status());
      if (!found.value()) return envelopeError(400, kConversationNotFound);
      conversation = std::move(found).value();
    }
    // One time serves both create and append, so a new conversation and its first answer carry the
    // same moment.
    const std::string now = isoTime(context.nowMs());
    if (!conversation) {
      auto made = store.create(assistant::cutText(question, assistant::kTitleLength), now);
      if (!made.isOk()) return internalError("starting a conversation", made.status());
      conversation = std::move(made).value();
    }
    auto responseId = store.append(conversation->id, question, answered, now);
    if (!responseId.isOk()) return internalError("storing an answer", responseId.status());
    // The row is read again because append changes its time and its count: a conversation made
    // above was empty, and now holds one answer.
    auto stored = store.find(conversation->id);
    if (!stored.isOk() || !stored.value()) {
      return internalError("reading a conversation", stored.status());
    }

    json::Writer w;
    w.StartObject();
    w.Key("question");
    w.String(question);
    w.Key("answer");
    w.String(answered.answer);
    w.Key("responseId");
    w.String(responseId.value());
    w.Key("relevantDocuments");
    w.StartArray();
    for (const auto& d : answered.documents) {
      w.StartObject();
      w.Key("nodeId");
      w.String(d.nodeId);
      w.Key("score");
      w.Double(d.score);
      w.EndObject();
    }
    w.EndArray();
    w.Key("conversation");
    w.StartObject();
    writeConversation(w, *stored.value());
    w.EndObject();
    w.EndObject();
    return envelope(200, {}, false, w.str());
  });
}

Response rateResponse(Request& r, MindCaller& c, db::Connection& db) {
  if (!r.json.IsObject()) return envelopeError(400, "The body must be a JSON object");
  const std::string rating = json::getString(r.json, "rating");
  // Only these exact lower-case words pass, and they are checked before a transaction is opened.
  if (rating != "like" && rating != "dislike") {
    return envelopeError(400, "The rating must be \"like\" or \"dislike\"");
  }
  const std::string responseId(r.param("responseId"));
  return inWriteTransaction(db, [&]() -> Response {
    auto rated = ConversationStore(db, c.user.id, c.mindId).rate(responseId, rating);
    if (!rated.isOk()) return internalError("rating an answer", rated.status());
    // No such answer for this user in this mind; the error status also keeps inWriteTransaction
    // from committing.
    if (!rated.value()) return envelopeError(400, "Response not found");
    json::Writer w;
    w.StartObject();
    w.Key("responseId");
    w.String(responseId);
    w.Key("rating");
    w.String(rating);
    w.EndObject();
    return envelope(200, {}, false, w.str());
  });
}

// The transaction only reads, so it needs no commit. A user without conversations gets an empty
// array, not an error.
Response listConversations(MindCaller& c, db::Connection& db) {
  auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
  if (!tx.isOk()) return internalError("opening a transaction", tx.status());
  auto rows = ConversationStore(db, c.user.id, c.mindId).list();
  if (!rows.isOk()) return internalError("listing conversations", rows.status());
  json::Writer w;
  w.StartArray();
  for (const auto& row : rows.value()) {
    w.StartObject();
    writeConversation(w, row);
    w.EndObject();
  }
  w.EndArray();
  return envelope(200, {}, false, w.str());
}

Response getConversation(Request& r, MindCaller& c, db::Connection& db) {
  auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
  if (!tx.isOk()) return internalError("opening a transaction", tx.status());
  ConversationStore store(db, c.user.id, c.mindId);
  const std::string id(r.param("id"));
  auto found = store.find(id);
  if (!found.isOk()) return internalError("reading a conversation", found.status());
  // history() expects an id already known to be this user's, so find() has to come first and a
  // miss must stop here.
  if (!found.value()) return envelopeError(400, kConversationNotFound);
  auto history = store.history(id);
  if (!history.isOk()) return internalError("reading a conversation", history.status());
  json::Writer w;
  w.StartObject();
  writeConversation(w, *found.value());
  // messageCount counts answers, while this array holds the questions too: two exchanges give a
  // count of 2 and four entries.
  w.Key("history");
  w.StartArray();
  for (const auto& e : history.value()) writeHistoryEntry(w, e);
  w.EndArray();
  w.EndObject();
  return envelope(200, {}, false, w.str());
}

}  // namespace

// The question handler keeps a reference to `context`, so the context must outlive the router.
void addQuestionRoutes(Router& router, const AppContext& context) {
  const RouteOptions small{.bodyLimit = kQuestionBodyLimit};
  // Read access to the mind is enough for asking and rating, although both write: they change the
  // caller's own conversations, not the mind's items.
  const MindRouteOptions readJson{.need = MindNeed::kRead, .jsonBody = true};
  router.add("POST", "/core/rag-pg/question",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return askQuestion(context, r, c, db);
                 },
                 readJson),
             small);
  router.add("PATCH", "/core/rag-pg/response/{responseId}/rate",
             protectMind(context, rateResponse, readJson), small);
  router.add("GET", "/core/rag-pg/conversations",
             protectMind(context, [](Request&, MindCaller& c, db::Connection& db) {
               return listConversations(c, db);
             }));
  router.add("GET", "/core/rag-pg/conversation/{id}", protectMind(context, getConversation));
}

}  // namespace corvexa::server
