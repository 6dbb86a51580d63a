// DatabaseUrl: which database the server uses, from the --database-url
// setting, and how to open connections to it.
//
//   sqlite:PATH                    the embedded database file PATH
//   postgresql://user@host/db?…    a PostgreSQL database (libpq URI; also
//   postgres://…                   "postgresql:///db?host=/socket/dir")
//
// The PostgreSQL password never sits in the URL (it would show in process
// lists and logs): it comes from the environment or a file readable by its
// owner alone, and is kept apart from the text that is printed.
//
// Plain values; safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/db/postgres_connection.h"

namespace corvexa::db {

struct DatabaseUrl {
  SqlDialect::Kind kind = SqlDialect::Kind::kSqlite;
  std::filesystem::path sqlitePath;  // kSqlite
  PostgresOptions postgres;          // kPostgres; url without a password

  // The URL as given (without password), for messages.
  std::string display() const;
};

// Reads `url`. Fails with kInvalidArgument for another scheme, an empty
// path, or a PostgreSQL URL that holds a password (user:password@ or
// password=).
Result<DatabaseUrl> parseDatabaseUrl(std::string_view url);

// The password kept in `file`: its first line. Fails with kInvalidArgument
// when the file can be read by its group or by others (it must be 0600 or
// 0400), kIoError when it cannot be read.
Result<std::string> readPasswordFile(const std::filesystem::path& file);

// Opens one connection to `url`'s database (see openSqlite, openPostgres).
Result<std::unique_ptr<Connection>> openDatabase(const DatabaseUrl& url);

}  // namespace corvexa::db
