/*
 * Keeps the shares of minds and the one-time codes that invite people to them, in the tables
 * collaborations and invitations. An invite writes a row to both; findByInvitation then looks a
 * code up without changing anything, and join spends the code and puts the user into the share. A
 * null user_id marks a share nobody has joined yet, and both of those steps test for it. The
 * SELECTs share one column list and one row reader, which must agree in order. Inviting and
 * joining take two writes apiece, so they count on a transaction held by the caller.
 */
#include "corvexa/server/minds/collaboration_store.h"

#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/users/user_store.h"

namespace corvexa::server {
namespace {

// The order is a contract with readRow, which reads by position: c.data is column 9 and
// c.joined_at column 12. A column put in the middle shifts those after it, so change both
// together. The prefix means that a query using this list must name the table c.
constexpr const char* kColumns =
    "c.id, c.mind_id, c.invitation_email, c.user_id, c.can_view, c.can_modify, c.can_remove, "
    "c.can_expand, c.invited_by, c.data, c.created_at, c.updated_at, c.joined_at";

// Keeps a database NULL apart from an empty text: the first gives nullopt, the second an empty
// string.
std::optional<std::string> nullableText(db::Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.getText(column);
}

CollaborationRow readRow(db::Statement& s) {
  CollaborationRow c;
  c.id = s.getText(0);
  c.mindId = s.getText(1);
  c.invitationEmail = s.getText(2);
  c.userId = nullableText(s, 3);
  // The four values fill Permissions by position: view, modify, remove, expand. Any non-zero
  // number counts as granted.
  c.permissions = {s.getInt(4) != 0, s.getInt(5) != 0, s.getInt(6) != 0, s.getInt(7) != 0};
  c.invitedBy = s.getText(8);
  c.dataJson = nullableText(s, 9);
  c.createdAt = s.getText(10);
  c.updatedAt = s.getText(11);
  c.joinedAt = nullableText(s, 12);
  return c;
}

// Three outcomes: a failed step gives its status, no row gives a successful but empty optional,
// and a row gives its record. Further rows are not looked at, so this suits queries expected to
// match one share at most.
Result<std::optional<CollaborationRow>> one(db::Statement& s) {
  auto row = s.step();
  if (!row.isOk()) return row.status();
  if (!row.value()) return std::optional<CollaborationRow>();
  return std::optional<CollaborationRow>(readRow(s));
}

}  // namespace

// Writes the share first, with user_id and joined_at null, then the code that points at it by
// collaboration_id. Nothing here removes the share if the second insert fails, so both belong in
// one transaction of the caller.
Status CollaborationStore::invite(const CollaborationRow& c, std::string_view codeHash,
                                  int64_t expiresAt) {
  auto st = db::prepare(
      db_,
      "INSERT INTO collaborations (id, mind_id, invitation_email, invitation_email_key, user_id,"
      " can_view, can_modify, can_remove, can_expand, invited_by, data, created_at, updated_at,"
      " joined_at) VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, NULL)");
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  s.bindText(1, c.id).bindText(2, c.mindId).bindText(3, c.invitationEmail);
  // The address is stored as given for display and again in the form emailKey makes of it; both
  // come from the same field, so they cannot drift apart here.
  s.bindText(4, emailKey(c.invitationEmail));
  s.bindInt(5, c.permissions.view).bindInt(6, c.permissions.modify);
  s.bindInt(7, c.permissions.remove).bindInt(8, c.permissions.expand);
  s.bindText(9, c.invitedBy);
  if (c.dataJson) {
    s.bindText(10, *c.dataJson);
  } else {
    s.bindNull(10);
  }
  s.bindText(11, c.createdAt).bindText(12, c.updatedAt);
  Status done = db::run(s);
  if (!done.isOk()) return done;

  auto code = db::prepare(db_,
                          "INSERT INTO invitations (code_hash, collaboration_id, created_at,"
                          " expires_at, used_at) VALUES (?1, ?2, ?3, ?4, NULL)");
  if (!code.isOk()) return code.status();
  code.value()->bindText(1, codeHash).bindText(2, c.id).bindText(3, c.createdAt);
  code.value()->bindInt(4, expiresAt);
  return db::run(*code.value());
}

Result<std::optional<CollaborationRow>> CollaborationStore::find(std::string_view id) {
  auto st = db::prepare(
      db_, std::string("SELECT ") + kColumns + " FROM collaborations c WHERE c.id = ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, id);
  return one(*st.value());
}

Result<std::vector<CollaborationRow>> CollaborationStore::listForMind(std::string_view mindId) {
  // Shares created at the same time are ordered by id, so repeated listings keep the same order.
  auto st = db::prepare(db_, std::string("SELECT ") + kColumns +
                                 " FROM collaborations c WHERE c.mind_id = ?1"
                                 " ORDER BY c.created_at, c.id");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId);
  std::vector<CollaborationRow> out;
  Status s =
      db::forEachRow(*st.value(), [&out](db::Statement& row) { out.push_back(readRow(row)); });
  if (!s.isOk()) return s;
  return out;
}

// An open invitation has a null user_id, which equals nothing in SQL, so this finds joined members
// and not people merely invited.
Result<std::optional<CollaborationRow>> CollaborationStore::findMember(std::string_view mindId,
                                                                       std::string_view userId) {
  auto st = db::prepare(db_, std::string("SELECT ") + kColumns +
                                 " FROM collaborations c WHERE c.mind_id = ?1 AND c.user_id = ?2");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId).bindText(2, userId);
  return one(*st.value());
}

