#include "test_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/database_url.h"

namespace corvexa::server::testing {

bool onPostgres() { return !postgresBaseUrl().empty(); }

std::string postgresBaseUrl() {
  const char* backend = std::getenv("CORVEXA_TEST_BACKEND");
  const char* url = std::getenv("CORVEXA_TEST_POSTGRES_URL");
  if (!backend || std::string_view(backend) != "postgres" || !url) return "";
  return url;
}

namespace {

// The PostgreSQL pass without a cluster to run on is skipped as a whole,
// rather than running every test on SQLite a second time.
class BackendEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* backend = std::getenv("CORVEXA_TEST_BACKEND");
    if (backend && std::string_view(backend) == "postgres" && !onPostgres()) {
      GTEST_SKIP() << "no PostgreSQL cluster: run under scripts/with-postgres.sh";
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kBackendEnvironment =
    ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

std::unique_ptr<db::Connection> openUrl(const std::string& text) {
  auto url = db::parseDatabaseUrl(text);
  if (!url.isOk()) throw std::runtime_error("test database: " + url.status().message());
  auto c = db::openDatabase(url.value());
  if (!c.isOk()) throw std::runtime_error("test database: " + c.status().message());
  return std::move(c).value();
}

}  // namespace

TestDatabase::TestDatabase(std::filesystem::path sqliteFile) {
  std::string base = postgresBaseUrl();
  if (base.empty()) {
    url_ = "sqlite:" + sqliteFile.string();
    return;
  }
  // Lower-case letters and digits only: the name is pasted into DDL, which
  // takes no parameters.
  std::string token = crypto::randomToken(12);
  schema_ = "t_";
  for (char c : token) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) schema_ += c;
    if (c >= 'A' && c <= 'Z') schema_ += static_cast<char>(c - 'A' + 'a');
  }
  Status s = openUrl(base)->execute("CREATE SCHEMA " + schema_);
  if (!s.isOk()) throw std::runtime_error("test database: " + s.message());
  url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-c%20search_path%3D" +
         schema_ + "&application_name=" + schema_;
}

TestDatabase::~TestDatabase() {
  if (schema_.empty()) return;
  try {
    openUrl(postgresBaseUrl())->execute("DROP SCHEMA " + schema_ + " CASCADE");
  } catch (const std::exception&) {
    // The cluster is thrown away at the end of the run anyway.
  }
}

std::unique_ptr<db::Connection> TestDatabase::open() const { return openUrl(url_); }

}  // namespace corvexa::server::testing
