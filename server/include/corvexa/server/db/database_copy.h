// Copying one whole database into another: moves a single-user installation
// (SQLite) to a team's database (PostgreSQL), or back.
//
// Both databases must be at the schema version this server knows (run
// `corvexa-server migrate` on the source first); the destination is migrated
// here and must hold no rows yet. Tables are copied parents first (by their
// foreign keys) in one transaction on the destination, so a failure leaves it
// empty. Each table is then verified: the same number of rows and the same
// checksum over every value of every row, whatever order the rows come in.
// Derived search tables (full-text indexes) are not copied; each database
// keeps its own from the rows.
//
// Not thread-safe; runs on the caller's connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::db {

struct TableCopy {
  std::string table;
  int64_t rows = 0;
  uint64_t sourceChecksum = 0;
  uint64_t destinationChecksum = 0;
  int64_t destinationRows = 0;
  bool verified() const { return rows == destinationRows && sourceChecksum == destinationChecksum; }
};

// The tables of the schema that hold data, parents before the tables that
// refer to them (schema_migrations and derived search tables left out).
// Read from the SQLite catalogue or PostgreSQL's information_schema.
Result<std::vector<std::string>> dataTables(Connection& connection);

// The row count and order-independent checksum of `table`.
Result<TableCopy> tableChecksum(Connection& connection, const std::string& table);

// Copies every data table of `from` into `to`, then verifies each. Fails
// with kInvalidArgument when a schema version differs from this server's or
// the destination has rows, and with the failing step's status otherwise
// (the destination then keeps nothing). `progress` hears each table once
// copied; may be null. The result lists every table, verified or not: the
// caller decides what a mismatch means (it should never happen).
Result<std::vector<TableCopy>> copyDatabase(Connection& from, Connection& to,
                                            const std::function<void(const TableCopy&)>& progress);

}  // namespace corvexa::db
