/*
 * Ties a database transaction to the lifetime of a C++ object, so that leaving the scope without a
 * successful commit rolls it back, and reads single integers out of queries.
 */
#include "corvexa/server/db/connection.h"

#include <optional>
#include <utility>

namespace corvexa::db {

Result<Transaction> Transaction::begin(Connection& connection, TransactionMode mode) {
  Status s = connection.begin(mode);
  if (!s.isOk()) return s;
  return Transaction(&connection);
}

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

// Steps through the whole result but keeps only column 0 of the first row. A result without rows
// gives 0, the same as a stored zero.
Result<int64_t> queryInt(Connection& connection, std::string_view sql) {
  auto statement = connection.prepare(sql);
  if (!statement.isOk()) return statement.status();
  std::optional<int64_t> value;
  Status s = forEachRow(*statement.value(), [&value](Statement& row) {
    if (!value) value = row.getInt(0);
  });
  if (!s.isOk()) return s;
  return value.value_or(0);
}

}  // namespace corvexa::db
