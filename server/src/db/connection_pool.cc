#include "corvexa/server/db/connection_pool.h"

namespace corvexa::db {

// A size of 0 becomes 1, otherwise acquire would wait forever.
ConnectionPool::ConnectionPool(Opener opener, size_t maxSize)
    : opener_(std::move(opener)), maxSize_(maxSize == 0 ? 1 : maxSize) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)) {}

ConnectionPool::Lease::~Lease() {
  // A lease that was moved from holds no connection and returns nothing.
  if (connection_) pool_->giveBack(std::move(connection_));
}

Result<ConnectionPool::Lease> ConnectionPool::acquire() {
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      returned_.wait(lock, [this] { return !idle_.empty() || open_ < maxSize_; });
      if (idle_.empty()) break;
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      if (connection->usable()) return Lease(this, std::move(connection));
      // Dropped by the database while idle (a restart): open a fresh one.
      --open_;
    }
    ++open_;  // reserve the slot while opening without the lock
  }
  auto opened = opener_();
  if (!opened.isOk()) {
    std::lock_guard lock(mutex_);
    --open_;
    returned_.notify_one();
    return opened.status();
  }
  return Lease(this, std::move(opened).value());
}

void ConnectionPool::giveBack(std::unique_ptr<Connection> connection) {
  // A connection the database dropped, or one left inside a transaction, is
  // closed rather than handed to the next borrower.
  connection->setWriteScope({});
  bool keep = connection->usable();
  if (!keep) connection.reset();
  std::lock_guard lock(mutex_);
  if (keep) {
    idle_.push_back(std::move(connection));
  } else {
    --open_;
  }
  returned_.notify_one();
}

// Counts idle and lent connections, and those still being opened.
size_t ConnectionPool::openCount() const {
  std::lock_guard lock(mutex_);
  return open_;
}

Result<std::unique_ptr<Statement>> prepare(Connection& connection, std::string_view sql) {
  const SqlDialect& d = connection.dialect();
  if (d.kind() == SqlDialect::Kind::kSqlite) return connection.prepare(sql);
  // Rewrite "?N" outside string literals into the dialect's placeholder.
  std::string out;
  out.reserve(sql.size());
  bool inString = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    // A doubled quote inside a literal flips this twice and so changes nothing.
    if (c == '\'') inString = !inString;
    if (!inString && c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      int index = 0;
      // Takes all the digits, so "?12" becomes placeholder 12 and not placeholder 1 followed by a
      // 2.
      while (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
        index = index * 10 + (sql[++i] - '0');
      }
      out += d.placeholder(index);
      continue;
    }
    out += c;
  }
  return connection.prepare(out);
}

Status run(Statement& statement) {
  return forEachRow(statement, [](Statement&) {});
}

Result<bool> runChanged(Statement& statement) {
  Status s = run(statement);
  if (!s.isOk()) return s;
  return statement.rowsChanged() > 0;
}

}  // namespace corvexa::db
