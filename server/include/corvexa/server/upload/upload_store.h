// Uploads: files people uploaded, stored under a random key in the data
// directory's files/ folder, one row each in "uploads" with the type found
// from the bytes.
//
// UploadStore works on one borrowed connection and belongs to its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct UploadRecord {
  std::string key;  // 43 characters of Base64url: the file's name and address
  std::string userId;
  std::string contentType;
  int64_t size = 0;
  std::string createdAt;
};

// True for a text that can be an upload key (and so a safe file name).
bool isUploadKey(std::string_view key);

class UploadStore {
 public:
  explicit UploadStore(db::Connection& connection) : db_(connection) {}

  Status insert(const UploadRecord& upload);
  Result<std::optional<UploadRecord>> find(std::string_view key);

 private:
  db::Connection& db_;
};

}  // namespace corvexa::server
