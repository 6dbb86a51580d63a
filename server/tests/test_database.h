// TestDatabase: the database one test works on, on the backend of this run.
//
// The server suite runs twice in `make test`: once on SQLite (a file in the
// test's temporary directory) and once on PostgreSQL, with
// CORVEXA_TEST_BACKEND=postgres and the CORVEXA_TEST_POSTGRES_URL of the
// throwaway cluster scripts/with-postgres.sh started. There each TestDatabase is a schema of its
// own, dropped at the end, so tests running at the same time never see each other's rows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server::testing {

// Whether this run's backend is PostgreSQL.
bool onPostgres();

// The cluster's URL (without a schema), or empty on SQLite.
std::string postgresBaseUrl();

class TestDatabase {
 public:
  // `sqliteFile`: where the SQLite database lives on that backend.
  explicit TestDatabase(std::filesystem::path sqliteFile);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // The --database-url of this database.
  const std::string& url() const { return url_; }
  // The schema (and the connections' application_name) on PostgreSQL;
  // empty on SQLite.
  const std::string& schema() const { return schema_; }
  // A new connection to it.
  std::unique_ptr<db::Connection> open() const;

 private:
  std::string url_;
  std::string schema_;  // PostgreSQL only
};

}  // namespace corvexa::server::testing
