/*
 * Reads and writes the nodes, areas, memberships and relations of one mind. Every statement names
 * the mind's id, so a record of another mind is treated as one that does not exist. Reads select
 * fixed column lists, which the row readers take by position; writes build their column list from
 * field values and bind the parameters in that same order. A whole node or area takes several
 * queries and no transaction is opened here, so the caller has to hold one for the parts to agree.
 */
#include "corvexa/server/content/content_store.h"

#include <unordered_map>

#include "corvexa/model/records/resource.h"
#include "corvexa/model/time/timestamp.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

// The row readers go by position, so a change to one of these lists needs the same change in its
// reader. The first six columns are the same in all three lists, as readCommon() expects.
constexpr const char* kNodeColumns =
    "id, data, created_by, created_at, updated_by, updated_at, name, description, contents, type,"
    " color, icon, thumbnail, suggestion, applied, rejected, labels, properties";
constexpr const char* kAreaColumns =
    "id, data, created_by, created_at, updated_by, updated_at, name, description, color, icon,"
    " suggestion, applied, rejected";
constexpr const char* kRelationColumns =
    "id, data, created_by, created_at, updated_by, updated_at, source_node_id, target_node_id, "
    "name";

// A table name cannot be a bound parameter and has to be joined into the SQL text. Taking it from
// this closed set keeps request text out of that place.
const char* tableName(ContentTable table) {
  switch (table) {
    case ContentTable::kNodes:
      return "nodes";
    case ContentTable::kAreas:
      return "areas";
    case ContentTable::kMemberships:
      return "area_memberships";
    case ContentTable::kRelations:
      return "relations";
  }
  return "";
}

// Memberships record no author.
bool hasAuthor(ContentTable table) { return table != ContentTable::kMemberships; }

// A JSON column as a document; nullopt for NULL or text that is not JSON.
std::optional<json::Document> jsonColumn(db::Statement& s, int column) {
  // Stored text that does not parse reads like a missing value, so one bad column does not fail
  // the whole record.
  if (s.isNull(column)) return std::nullopt;
  auto parsed = json::parse(s.getText(column));
  if (!parsed.isOk()) return std::nullopt;
  return std::move(parsed).value();
}

// Keeps NULL apart from empty text: NULL gives nullopt, while '' gives a string of length zero.
std::optional<std::string> textColumn(db::Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.getText(column);
}

json::Document stringDocument(std::string_view text) {
  json::Document d;
  // Given an allocator, SetString copies the characters, so the document does not depend on `text`
  // after the return.
  d.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), d.GetAllocator());
  return d;
}

// The ICommonApiData members from columns 0 to 5: id, data, created_by,
// created_at, updated_by, updated_at.
void readCommon(db::Statement& s, ICommonApiData& out) {
  // The caller's own columns start at 6.
  out.id = s.getText(0);
  out.data = jsonColumn(s, 1);
  out.createdByUser = s.getText(2);
  out.createdAt = s.getText(3);
  // insert() does not name updated_by, so a record without a later update normally leaves this
  // member unset.
  if (!s.isNull(4)) out.updatedByUser = stringDocument(s.getText(4));
  out.updatedAt = s.getText(5);
  out.extra.SetObject();
}

// Fills only what the nodes table holds. The memberships, the resource and the links come from
// other tables and are added by node().
INode readNodeRow(db::Statement& s) {
  INode n;
  readCommon(s, n);
  n.name = s.getText(6);
  n.description = s.getText(7);
  // Also absent when the caller selected NULL in place of the contents, so the reader needs no
  // second form for that case.
  n.contents = jsonColumn(s, 8);
  n.type = nodeTypeFromName(s.getText(9));
  if (!s.isNull(10)) n.color = colorFromName(s.getText(10));
  n.icon = textColumn(s, 11);
  n.thumbnail = textColumn(s, 12);
  n.suggestion = s.getInt(13) != 0;
  n.applied = s.getInt(14) != 0;
  n.rejected = s.getInt(15) != 0;
  n.labels = jsonColumn(s, 16);
  n.properties = jsonColumn(s, 17);
  return n;
}

// Positions part from those of a node after the description: an area has no contents or type, so
// its colour is column 8 and not 10.
IArea readAreaRow(db::Statement& s) {
  IArea a;
  readCommon(s, a);
  a.name = s.getText(6);
  a.description = s.getText(7);
  if (!s.isNull(8)) a.color = colorFromName(s.getText(8));
  a.icon = textColumn(s, 9);
  a.suggestion = s.getInt(10) != 0;
  a.applied = s.getInt(11) != 0;
  a.rejected = s.getInt(12) != 0;
  return a;
}

