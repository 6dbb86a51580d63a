/*
 * Turns a database URL into the settings for SQLite or PostgreSQL, reads a password from a
 * separate file, and opens the connection. Parsing refuses a password in the user part or in a
 * "password" parameter. display() depends on that, as it returns the PostgreSQL URL unchanged.
 */
#include "corvexa/server/db/database_url.h"

#include <sys/stat.h>

#include <fstream>

#include "corvexa/server/db/sqlite_connection.h"

namespace corvexa::db {

std::string DatabaseUrl::display() const {
  return kind == SqlDialect::Kind::kSqlite ? "sqlite:" + sqlitePath.string() : postgres.url;
}

Result<DatabaseUrl> parseDatabaseUrl(std::string_view url) {
  DatabaseUrl out;
  for (char c : url) {
    // Without the cast, bytes of UTF-8 text above 0x7f would be negative where char is signed, and
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Status::invalidArgument("database URL: control characters are not allowed");
    }
  }
  if (url.rfind("sqlite:", 0) == 0) {
    std::string_view path = url.substr(7);
    if (path.rfind("//", 0) == 0) path.remove_prefix(2);  // sqlite:///abs/path
    if (path.empty()) return Status::invalidArgument("database URL: sqlite: needs a file path");
    out.kind = SqlDialect::Kind::kSqlite;
    out.sqlitePath = std::string(path);
    return out;
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    std::string_view rest = url.substr(url.find("://") + 3);
    // Ends at the first "/" or "?", so later colons do not count. In app:x@db:5432 a colon
    // precedes the last "@", which means a password; in app@db:5432 the only colon belongs to the
    // port.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos &&
        authority.substr(0, at).find(':') != std::string_view::npos) {
      return Status::invalidArgument(
          "database URL: put the password in CORVEXA_DATABASE_PASSWORD or a password file, "
          "not in the URL");
    }
    size_t query = rest.find('?');
    if (query != std::string_view::npos) {
      std::string_view params = rest.substr(query + 1);
      while (!params.empty()) {
        size_t amp = params.find('&');
        std::string_view pair = params.substr(0, amp);
        if (pair.substr(0, pair.find('=')) == "password") {
          return Status::invalidArgument(
              "database URL: put the password in CORVEXA_DATABASE_PASSWORD or a password file, "
              "not in the URL");
        }
        params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
      }
    }
    out.kind = SqlDialect::Kind::kPostgres;
    out.postgres.url = std::string(url);
    return out;
  }
  return Status::invalidArgument("database URL: not sqlite:PATH or postgresql://…");
}

Result<std::string> readPasswordFile(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return Status::ioError("cannot read the password file " + file.string());
  }
  if (!S_ISREG(info.st_mode)) {
    return Status::invalidArgument("the password file " + file.string() + " is not a file");
  }
  // Any permission for group or others is refused: 0640 & 077 leaves 040, 0600 & 077 leaves 0.
  if ((info.st_mode & 077) != 0) {
    return Status::invalidArgument("the password file " + file.string() +
                                   " can be read by others; make it mode 0600");
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // Only the first line counts. An empty file fails here, but a blank first line gives an empty
  // password.
  if (!in || !std::getline(in, line)) {
    return Status::ioError("cannot read the password file " + file.string());
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Result<std::unique_ptr<Connection>> openDatabase(const DatabaseUrl& url) {
  if (url.kind == SqlDialect::Kind::kSqlite) return openSqlite(url.sqlitePath);
  return openPostgres(url.postgres);
}

}  // namespace corvexa::db
