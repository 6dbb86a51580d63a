/*
 * Runs the SQL on the minds and collaborations tables and turns the rows into structs and, at the
 * end, a knowledge base object. Each query method prepares a statement on the shared db_, returns
 * early if that fails, binds the numbered parameters and then runs or steps it. A user's access is
 * only reported here, as a role; the methods that read or write minds don't check who is asking.
 */
#include "corvexa/server/minds/mind_store.h"

#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

// readMind picks these columns by position, so a column added or moved here has to change there
// too.
constexpr const char* kColumns =
    "id, owner_id, name, description, thumbnail, is_public, data, updated_by, created_at, "
    "updated_at";

std::optional<std::string> nullableText(db::Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.getText(column);
}

void bindNullable(db::Statement& s, int index, const std::optional<std::string>& value) {
  if (value) {
    s.bindText(index, *value);
  } else {
    s.bindNull(index);
  }
}

MindRow readMind(db::Statement& s) {
  MindRow m;
  m.id = s.getText(0);
  m.ownerId = s.getText(1);
  m.name = s.getText(2);
  m.description = s.getText(3);
  m.thumbnail = s.getText(4);
  m.isPublic = s.getInt(5) != 0;
  m.dataJson = nullableText(s, 6);
  m.updatedBy = nullableText(s, 7);
  m.createdAt = s.getText(8);
  m.updatedAt = s.getText(9);
  return m;
}

// Copies the text into the document's own allocator, so the result stays valid after the source
// string is gone.
json::Document stringDocument(const std::string& text) {
  json::Document d;
  d.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), d.GetAllocator());
  return d;
}

}  // namespace

const char* mindRoleName(MindRole role) {
  switch (role) {
    case MindRole::kOwner:
      return "owner";
    case MindRole::kEditor:
      return "editor";
    case MindRole::kViewer:
      return "viewer";
    case MindRole::kPublicReader:
      return "public";
    case MindRole::kNone:
      break;
  }
  return "none";
}

