/*
 * Ties a transaction to a scope: begin opens it, commit ends it, and a Transaction destroyed
 * without a successful commit rolls back. queryInt runs a query for a single number.
 */
#include "corvexa/server/db/connection.h"

#include <utility>

namespace corvexa::db {

Result<Transaction> Transaction::begin(Connection& connection, TransactionMode mode) {
  Status s = connection.begin(mode);
  if (!s.isOk()) return s;
  return Transaction(&connection);
}

// The source is emptied, so only one of the two objects can roll back.
Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_) connection_->rollback();
}

Status Transaction::commit() {
  if (!connection_) return Status::invalidArgument("transaction already finished");
  Status s = connection_->commit();
  // A failed COMMIT leaves the transaction open; the destructor rolls it back.
  if (s.isOk()) connection_ = nullptr;
  return s;
}

Result<int64_t> queryInt(Connection& connection, std::string_view sql) {
  auto statement = connection.prepare(sql);
  if (!statement.isOk()) return statement.status();
  auto row = statement.value()->step();
  if (!row.isOk()) return row.status();
  // Read before stepping on; a query without rows gives 0.
  int64_t value = row.value() ? statement.value()->getInt(0) : 0;
  while (row.isOk() && row.value()) row = statement.value()->step();
  if (!row.isOk()) return row.status();
  return value;
}

}  // namespace corvexa::db
