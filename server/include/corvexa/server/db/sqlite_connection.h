// The SQLite implementation of Connection: the embedded database in one file.
//
// Each connection opens the file in write-ahead-log mode (readers never wait
// for the writer), with foreign keys enforced, a busy time-out instead of an
// immediate "database is locked", and synchronous=NORMAL (a crash can lose the
// last commits but never corrupts the file).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::db {

struct SqliteOptions {
  // How long a statement waits for another connection's lock before failing
  // with kUnavailable.
  std::chrono::milliseconds busyTimeout{5000};
};

// Opens (creating when missing) the database file `path`. Fails with kIoError
// when the file cannot be opened or is not a database, or when WAL mode cannot
// be set. The caller owns the connection; closing it is destroying it.
Result<std::unique_ptr<Connection>> openSqlite(const std::filesystem::path& path,
                                               SqliteOptions options = {});

}  // namespace corvexa::db
