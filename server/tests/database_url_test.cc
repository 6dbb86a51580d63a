// Reading --database-url and the password file: which database a URL names,
// URLs refused (a password inside would show in process lists), and the
// owner-only rule for the password file.
#include "corvexa/server/db/database_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvexa/server/app/server.h"
#include "test_server.h"

namespace corvexa::db {
namespace {

using server::testing::TempDir;

TEST(DatabaseUrl, NamesTheDatabaseOrSaysWhatIsWrong) {
  struct Case {
    std::string url;
    std::optional<SqlDialect::Kind> kind;  // nullopt: refused
    std::string pathOrUrl;
  };
  const Case cases[] = {
      {"sqlite:var/corvexa.db", SqlDialect::Kind::kSqlite, "var/corvexa.db"},
      {"sqlite:///srv/corvexa.db", SqlDialect::Kind::kSqlite, "/srv/corvexa.db"},
      {"postgresql://corvexa@db.example:5432/corvexa", SqlDialect::Kind::kPostgres,
       "postgresql://corvexa@db.example:5432/corvexa"},
      {"postgres:///corvexa?host=/run/postgresql", SqlDialect::Kind::kPostgres,
       "postgres:///corvexa?host=/run/postgresql"},
      {"postgresql://corvexa:secret@db/corvexa", std::nullopt, ""},
      {"postgresql://db/corvexa?sslmode=require&password=secret", std::nullopt, ""},
      {"mysql://db/corvexa", std::nullopt, ""},
      {"sqlite:", std::nullopt, ""},
      {"corvexa.db", std::nullopt, ""},
      {"postgresql://db/x\nhost=evil", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = parseDatabaseUrl(c.url);
    if (!c.kind) {
      EXPECT_EQ(url.status().code(), Status::Code::kInvalidArgument);
      // The error text may be shown or logged, so it must not repeat the password from the refused
      // URL.
      EXPECT_EQ(url.status().message().find("secret"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(url.isOk()) << url.status().message();
    EXPECT_EQ(url.value().kind, *c.kind);
    EXPECT_EQ(*c.kind == SqlDialect::Kind::kSqlite ? url.value().sqlitePath.string()
                                                   : url.value().postgres.url,
              c.pathOrUrl);
  }
}

TEST(DatabaseUrl, ThePasswordFileMustBeTheOwnersAlone) {
  TempDir dir;
  // Only the first line counts, and its newline is not part of the password.
  auto file = dir.write("db-password", "s3cret\nignored second line\n");
  struct Case {
    mode_t mode;
    bool accepted;
  };
  for (const Case& c : {Case{0600, true}, Case{0400, true}, Case{0640, false}, Case{0604, false}}) {
    // The trace prints the mode in decimal, so a failure for 0640 is labelled 416.
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    auto password = readPasswordFile(file);
    EXPECT_EQ(password.isOk(), c.accepted) << password.status().message();
    if (password.isOk()) {
      EXPECT_EQ(password.value(), "s3cret");
    } else {
      // The owner can still read the file under 0640 and 0604, so the refusal comes from the mode
      // and not from a failed open. A missing file gives kIoError instead.
      EXPECT_EQ(password.status().code(), Status::Code::kInvalidArgument);
    }
  }
  EXPECT_EQ(readPasswordFile(dir.path() / "missing").status().code(), Status::Code::kIoError);

  // The server takes the environment's password first, then the file's.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // Both sources are set by the end: the file is tried alone first, then the environment's
  // password is added and must win although the file is still named.
  server::Settings settings;
  settings.databaseUrl = "postgresql://corvexa@db/corvexa";
  settings.databasePasswordFile = file.string();
  EXPECT_EQ(server::resolveDatabase(settings).value().postgres.password, "s3cret");
  settings.databasePassword = "from-the-environment";
  EXPECT_EQ(server::resolveDatabase(settings).value().postgres.password, "from-the-environment");
}

}  // namespace
}  // namespace corvexa::db
