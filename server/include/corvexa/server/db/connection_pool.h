// ConnectionPool: database connections shared by the worker threads. A
// handler borrows one for the length of its work and gives it back by
// letting the lease go; a connection is never used by two threads at once.
//
// Connections are opened on first need, up to `maxSize`; when all are lent
// out, acquire() waits for one to come back. Handlers hold at most one lease
// at a time, so with at least as many connections as workers nobody waits.
//
// Thread-safe. The pool must outlive every lease.
#pragma once

#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::db {

class ConnectionPool {
 public:
  // Opens one more connection; called with no lock held.
  using Opener = std::function<Result<std::unique_ptr<Connection>>()>;

  ConnectionPool(Opener opener, size_t maxSize);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // A borrowed connection; returns to the pool on destruction. Move-only.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool* pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ConnectionPool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // An idle connection, a new one while fewer than maxSize exist, or the
  // next one given back. Fails with the opener's status when a new
  // connection cannot be opened.
  Result<Lease> acquire();

  // Connections currently open (lent out or idle); for tests.
  size_t openCount() const;

 private:
  void giveBack(std::unique_ptr<Connection> connection);

  Opener opener_;
  size_t maxSize_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  size_t open_ = 0;
};

// Prepares `sql` written with SQLite-style numbered parameters ("?1", "?2")
// for `connection`'s dialect, so one statement text serves both databases.
// The text is the program's own; values are always bound, never pasted.
Result<std::unique_ptr<Statement>> prepare(Connection& connection, std::string_view sql);

// Runs a statement that returns no rows to its end.
Status run(Statement& statement);

// Runs an UPDATE or DELETE to its end, as run() does: true when it changed at
// least one row, false when it matched none.
Result<bool> runChanged(Statement& statement);

// Prepares `sql` as prepare() does, binds `params` as text to ?1, ?2, …, and
// calls `row(statement)` for each row of the result (see forEachRow()). The
// failure of the first step that fails, or of the preparation.
template <typename RowFn>
Status forEachRow(Connection& connection, std::string_view sql,
                  std::initializer_list<std::string_view> params, RowFn&& row) {
  auto statement = prepare(connection, sql);
  if (!statement.isOk()) return statement.status();
  int index = 1;
  for (std::string_view p : params) statement.value()->bindText(index++, p);
  return forEachRow(*statement.value(), std::forward<RowFn>(row));
}

}  // namespace corvexa::db
