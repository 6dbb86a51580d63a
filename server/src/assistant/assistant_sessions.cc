/*
 * Stores each guided set-up conversation as one row, with its state as a word and its lists packed
 * into JSON text columns. insert() and update() pack a SessionRow through stateName(), idsJson()
 * and nodesJson(); find() unpacks it through the matching readers, so each writer and its reader
 * must keep the same shape. Times travel as text and SQL compares them directly, so a cut-off
 * passed in needs the same ISO layout as the stored last_seen_at.
 */
#include "assistant_sessions.h"

#include "corvexa/model/json/json.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server::assistant {
namespace {

// Serves both directions, stateName() and stateFromName(). The words are stored in rows, so
// renaming one makes find() pass over the rows that still hold the old word. A new SetUpState
// needs an entry here, or it would be stored as PURPOSE.
constexpr std::pair<SetUpState, std::string_view> kStateNames[] = {
    {SetUpState::kPurpose, "PURPOSE"}, {SetUpState::kAreas, "AREAS"}, {SetUpState::kNodes, "NODES"},
    {SetUpState::kName, "NAME"},       {SetUpState::kDone, "DONE"},
};

std::string idsJson(const std::vector<std::string>& ids) {
  json::Writer w;
  w.StartArray();
  for (const auto& id : ids) w.String(id);
  w.EndArray();
  return w.str();
}

// Reads leniently: text that does not parse or is not an array gives an empty list, and elements
// that are not strings are dropped, so ["a",1,"b"] yields a and b.
std::vector<std::string> idsFrom(std::string_view text) {
  std::vector<std::string> ids;
  auto doc = json::parse(text);
  if (!doc.isOk() || !doc.value().IsArray()) return ids;
  for (const auto& v : doc.value().GetArray()) {
    if (v.IsString()) ids.emplace_back(v.GetString(), v.GetStringLength());
  }
  return ids;
}

// Keeps the order of the nodes and writes both keys even when the area is empty: a node n1 without
// an area becomes [{"nodeId":"n1","areaId":""}].
std::string nodesJson(const std::vector<SuggestedNode>& nodes) {
  json::Writer w;
  w.StartArray();
  for (const auto& n : nodes) {
    w.StartObject();
    w.Key("nodeId");
    w.String(n.nodeId);
    w.Key("areaId");
    w.String(n.areaId);
    w.EndObject();
  }
  w.EndArray();
  return w.str();
}

std::vector<SuggestedNode> nodesFrom(std::string_view text) {
  std::vector<SuggestedNode> nodes;
  auto doc = json::parse(text);
  if (!doc.isOk() || !doc.value().IsArray()) return nodes;
  for (const auto& v : doc.value().GetArray()) {
    if (!v.IsObject()) continue;
    nodes.push_back({json::getString(v, "nodeId"), json::getString(v, "areaId")});
  }
  return nodes;
}

}  // namespace

std::string_view stateName(SetUpState state) {
  for (const auto& [s, name] : kStateNames) {
    if (s == state) return name;
  }
  // Reached only by a value that has no entry in kStateNames; the conversation then counts as
  // being at its first step.
  return "PURPOSE";
}

std::optional<SetUpState> stateFromName(std::string_view name) {
  for (const auto& [s, n] : kStateNames) {
    if (n == name) return s;
  }
  return std::nullopt;
}

Result<std::optional<SessionRow>> AssistantSessions::find(std::string_view id,
                                                          std::string_view userId,
                                                          std::string_view mindId,
                                                          std::string_view notBefore) {
  std::optional<SessionRow> row;
  Status s = db::forEachRow(
      db_,
      "SELECT id, user_id, kb_id, state, purpose, suggested_area_ids, confirmed_area_ids,"
      " suggested_node_ids, created_at, last_seen_at FROM assistant_session"
      " WHERE id = ?1 AND user_id = ?2 AND kb_id = ?3 AND last_seen_at >= ?4",
      {id, userId, mindId, notBefore}, [&](db::Statement& r) {
        auto state = stateFromName(r.textView(3));
        if (!state) return;  // a state this server does not know: not a session
        // Within this lambda, s is the row being built and hides the outer Status s. Column
        // numbers start at 0 and follow the SELECT list, so a column added in the middle shifts
        // the later reads.
        SessionRow s;
        s.id = r.getText(0);
        s.userId = r.getText(1);
        s.mindId = r.getText(2);
        s.state = *state;
        s.purpose = r.getText(4);
        s.suggestedAreaIds = idsFrom(r.textView(5));
        s.confirmedAreaIds = idsFrom(r.textView(6));
        s.suggestedNodes = nodesFrom(r.textView(7));
        s.createdAt = r.getText(8);
        s.lastSeenAt = r.getText(9);
        row = std::move(s);
      });
  if (!s.isOk()) return s;
  return row;
}

Status AssistantSessions::insert(const SessionRow& row) {
  auto st = db::prepare(db_,
                        "INSERT INTO assistant_session (id, user_id, kb_id, state, purpose,"
                        " suggested_area_ids, confirmed_area_ids, suggested_node_ids, created_at,"
                        " last_seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!st.isOk()) return st.status();
  st.value()
      ->bindText(1, row.id)
      .bindText(2, row.userId)
      .bindText(3, row.mindId)
      .bindText(4, stateName(row.state))
      .bindText(5, row.purpose)
      .bindText(6, idsJson(row.suggestedAreaIds))
      .bindText(7, idsJson(row.confirmedAreaIds))
      .bindText(8, nodesJson(row.suggestedNodes))
      .bindText(9, row.createdAt)
      .bindText(10, row.lastSeenAt);
  return db::run(*st.value());
}

// Matches on the id alone, without the user and mind conditions of find(), so pass a row that
// find() returned or insert() stored. Set lastSeenAt to the current time first, or the idle limit
// goes on counting from the old one.
Status AssistantSessions::update(const SessionRow& row) {
  auto st = db::prepare(db_,
                        "UPDATE assistant_session SET state = ?2, purpose = ?3,"
                        " suggested_area_ids = ?4, confirmed_area_ids = ?5,"
                        " suggested_node_ids = ?6, last_seen_at = ?7 WHERE id = ?1");
  if (!st.isOk()) return st.status();
  st.value()
      ->bindText(1, row.id)
      .bindText(2, stateName(row.state))
      .bindText(3, row.purpose)
      .bindText(4, idsJson(row.suggestedAreaIds))
      .bindText(5, idsJson(row.confirmedAreaIds))
      .bindText(6, nodesJson(row.suggestedNodes))
      .bindText(7, row.lastSeenAt);
  return db::run(*st.value());
}

// Covers the sessions of all users and minds. The strict < complements the >= in find(): a row
// seen exactly at the cut-off is still found and is not deleted.
Status AssistantSessions::removeExpired(std::string_view notBefore) {
  auto st = db::prepare(db_, "DELETE FROM assistant_session WHERE last_seen_at < ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, notBefore);
  return db::run(*st.value());
}

}  // namespace corvexa::server::assistant
