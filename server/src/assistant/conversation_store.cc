/*
 * Keeps one user's conversations about one mind, and their messages, in two tables. The reads and
 * rate() also filter on userId_ and mindId_, so for a conversation of another user or mind the
 * reads come back empty instead of failing. append() goes by the conversation id alone, so the id
 * should come from create() or a successful find(). It adds a question and its answer as a pair
 * and moves updated_at, which list() sorts by. Its several writes open no transaction here, so the
 * caller's transaction has to hold them together.
 */
#include "conversation_store.h"

#include "corvexa/model/json/json.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server::assistant {
namespace {

// readConversation() reads these by position, so both must change together, and a query using them
// must name the conversation table c. The count takes answers only: three exchanges store six
// messages but count as 3.
constexpr const char* kConversationColumns =
    "c.id, c.title, c.created_at, c.updated_at,"
    " (SELECT count(*) FROM assistant_messages m"
    "  WHERE m.conversation_id = c.id AND m.role = 'assistant')";

ConversationRow readConversation(db::Statement& row) {
  ConversationRow c;
  c.id = row.getText(0);
  c.title = row.getText(1);
  c.createdAt = row.getText(2);
  c.updatedAt = row.getText(3);
  c.messageCount = row.getInt(4);
  return c;
}

// The node id is stored under the key "id", which readDocuments() looks for. An empty list is
// written as [], so an answer without documents still differs from a question, whose column is
// NULL.
std::string documentsJson(const std::vector<RelevantDocument>& documents) {
  json::Writer w;
  w.StartArray();
  for (const auto& d : documents) {
    w.StartObject();
    w.Key("id");
    w.String(d.nodeId);
    w.Key("score");
    w.Double(d.score);
    w.EndObject();
  }
  w.EndArray();
  return w.str();
}

// Text that does not parse or is not an array gives an empty list, and elements that are not
// objects are skipped, so one damaged value does not fail the whole history().
std::vector<RelevantDocument> readDocuments(std::string_view text) {
  std::vector<RelevantDocument> out;
  auto doc = json::parse(text);
  if (!doc.isOk() || !doc.value().IsArray()) return out;
  for (const auto& d : doc.value().GetArray()) {
    if (!d.IsObject()) continue;
    out.push_back({json::getString(d, "id"), json::getNumber(d, "score")});
  }
  return out;
}

}  // namespace

Result<std::optional<ConversationRow>> ConversationStore::find(std::string_view id) {
  std::optional<ConversationRow> out;
  Status s = db::forEachRow(db_,
                            std::string("SELECT ") + kConversationColumns +
                                " FROM assistant_conversations c"
                                " WHERE c.id = ?1 AND c.user_id = ?2 AND c.mind_id = ?3",
                            {id, userId_, mindId_},
                            [&](db::Statement& row) { out = readConversation(row); });
  if (!s.isOk()) return s;
  return out;
}

// Most recently used first. Creation time and then id break ties, so conversations with equal
// times keep the same order from call to call.
Result<std::vector<ConversationRow>> ConversationStore::list() {
  std::vector<ConversationRow> out;
  Status s = db::forEachRow(db_,
                            std::string("SELECT ") + kConversationColumns +
                                " FROM assistant_conversations c"
                                " WHERE c.user_id = ?1 AND c.mind_id = ?2"
                                " ORDER BY c.updated_at DESC, c.created_at DESC, c.id",
                            {userId_, mindId_},
                            [&](db::Statement& row) { out.push_back(readConversation(row)); });
  if (!s.isOk()) return s;
  return out;
}

// The join carries the check on user and mind, since message rows are matched here only through
// their conversation. An unknown conversation and one without messages both give an empty list.
Result<std::vector<HistoryEntry>> ConversationStore::history(std::string_view id) {
  std::vector<HistoryEntry> out;
  Status s = db::forEachRow(
      db_,
      "SELECT m.role, m.content, m.response_id, m.documents, m.rating"
      " FROM assistant_messages m JOIN assistant_conversations c ON c.id = m.conversation_id"
      " WHERE c.id = ?1 AND c.user_id = ?2 AND c.mind_id = ?3 ORDER BY m.seq",
      {id, userId_, mindId_}, [&](db::Statement& row) {
        HistoryEntry e;
        e.role = row.getText(0);
        e.content = row.getText(1);
        // NULL leaves the field at its default. append() stores NULL in the first two for a
        // question, and gives neither message a rating, which is set later by rate().
        if (!row.isNull(2)) e.responseId = row.getText(2);
        if (!row.isNull(3)) e.documents = readDocuments(row.textView(3));
        if (!row.isNull(4)) e.rating = row.getText(4);
        out.push_back(std::move(e));
      });
  if (!s.isOk()) return s;
  return out;
}