IRelation readRelationRow(db::Statement& s) {
  IRelation r;
  readCommon(s, r);
  r.sourceNodeId = s.getText(6);
  r.targetNodeId = s.getText(7);
  r.name = textColumn(s, 8);
  return r;
}

// Memberships have their own layout and do not go through readCommon(): the area and node ids
// follow the id directly. Three queries below spell out this column list, and all of them have to
// keep its order.
IAreaMapping readMembershipRow(db::Statement& s) {
  IAreaMapping m;
  m.id = s.getText(0);
  m.areaId = s.getText(1);
  m.nodeId = s.getText(2);
  m.suggestion = s.getInt(3) != 0;
  m.applied = s.getInt(4) != 0;
  m.rejected = s.getInt(5) != 0;
  m.data = jsonColumn(s, 6);
  m.extra.SetObject();
  return m;
}

// Parameter numbers start at 1. The value's kind decides the binding; flags travel as kInt with 0
// or 1.
void bindValue(db::Statement& s, int index, const FieldValue& v) {
  switch (v.kind) {
    case FieldValue::Kind::kNull:
      s.bindNull(index);
      break;
    case FieldValue::Kind::kText:
      s.bindText(index, v.text);
      break;
    case FieldValue::Kind::kInt:
      s.bindInt(index, v.number);
      break;
  }
}

Result<bool> exists(db::Connection& db, const char* table, std::string_view mindId,
                    std::string_view id) {
  // The query selects a constant, so the arrival of a row is the whole answer and no column is
  // read.
  bool found = false;
  Status s =
      db::forEachRow(db, std::string("SELECT 1 FROM ") + table + " WHERE mind_id = ?1 AND id = ?2",
                     {mindId, id}, [&](db::Statement&) { found = true; });
  if (!s.isOk()) return s;
  return found;
}

Result<std::optional<IResource>> resourceOf(db::Connection& db, std::string_view mindId,
                                            std::string_view nodeId, bool withData) {
  // Stays empty when the node has no resource, which is a good result and not an error.
  std::optional<IResource> out;
  Status s =
      db::forEachRow(db,
                     std::string("SELECT id, ") + (withData ? "data" : "NULL") +
                         ", created_by, created_at, updated_by, updated_at, url, type, preview_url,"
                         " enrich_on_the_fly, link_preview_data FROM resources WHERE mind_id = ?1 "
                         "AND node_id = ?2",
                     {mindId, nodeId}, [&](db::Statement& r) {
                       IResource res;
                       readCommon(r, res);
                       res.nodeId = std::string(nodeId);
                       res.url = r.getText(6);
                       if (!r.isNull(7)) res.type = resourceTypeFromName(r.getText(7));
                       res.previewUrl = textColumn(r, 8);
                       // Three states: NULL leaves the member unset, 0 is false and anything else
                       // true.
                       if (!r.isNull(9)) res.enrichOnTheFly = r.getInt(9) != 0;
                       if (auto preview = jsonColumn(r, 10)) {
                         // A preview that does not fit the record is dropped, and the rest of the
                         // resource is still returned.
                         auto record = linkPreviewDataFromJson(*preview);
                         if (record.isOk()) res.linkPreviewData = std::move(record).value();
                       }
                       out = std::move(res);
                     });
  if (!s.isOk()) return s;
  return out;
}

}  // namespace

// Makes each change carry a later time than the one before, even within one millisecond or after
// the clock was set back. Stored 5,000 and now 4,990 give 5,001; stored 5,000 and now 6,000 give
// 6,000. A stored text that cannot be parsed counts for nothing, and the current time is used.
std::string nextUpdatedAt(std::string_view stored, int64_t nowMs) {
  auto previous = parseIsoTimestamp(stored);
  if (previous && *previous >= nowMs) return formatIsoTimestamp(*previous + 1);
  return formatIsoTimestamp(nowMs);
}

