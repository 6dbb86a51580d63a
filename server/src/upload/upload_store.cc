/*
 * Stores and looks up the records of uploaded files in the uploads table, where the key is the
 * row's id, and checks the shape of keys.
 */
#include "corvexa/server/upload/upload_store.h"

#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {

// 43 characters is the length of 32 bytes in unpadded base64url: 256 bits at 6 per character,
// rounded up.
bool isUploadKey(std::string_view key) {
  if (key.size() != 43) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Status UploadStore::insert(const UploadRecord& u) {
  auto statement = db::prepare(db_,
                               "INSERT INTO uploads (id, user_id, content_type, size, created_at) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, u.key).bindText(2, u.userId).bindText(3, u.contentType).bindInt(4, u.size);
  s.bindText(5, u.createdAt);
  return db::run(s);
}

Result<std::optional<UploadRecord>> UploadStore::find(std::string_view key) {
  auto statement = db::prepare(
      db_, "SELECT id, user_id, content_type, size, created_at FROM uploads WHERE id = ?1");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, key);
  auto row = s.step();
  if (!row.isOk()) return row.status();
  // An unknown key is a success with an empty value, which lets callers tell it from a database
  // error.
  if (!row.value()) return std::optional<UploadRecord>();
  // The indexes follow the column order of the SELECT; change both together.
  return std::optional<UploadRecord>(
      UploadRecord{s.getText(0), s.getText(1), s.getText(2), s.getInt(3), s.getText(4)});
}

}  // namespace corvexa::server