// Takes the user message with the highest seq. An empty string means there is no question yet or
// the conversation is not this user's on this mind.
Result<std::string> ConversationStore::lastQuestion(std::string_view id) {
  std::string out;
  Status s =
      db::forEachRow(db_,
                     "SELECT m.content FROM assistant_messages m"
                     " JOIN assistant_conversations c ON c.id = m.conversation_id"
                     " WHERE c.id = ?1 AND c.user_id = ?2 AND c.mind_id = ?3"
                     " AND m.role = 'user' ORDER BY m.seq DESC LIMIT 1",
                     {id, userId_, mindId_}, [&](db::Statement& row) { out = row.getText(0); });
  if (!s.isOk()) return s;
  return out;
}

// ?5 is used twice, so a new conversation starts with equal creation and update times. The
// returned row is built from the same values, not read back from the table.
Result<ConversationRow> ConversationStore::create(std::string title, const std::string& now) {
  ConversationRow c;
  c.id = crypto::newUuid();
  c.title = std::move(title);
  c.createdAt = now;
  c.updatedAt = now;
  auto st = db::prepare(db_,
                        "INSERT INTO assistant_conversations"
                        " (id, user_id, mind_id, title, created_at, updated_at)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?5)");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, c.id).bindText(2, userId_).bindText(3, mindId_).bindText(4, c.title);
  st.value()->bindText(5, now);
  Status s = db::run(*st.value());
  if (!s.isOk()) return s;
  return c;
}

// Numbers the pair on from the highest seq in the conversation: the first exchange gets 1 and 2,
// and after four messages the next gets 5 and 6. The maximum is read before the inserts, so
// reading and writing belong in one write transaction; otherwise two overlapping calls could pick
// the same numbers.
Result<std::string> ConversationStore::append(std::string_view id, std::string_view question,
                                              const MindAnswer& answer, const std::string& now) {
  auto next = db::prepare(
      db_, "SELECT coalesce(max(seq), 0) FROM assistant_messages WHERE conversation_id = ?1");
  if (!next.isOk()) return next.status();
  next.value()->bindText(1, id);
  int64_t seq = 0;
  Status s = db::forEachRow(*next.value(), [&](db::Statement& row) { seq = row.getInt(0); });
  if (!s.isOk()) return s;

  // Stored on the answer row only and returned to the caller, as it is the key by which rate()
  // finds that answer.
  const std::string responseId = crypto::newUuid();
  auto insert = db::prepare(db_,
                            "INSERT INTO assistant_messages"
                            " (conversation_id, seq, role, content, response_id, documents,"
                            " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!insert.isOk()) return insert.status();
  db::Statement& q = *insert.value();
  q.bindText(1, id).bindInt(2, seq + 1).bindText(3, "user").bindText(4, question);
  q.bindNull(5).bindNull(6).bindText(7, now);
  s = db::run(q);
  if (!s.isOk()) return s;
  // The same prepared insert serves both rows and has to be reset before it is bound again. The
  // second round binds all seven parameters, replacing the NULLs left at 5 and 6.
  q.reset();
  q.bindText(1, id).bindInt(2, seq + 2).bindText(3, "assistant").bindText(4, answer.answer);
  q.bindText(5, responseId).bindText(6, documentsJson(answer.documents)).bindText(7, now);
  s = db::run(q);
  if (!s.isOk()) return s;

  auto touch = db::prepare(db_, "UPDATE assistant_conversations SET updated_at = ?1 WHERE id = ?2");
  if (!touch.isOk()) return touch.status();
  touch.value()->bindText(1, now).bindText(2, id);
  s = db::run(*touch.value());
  if (!s.isOk()) return s;
  return responseId;
}

// The subquery limits the update to conversations of this user and mind, so a response id from
// elsewhere changes nothing. Rating an answer again overwrites the earlier rating.
Result<bool> ConversationStore::rate(std::string_view responseId, std::string_view rating) {
  auto st = db::prepare(db_,
                        "UPDATE assistant_messages SET rating = ?1 WHERE response_id = ?2"
                        " AND conversation_id IN (SELECT id FROM assistant_conversations"
                        " WHERE user_id = ?3 AND mind_id = ?4)");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, rating).bindText(2, responseId).bindText(3, userId_).bindText(4, mindId_);
  return db::runChanged(*st.value());
}

}  // namespace corvexa::server::assistant