// `column` and `order` become part of the SQL text, so they have to be literals from this code;
// only `id` is bound as a value.
Result<std::vector<IAreaMapping>> ContentStore::memberships(std::string_view column,
                                                            std::string_view id,
                                                            std::string_view order) {
  std::vector<IAreaMapping> out;
  Status s =
      db::forEachRow(db_,
                     "SELECT id, area_id, node_id, suggestion, applied, rejected, data"
                     " FROM area_memberships WHERE mind_id = ?1 AND " +
                         std::string(column) + " = ?2 ORDER BY " + std::string(order),
                     {mindId_, id}, [&](db::Statement& r) { out.push_back(readMembershipRow(r)); });
  if (!s.isOk()) return s;
  return out;
}

Result<std::vector<IRelation>> ContentStore::relations(std::string_view where,
                                                       std::string_view id) {
  std::vector<IRelation> out;
  // The brackets around the condition matter: AND binds tighter than OR, so without them
  // relationsOf() would also match relations of other minds by their target. The condition refers
  // to the id as ?2.
  Status s = db::forEachRow(
      db_,
      std::string("SELECT ") + kRelationColumns + " FROM relations WHERE mind_id = ?1 AND (" +
          std::string(where) + ") ORDER BY created_at, id",
      {mindId_, id}, [&](db::Statement& r) { out.push_back(readRelationRow(r)); });
  if (!s.isOk()) return s;
  return out;
}

Result<std::optional<INode>> ContentStore::node(std::string_view id, NodeReadOptions options) {
  std::optional<INode> out;
  std::string columns = kNodeColumns;
  // The 8 is the length of "contents". A NULL takes the column's place instead of the column being
  // left out, so the type stays column 9 and readNodeRow() works unchanged.
  if (!options.contents) columns.replace(columns.find("contents"), 8, "NULL");
  Status s = db::forEachRow(db_, "SELECT " + columns + " FROM nodes WHERE mind_id = ?1 AND id = ?2",
                            {mindId_, id}, [&](db::Statement& r) { out = readNodeRow(r); });
  if (!s.isOk()) return s;
  // An unknown id ends here, before the queries for its parts, with a good but empty result.
  if (!out) return out;

  // Memberships in the compact read's order: by creation.
  auto mappings = memberships("node_id", id, "created_at, id");
  if (!mappings.isOk()) return mappings.status();
  out->areaMappings = std::move(mappings).value();
  auto resource = resourceOf(db_, mindId_, id, options.resourceData);
  if (!resource.isOk()) return resource.status();
  out->resource = std::move(resource).value();
  // Without this option both lists stay unset rather than empty. A relation from a node to itself
  // appears in both.
  if (options.links) {
    auto incoming = relations("target_node_id = ?2", id);
    if (!incoming.isOk()) return incoming.status();
    auto outgoing = relations("source_node_id = ?2", id);
    if (!outgoing.isOk()) return outgoing.status();
    out->incomingLinks = std::move(incoming).value();
    out->outgoingLinks = std::move(outgoing).value();
  }
  return out;
}

Result<std::vector<INode>> ContentStore::suggestedNodesOf(std::string_view areaId) {
  // The ids are collected first and the nodes loaded afterwards, so the queries of node() do not
  // run inside this one's row loop. The order of the ids, latest change first, carries over to the
  // result.
  std::vector<std::string> ids;
  Status s =
      db::forEachRow(db_,
                     "SELECT n.id FROM area_memberships m JOIN nodes n"
                     " ON n.id = m.node_id AND n.mind_id = m.mind_id"
                     " WHERE m.mind_id = ?1 AND m.area_id = ?2 AND m.suggestion = 1"
                     " AND m.applied = 0 AND m.rejected = 0 ORDER BY n.updated_at DESC, n.id",
                     {mindId_, areaId}, [&](db::Statement& r) { ids.push_back(r.getText(0)); });
  if (!s.isOk()) return s;
  std::vector<INode> out;
  for (const auto& id : ids) {
    // Leaves out the contents and the resource's data, the parts a list of suggestions does
    // without. Each node still costs several queries of its own.
    auto n = node(id, {.contents = false, .resourceData = false});
    if (!n.isOk()) return n.status();
    if (n.value()) out.push_back(std::move(*n.value()));
  }
  return out;
}