Status MindStore::insert(const MindRow& m) {
  auto st = db::prepare(db_,
                        "INSERT INTO minds (id, owner_id, name, description, thumbnail, is_public, "
                        "data, updated_by, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  s.bindText(1, m.id).bindText(2, m.ownerId).bindText(3, m.name).bindText(4, m.description);
  s.bindText(5, m.thumbnail).bindInt(6, m.isPublic ? 1 : 0);
  bindNullable(s, 7, m.dataJson);
  bindNullable(s, 8, m.updatedBy);
  s.bindText(9, m.createdAt).bindText(10, m.updatedAt);
  return db::run(s);
}

Result<std::optional<MindRow>> MindStore::find(std::string_view id) {
  auto st = db::prepare(db_, std::string("SELECT ") + kColumns + " FROM minds WHERE id = ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, id);
  auto row = st.value()->step();
  if (!row.isOk()) return row.status();
  // No row is a successful result holding an empty optional, which lets a caller tell a missing
  // mind from a database error.
  if (!row.value()) return std::optional<MindRow>();
  return std::optional<MindRow>(readMind(*st.value()));
}

// IN only tests membership, so a mind the user both owns and collaborates on comes back once.
// Being public is not enough to be listed. The id settles the order of minds with equal
// created_at.
Result<std::vector<MindRow>> MindStore::accessibleTo(std::string_view userId) {
  auto st = db::prepare(db_, std::string("SELECT ") + kColumns +
                                 " FROM minds WHERE owner_id = ?1 OR id IN"
                                 " (SELECT mind_id FROM collaborations WHERE user_id = ?1)"
                                 " ORDER BY created_at, id");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, userId);
  std::vector<MindRow> out;
  Status s =
      db::forEachRow(*st.value(), [&out](db::Statement& row) { out.push_back(readMind(row)); });
  if (!s.isOk()) return s;
  return out;
}

// Leaves owner_id, data and created_at as stored, so a changed dataJson in the row passed in has
// no effect. An empty updatedBy is written as NULL and clears the old value.
Result<bool> MindStore::update(const MindRow& m) {
  auto st = db::prepare(db_,
                        "UPDATE minds SET name = ?2, description = ?3, thumbnail = ?4, "
                        "is_public = ?5, updated_by = ?6, updated_at = ?7 WHERE id = ?1");
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  s.bindText(1, m.id).bindText(2, m.name).bindText(3, m.description).bindText(4, m.thumbnail);
  s.bindInt(5, m.isPublic ? 1 : 0);
  bindNullable(s, 6, m.updatedBy);
  s.bindText(7, m.updatedAt);
  return db::runChanged(s);
}

Result<bool> MindStore::remove(std::string_view id) {
  auto st = db::prepare(db_, "DELETE FROM minds WHERE id = ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, id);
  return db::runChanged(*st.value());
}

// The subquery gives NULL when the user has no collaboration row, which is how column 2 tells an
// outsider from a collaborator with can_modify 0. An unknown mind gives kNone, the same answer as
// a private mind the user has no part in.
Result<MindRole> MindStore::roleOf(std::string_view mindId, std::string_view userId) {
  auto st = db::prepare(db_,
                        "SELECT m.owner_id = ?2, m.is_public,"
                        " (SELECT c.can_modify FROM collaborations c"
                        "  WHERE c.mind_id = m.id AND c.user_id = ?2)"
                        " FROM minds m WHERE m.id = ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId).bindText(2, userId);
  auto row = st.value()->step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return MindRole::kNone;
  db::Statement& s = *st.value();
  // The order of these tests decides the role. On a public mind, a collaborator with can_modify 0
  // gets kViewer and not kPublicReader, because column 2 is tested before is_public.
  if (s.getInt(0) != 0) return MindRole::kOwner;
  if (!s.isNull(2)) return s.getInt(2) != 0 ? MindRole::kEditor : MindRole::kViewer;
  if (s.getInt(1) != 0) return MindRole::kPublicReader;
  return MindRole::kNone;
}

Result<std::vector<KnowledgeBaseCollaborator>> MindStore::collaborators(std::string_view mindId) {
  // Rows with a NULL user_id are filtered out here, since the loop below reads that column with no
  // null test.
  auto st = db::prepare(db_,
                        "SELECT user_id, can_view, can_modify, can_remove, can_expand"
                        " FROM collaborations WHERE mind_id = ?1 AND user_id IS NOT NULL"
                        " ORDER BY joined_at, id");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId);
  std::vector<KnowledgeBaseCollaborator> out;
  Status s = db::forEachRow(*st.value(), [&out](db::Statement& row) {
    KnowledgeBaseCollaborator c;
    c.userId = row.getText(0);
    c.permissions.view = row.getInt(1) != 0;
    c.permissions.modify = row.getInt(2) != 0;
    c.permissions.remove = row.getInt(3) != 0;
    c.permissions.expand = row.getInt(4) != 0;
    out.push_back(std::move(c));
  });
  if (!s.isOk()) return s;
  return out;
}

IKnowledgeBase toKnowledgeBase(const MindRow& mind,
                               std::vector<KnowledgeBaseCollaborator> collaborators) {
  IKnowledgeBase kb;
  kb.id = mind.id;
  if (mind.dataJson) {
    // Text that doesn't parse raises no error: kb.data stays as constructed, just as it does for a
    // NULL column.
    auto data = json::parse(*mind.dataJson);
    if (data.isOk()) kb.data = std::move(data).value();
  }
  kb.createdByUser = mind.ownerId;
  kb.createdAt = mind.createdAt;
  if (mind.updatedBy) kb.updatedByUser = stringDocument(*mind.updatedBy);
  kb.updatedAt = mind.updatedAt;
  kb.name = mind.name;
  kb.description = mind.description;
  kb.thumbnail = mind.thumbnail;
  kb.isPublic = mind.isPublic;
  kb.collaborators = std::move(collaborators);
  return kb;
}

}  // namespace corvexa::server
