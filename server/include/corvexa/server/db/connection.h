// Connection and Statement: the database as repositories see it, the same for
// SQLite and PostgreSQL. Values reach SQL only through bound parameters, never
// by pasting text into a statement.
//
// A Connection and its Statements belong to one thread at a time; use one
// connection per worker thread. A Statement must not outlive the Connection
// that prepared it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corvexa/model/status.h"
#include "corvexa/server/db/sql_dialect.h"

namespace corvexa::db {

// A prepared statement with its parameters and, while it runs, its current
// row.
class Statement {
 public:
  virtual ~Statement() = default;

  // Bind parameter `index` (1-based, written with SqlDialect::placeholder).
  // Text and blobs are copied. A failure (an index out of range) is kept and
  // returned by the next step().
  virtual Statement& bindNull(int index) = 0;
  virtual Statement& bindInt(int index, int64_t value) = 0;
  virtual Statement& bindDouble(int index, double value) = 0;
  virtual Statement& bindText(int index, std::string_view value) = 0;
  virtual Statement& bindBlob(int index, std::string_view bytes) = 0;

  // Runs the statement on the first call, then moves to the next row. true:
  // a row is ready to read; false: the statement has finished. Fails with
  // kUnavailable when the database stayed locked past the busy time-out,
  // kInvalidArgument for a constraint violation, kIoError otherwise.
  virtual Result<bool> step() = 0;

  // Columns of the current row, 0-based; valid after step() gave true and
  // until the next step() or reset(). A NULL reads as 0 or "".
  virtual int columnCount() const = 0;
  virtual bool isNull(int column) const = 0;
  virtual int64_t getInt(int column) const = 0;
  virtual double getDouble(int column) const = 0;
  virtual std::string getText(int column) const = 0;
  virtual std::string getBlob(int column) const = 0;
  // The text of a column without copying it, for reads of many rows; valid
  // until the next step() or reset(). "" for NULL.
  virtual std::string_view textView(int column) const = 0;

  // Rows inserted, updated or deleted by the statement's last finished run.
  virtual int64_t rowsChanged() const = 0;

  // Makes the statement ready to run again; bindings are kept.
  virtual void reset() = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual const SqlDialect& dialect() const = 0;

  // Prepares one statement. Fails with kInvalidArgument for bad SQL. The
  // caller owns the result.
  virtual Result<std::unique_ptr<Statement>> prepare(std::string_view sql) = 0;

  // Runs SQL text of one or more statements that take no parameters (schema
  // changes). Never pass text that holds user input.
  virtual Status execute(std::string_view sql) = 0;

  // Transactions; prefer the Transaction guard below.
  virtual Status begin(TransactionMode mode) = 0;
  virtual Status commit() = 0;
  virtual Status rollback() = 0;

  // Whether the connection can serve the next borrower: false once the
  // database dropped it (a restart) or when a transaction was left open. The
  // pool discards such a connection and opens a fresh one.
  virtual bool usable() { return true; }

  // What the next write transactions of this connection change: a mind's id
  // while a request works on that mind alone, empty for anything wider.
  // SQLite has one writer whatever the scope. On PostgreSQL, writes in one
  // scope wait only for other writes in the same scope and for unscoped
  // writes, which in turn wait for every other write (see SqlDialect::
  // beginSql). The pool clears it when the connection comes back.
  virtual void setWriteScope(std::string_view scope) { (void)scope; }
};

// Runs a transaction and rolls it back unless commit() succeeded, so an early
// return or an error leaves the database as it was. Move-only; must not
// outlive its connection.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection, TransactionMode mode);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_;  // null once committed, rolled back or moved from
};

// Runs `statement` (prepared and bound) to its end, calling `row(statement)`
// once for each row while that row is current. Stops at the first step that
// fails and returns its status; OK once the statement has finished. `row`
// must not step or reset the statement.
template <typename RowFn>
Status forEachRow(Statement& statement, RowFn&& row) {
  for (;;) {
    auto more = statement.step();
    if (!more.isOk()) return more.status();
    if (!more.value()) return Status::ok();
    row(statement);
  }
}

// Convenience: prepares `sql`, runs it to the end, and returns the first
// column of the first row as an integer (0 when there is no row).
Result<int64_t> queryInt(Connection& connection, std::string_view sql);

}  // namespace corvexa::db