Result<std::optional<IArea>> ContentStore::area(std::string_view id) {
  std::optional<IArea> out;
  Status s = db::forEachRow(
      db_, std::string("SELECT ") + kAreaColumns + " FROM areas WHERE mind_id = ?1 AND id = ?2",
      {mindId_, id}, [&](db::Statement& r) { out = readAreaRow(r); });
  if (!s.isOk()) return s;
  if (!out) return out;
  // Within an area, memberships in the order the compact read lists them.
  auto mappings = memberships("area_id", id, "created_at, id");
  if (!mappings.isOk()) return mappings.status();
  // Set even when no membership was found, so a single area carries an empty list, just as in
  // areas().
  out->nodeMappings = std::move(mappings).value();
  return out;
}

Result<std::vector<IArea>> ContentStore::areas() {
  std::vector<IArea> out;
  // Maps an area's id to its place in `out`. Places stay right when the vector grows, where
  // pointers to its elements would not.
  std::unordered_map<std::string, size_t> index;
  Status s = db::forEachRow(db_,
                            std::string("SELECT ") + kAreaColumns +
                                " FROM areas WHERE mind_id = ?1 ORDER BY created_at, id",
                            {mindId_}, [&](db::Statement& r) {
                              out.push_back(readAreaRow(r));
                              // Creates the empty list, so an area without memberships answers
                              // with an empty one. The arrow on nodeMappings in the second query
                              // relies on it being there.
                              out.back().nodeMappings.emplace();
                              // Size minus one is the place of the area just added: the first gets
                              // 0.
                              index.emplace(out.back().id, out.size() - 1);
                            });
  if (!s.isOk()) return s;
  // Every membership of the mind in one pass, handed to its area; within an
  // area by item, as the compact read lists them.
  s = db::forEachRow(db_,
                     "SELECT id, area_id, node_id, suggestion, applied, rejected, data"
                     " FROM area_memberships WHERE mind_id = ?1 ORDER BY node_id, created_at, id",
                     {mindId_}, [&](db::Statement& r) {
                       IAreaMapping m = readMembershipRow(r);
                       // The area id is looked up before the mapping is moved into the list. A
                       // membership whose area was not read above is skipped.
                       if (auto it = index.find(m.areaId); it != index.end()) {
                         out[it->second].nodeMappings->push_back(std::move(m));
                       }
                     });
  if (!s.isOk()) return s;
  return out;
}

Result<std::optional<IAreaMapping>> ContentStore::membership(std::string_view areaId,
                                                             std::string_view nodeId) {
  std::optional<IAreaMapping> out;
  auto st =
      db::prepare(db_,
                  "SELECT id, area_id, node_id, suggestion, applied, rejected, data"
                  " FROM area_memberships WHERE mind_id = ?1 AND area_id = ?2 AND node_id = ?3");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId_).bindText(2, areaId).bindText(3, nodeId);
  // One step is enough, as a pair has at most one membership. No row leaves `out` empty, which the
  // caller reads as not there.
  auto row = st.value()->step();
  if (!row.isOk()) return row.status();
  if (row.value()) out = readMembershipRow(*st.value());
  return out;
}

Result<std::optional<IRelation>> ContentStore::relation(std::string_view id) {
  // Goes through the list query, so a single relation has the same columns and reader as the
  // lists; the id gives one row or none.
  auto list = relations("id = ?2", id);
  if (!list.isOk()) return list.status();
  if (list.value().empty()) return std::optional<IRelation>();
  return std::optional<IRelation>(std::move(list.value().front()));
}

Result<std::vector<IRelation>> ContentStore::relationsOf(std::string_view nodeId) {
  // Covers both directions. A relation from the node to itself is one row and is returned once.
  return relations("source_node_id = ?2 OR target_node_id = ?2", nodeId);
}

Result<bool> ContentStore::hasNode(std::string_view id) {
  return exists(db_, "nodes", mindId_, id);
}
Result<bool> ContentStore::hasArea(std::string_view id) {
  return exists(db_, "areas", mindId_, id);
}