Result<bool> CollaborationStore::setPermissions(std::string_view id, const Permissions& p,
                                                const std::string& now) {
  auto st = db::prepare(db_,
                        "UPDATE collaborations SET can_view = ?2, can_modify = ?3,"
                        " can_remove = ?4, can_expand = ?5, updated_at = ?6 WHERE id = ?1");
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  s.bindText(1, id).bindInt(2, p.view).bindInt(3, p.modify).bindInt(4, p.remove);
  s.bindInt(5, p.expand).bindText(6, now);
  return db::runChanged(s);
}

Result<bool> CollaborationStore::remove(std::string_view id) {
  auto st = db::prepare(db_, "DELETE FROM collaborations WHERE id = ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, id);
  return db::runChanged(*st.value());
}

// A code matches while it is unused, its share has no user and its expiry lies strictly ahead:
// with expires_at 1000 it is found at 999 and no longer at 1000. Any other case gives an empty
// optional, without telling which condition failed.
Result<std::optional<CollaborationRow>> CollaborationStore::findByInvitation(
    std::string_view codeHash, int64_t nowSeconds) {
  auto st = db::prepare(db_, std::string("SELECT ") + kColumns +
                                 " FROM invitations i JOIN collaborations c"
                                 " ON c.id = i.collaboration_id"
                                 " WHERE i.code_hash = ?1 AND i.used_at IS NULL"
                                 " AND i.expires_at > ?2 AND c.user_id IS NULL");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, codeHash).bindInt(2, nowSeconds);
  return one(*st.value());
}

// Spends the code before touching the share. The conditions inside the two UPDATEs decide the
// outcome, so a state read earlier by findByInvitation need not still hold. A false result can
// come after the code has been marked used, hence the need to roll back.
Result<bool> CollaborationStore::join(std::string_view codeHash, std::string_view collaborationId,
                                      std::string_view userId, const std::string& now) {
  auto used = db::prepare(db_,
                          "UPDATE invitations SET used_at = ?3"
                          " WHERE code_hash = ?1 AND collaboration_id = ?2 AND used_at IS NULL");
  if (!used.isOk()) return used.status();
  used.value()->bindText(1, codeHash).bindText(2, collaborationId).bindText(3, now);
  Status done = db::run(*used.value());
  if (!done.isOk()) return done;
  // Zero rows means that the code does not belong to this share or was already used, for instance
  // by a second request with the same code.
  if (used.value()->rowsChanged() != 1) return false;

  auto bind = db::prepare(db_,
                          "UPDATE collaborations SET user_id = ?2, joined_at = ?3, updated_at = ?3"
                          " WHERE id = ?1 AND user_id IS NULL");
  if (!bind.isOk()) return bind.status();
  bind.value()->bindText(1, collaborationId).bindText(2, userId).bindText(3, now);
  done = db::run(*bind.value());
  // The user already holds another share of this mind (unique per mind and
  // user): the invitation does not apply; the caller rolls back.
  if (done.code() == Status::Code::kInvalidArgument) return false;
  if (!done.isOk()) return done;
  // Zero rows here means that the share has gone or somebody has already joined it.
  return bind.value()->rowsChanged() == 1;
}

ICollaborationPermissions toRecordPermissions(const Permissions& p) {
  ICollaborationPermissions out;
  out.view = p.view;
  out.modify = p.modify;
  out.remove = p.remove;
  out.expand = p.expand;
  return out;
}

Permissions fromRecordPermissions(const ICollaborationPermissions& p) {
  return Permissions{p.view, p.modify, p.remove, p.expand};
}

// Builds the record sent to clients from a stored row. The invitation's code plays no part in it.
ICollaboration toCollaboration(const CollaborationRow& row) {
  ICollaboration c;
  c.id = row.id;
  if (row.dataJson) {
    auto data = json::parse(*row.dataJson);
    // Stored data that does not parse is left out, and the rest of the record is still returned.
    if (data.isOk()) c.data = std::move(data).value();
  }
  c.createdByUser = row.invitedBy;
  c.createdAt = row.createdAt;
  c.updatedAt = row.updatedAt;
  c.knowledgeBaseId = row.mindId;
  c.invitationEmail = row.invitationEmail;
  c.permissions = toRecordPermissions(row.permissions);
  // The user's id travels as an additional member, present once somebody has joined. Its string
  // and the member both use the allocator of c.extra, because they must live as long as that
  // document.
  if (row.userId) {
    c.extra.SetObject();
    c.extra.AddMember("userId", json::makeString(*row.userId, c.extra.GetAllocator()),
                      c.extra.GetAllocator());
  }
  return c;
}

}  // namespace corvexa::server