Status ContentStore::insert(ContentTable table, std::string_view id,
                            const std::vector<FieldValue>& values, std::string_view userId,
                            int64_t nowMs) {
  std::string columns = "id, mind_id, created_at, updated_at";
  // ?3 stands for both times, so a new row has equal created_at and updated_at.
  std::string params = "?1, ?2, ?3, ?3";
  int next = 4;
  if (hasAuthor(table)) {
    columns += ", created_by";
    params += ", ?" + std::to_string(next++);
  }
  // Column names cannot be bound, so they are joined into the text. They have to come from the
  // code's own field tables and not from a request; the values themselves are bound.
  for (const auto& v : values) {
    columns += ", ";
    columns += v.field->column;
    params += ", ?" + std::to_string(next++);
  }
  auto st = db::prepare(db_, std::string("INSERT INTO ") + tableName(table) + " (" + columns +
                                 ") VALUES (" + params + ")");
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  std::string now = formatIsoTimestamp(nowMs);
  s.bindText(1, id).bindText(2, mindId_).bindText(3, now);
  // Has to walk the same path as the text above, author first and then the values in order. For an
  // area with a name and two flags, ?4 is created_by, ?5 name, ?6 applied and ?7 rejected; for a
  // membership, which has no author, the values start at ?4.
  int index = 4;
  if (hasAuthor(table)) s.bindText(index++, userId);
  for (const auto& v : values) bindValue(s, index++, v);
  return db::run(s);
}

Result<bool> ContentStore::update(ContentTable table, std::string_view id,
                                  const std::vector<FieldValue>& values, std::string_view userId,
                                  int64_t nowMs) {
  // The old time is read first for two reasons: it shows whether the record exists, and
  // nextUpdatedAt() needs it to pick a later one.
  std::optional<std::string> stored;
  Status s = db::forEachRow(
      db_,
      std::string("SELECT updated_at FROM ") + tableName(table) + " WHERE mind_id = ?1 AND id = ?2",
      {mindId_, id}, [&](db::Statement& r) { stored = r.getText(0); });
  if (!s.isOk()) return s;
  if (!stored) return false;

  // The time is set whatever else changes, so an update without values still moves updated_at and
  // is valid SQL.
  std::string set = "updated_at = ?3";
  int next = 4;
  if (hasAuthor(table)) set += ", updated_by = ?" + std::to_string(next++);
  for (const auto& v : values) {
    set += ", ";
    set += v.field->column;
    set += " = ?" + std::to_string(next++);
  }
  auto st = db::prepare(db_, std::string("UPDATE ") + tableName(table) + " SET " + set +
                                 " WHERE mind_id = ?1 AND id = ?2");
  if (!st.isOk()) return st.status();
  db::Statement& u = *st.value();
  // Here the mind is ?1 and the record ?2, the reverse of insert(), to match the WHERE clause.
  u.bindText(1, mindId_).bindText(2, id).bindText(3, nextUpdatedAt(*stored, nowMs));
  int index = 4;
  if (hasAuthor(table)) u.bindText(index++, userId);
  for (const auto& v : values) bindValue(u, index++, v);
  return db::runChanged(u);
}

Result<bool> ContentStore::remove(ContentTable table, std::string_view id) {
  auto st = db::prepare(
      db_, std::string("DELETE FROM ") + tableName(table) + " WHERE mind_id = ?1 AND id = ?2");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId_).bindText(2, id);
  // False when no row matched, so the caller can tell an unknown id from a failed statement.
  return db::runChanged(*st.value());
}

std::vector<FieldValue> ContentStore::flags(bool applied, bool rejected) {
  // The flag columns have the same names in every table that has them.
  std::vector<FieldValue> out(2);
  // Slot 0 is applied and slot 1 rejected, whatever the order of the table, and flags(true, false)
  // gives 1 and 0. Each value keeps a pointer to its table entry, so the table has to outlive it.
  // Both members have to be in the table: insert() and update() follow `field` without a check.
  for (const auto& f : membershipFields()) {
    if (f.member == "applied") {
      out[0].field = &f;
      out[0].kind = FieldValue::Kind::kInt;
      out[0].number = applied ? 1 : 0;
    } else if (f.member == "rejected") {
      out[1].field = &f;
      out[1].kind = FieldValue::Kind::kInt;
      out[1].number = rejected ? 1 : 0;
    }
  }
  return out;
}

std::vector<FieldValue> ContentStore::membershipKey(std::string_view areaId,
                                                    std::string_view nodeId) {
  // Static because the returned values point to these two entries after the function has ended.
  static constexpr WritableField kArea{"areaId", "area_id", FieldRule::kText};
  static constexpr WritableField kNode{"nodeId", "node_id", FieldRule::kText};
  std::vector<FieldValue> out(2);
  out[0].field = &kArea;
  out[0].kind = FieldValue::Kind::kText;
  out[0].text = std::string(areaId);
  out[1].field = &kNode;
  out[1].kind = FieldValue::Kind::kText;
  out[1].text = std::string(nodeId);
  return out;
}

}  // namespace corvexa::server
