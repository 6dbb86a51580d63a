#include "corvexa/server/db/postgres_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvexa::db {
namespace {

// Type numbers of the built-in types bound with a type (pg_type.oid).
constexpr Oid kInt8 = 20;
constexpr Oid kFloat8 = 701;
constexpr Oid kBytea = 17;

// The Status for a failed result (or a failure without one).
Status statusFor(PGconn* conn, const PGresult* result, std::string_view what) {
  std::string message(what);
  const char* text = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  message += ": ";
  message += text && *text ? text : PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (PQstatus(conn) == CONNECTION_BAD) return Status::unavailable(std::move(message));
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string_view sqlState = state ? state : "";
  std::string_view cls = sqlState.substr(0, 2);
  // 23 integrity, 22 data, 42 syntax or access: the statement or its values.
  if (cls == "23" || cls == "22" || cls == "42") return Status::invalidArgument(std::move(message));
  // 40 serialisation or deadlock, 08 connection, 53 resources, 57 operator
  // intervention (shutdown, cancel): worth trying again.
  if (cls == "40" || cls == "08" || cls == "53" || cls == "57" || cls == "55") {
    return Status::unavailable(std::move(message));
  }
  return Status::ioError(std::move(message));
}

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

ResultPtr wrap(PGresult* r) { return ResultPtr(r, &PQclear); }

class PostgresConnection;

class PostgresStatement : public Statement {
 public:
  PostgresStatement(PostgresConnection& connection, std::string sql)
      : connection_(connection), sql_(std::move(sql)), result_(nullptr, &PQclear) {}

  Statement& bindNull(int index) override { return bind(index, std::nullopt, 0, 0); }
  Statement& bindInt(int index, int64_t value) override {
    return bind(index, std::to_string(value), kInt8, 0);
  }
  Statement& bindDouble(int index, double value) override {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    return bind(index, std::string(text, end), kFloat8, 0);
  }
  Statement& bindText(int index, std::string_view value) override {
    return bind(index, std::string(value), 0, 0);
  }
  Statement& bindBlob(int index, std::string_view bytes) override {
    return bind(index, std::string(bytes), kBytea, 1);
  }

  Result<bool> step() override;

  int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
  bool isNull(int column) const override {
    return !valid(column) || PQgetisnull(result_.get(), row_, column);
  }
  int64_t getInt(int column) const override {
    std::string_view text = textView(column);
    if (text == "t") return 1;  // booleans (comparisons, EXISTS) read as 1 and 0
    if (text == "f") return 0;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
      return static_cast<int64_t>(getDouble(column));  // a numeric result such as SUM()
    }
    return value;
  }
  double getDouble(int column) const override {
    std::string text(textView(column));
    if (text == "t") return 1;
    if (text == "f") return 0;
    return text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
  }
  std::string getText(int column) const override { return std::string(textView(column)); }
  std::string_view textView(int column) const override {
    if (!valid(column)) return {};
    return std::string_view(PQgetvalue(result_.get(), row_, column),
                            static_cast<size_t>(PQgetlength(result_.get(), row_, column)));
  }
  std::string getBlob(int column) const override {
    if (!valid(column) || PQgetisnull(result_.get(), row_, column)) return {};
    // Results come as text; bytea's text form is "\x" and hex digits.
    size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row_, column)), &size);
    if (!bytes) return {};
    std::string out(reinterpret_cast<char*>(bytes), size);
    PQfreemem(bytes);
    return out;
  }

  int64_t rowsChanged() const override { return changed_; }

  void reset() override {
    result_.reset();
    executed_ = false;
    row_ = -1;
  }

 private:
  struct Param {
    std::optional<std::string> value;
    Oid type = 0;
    int format = 0;
  };

  Statement& bind(int index, std::optional<std::string> value, Oid type, int format) {
    if (index < 1 || index > 65535) {
      if (bindStatus_.isOk()) {
        bindStatus_ =
            Status::invalidArgument("bind: index " + std::to_string(index) + " out of range");
      }
      return *this;
    }
    if (params_.size() < static_cast<size_t>(index)) params_.resize(index);
    params_[index - 1] = Param{std::move(value), type, format};
    return *this;
  }

  bool valid(int column) const {
    return result_ && row_ >= 0 && row_ < PQntuples(result_.get()) && column >= 0 &&
           column < PQnfields(result_.get());
  }

  PostgresConnection& connection_;
  std::string sql_;
  std::vector<Param> params_;
  Status bindStatus_;
  ResultPtr result_;
  bool executed_ = false;
  int row_ = -1;
  int64_t changed_ = 0;
};

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
  ~PostgresConnection() override { PQfinish(conn_); }

  const SqlDialect& dialect() const override { return SqlDialect::postgres(); }

  Result<std::unique_ptr<Statement>> prepare(std::string_view sql) override {
    if (PQstatus(conn_) == CONNECTION_BAD) return Status::unavailable("database connection lost");
    // The server prepares on first run, when the parameters' types are known.
    return std::unique_ptr<Statement>(std::make_unique<PostgresStatement>(*this, std::string(sql)));
  }

  Status execute(std::string_view sql) override {
    ResultPtr result = wrap(PQexec(conn_, std::string(sql).c_str()));
    ExecStatusType st = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) {
      return Status::ok();
    }
    return statusFor(conn_, result.get(), "execute");
  }

  Status begin(TransactionMode mode) override {
    return execute(dialect().beginSql(mode, scopeKey_));
  }

  void setWriteScope(std::string_view scope) override {
    if (scope.empty()) {
      scopeKey_.reset();
      return;
    }
    // FNV-1a folded to 32 bits: a collision only makes two minds wait for
    // each other.
    uint32_t h = 2166136261u;
    for (unsigned char c : scope) h = (h ^ c) * 16777619u;
    scopeKey_ = static_cast<int32_t>(h);
  }

  Status commit() override {
    ResultPtr result = wrap(PQexec(conn_, "COMMIT"));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      return statusFor(conn_, result.get(), "commit");
    }
    // COMMIT of a transaction that an error aborted succeeds as a ROLLBACK:
    // nothing was written, and the caller must not report success.
    if (std::string_view(PQcmdStatus(result.get())) == "ROLLBACK") {
      return Status::invalidArgument("commit: the transaction was rolled back after an error");
    }
    return Status::ok();
  }

  Status rollback() override {
    if (PQstatus(conn_) == CONNECTION_BAD) return Status::ok();  // gone with the connection
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return Status::ok();
    return execute("ROLLBACK");
  }

  bool usable() override {
    if (PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      return false;
    }
    // An idle connection is sent nothing (this program never listens for
    // notifications), so anything to read is the server's notice that it
    // ended the session (a restart, an operator) or the end of the socket.
    pollfd p{PQsocket(conn_), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  PGconn* raw() { return conn_; }

  // The name of the server-side statement for `sql` with `types`, preparing
  // it on first use. Statements live as long as the connection.
  Result<std::string> preparedName(const std::string& sql, const std::vector<Oid>& types) {
    std::string key = sql;
    key += '\0';
    for (Oid t : types) key += std::to_string(t) + ",";
    auto found = prepared_.find(key);
    if (found != prepared_.end()) return found->second;
    // Statements whose text varies (lists of fields) would otherwise pile up
    // on the server for the life of the connection.
    if (prepared_.size() >= kMaxPrepared) {
      Status s = execute("DEALLOCATE ALL");
      if (!s.isOk()) return s;
      prepared_.clear();
    }
    std::string name = "s" + std::to_string(++preparedCount_);
    ResultPtr result = wrap(
        PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      return statusFor(conn_, result.get(), "prepare");
    }
    prepared_.emplace(std::move(key), name);
    return name;
  }

 private:
  PGconn* conn_;
  std::unordered_map<std::string, std::string> prepared_;
  std::optional<int32_t> scopeKey_;
  static constexpr size_t kMaxPrepared = 512;
  uint64_t preparedCount_ = 0;
};

Result<bool> PostgresStatement::step() {
  if (!bindStatus_.isOk()) return bindStatus_;
  if (executed_) {
    ++row_;
    return row_ < PQntuples(result_.get());
  }
  std::vector<Oid> types(params_.size());
  std::vector<const char*> values(params_.size());
  std::vector<int> lengths(params_.size());
  std::vector<int> formats(params_.size());
  for (size_t i = 0; i < params_.size(); ++i) {
    const Param& p = params_[i];
    types[i] = p.type;
    values[i] = p.value ? p.value->data() : nullptr;
    lengths[i] = p.value ? static_cast<int>(p.value->size()) : 0;
    formats[i] = p.format;
  }
  auto name = connection_.preparedName(sql_, types);
  if (!name.isOk()) return name.status();
  PGconn* conn = connection_.raw();
  result_ = wrap(PQexecPrepared(conn, name.value().c_str(), static_cast<int>(params_.size()),
                                values.data(), lengths.data(), formats.data(), 0));
  ExecStatusType st = result_ ? PQresultStatus(result_.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK) {
    const char* tuples = PQcmdTuples(result_.get());
    changed_ = tuples && *tuples ? std::atoll(tuples) : 0;
    executed_ = true;
    row_ = 0;
    // RETURNING rows of an INSERT or UPDATE come as TUPLES_OK instead.
    return false;
  }
  if (st != PGRES_TUPLES_OK) {
    Status s = statusFor(conn, result_.get(), "step");
    result_.reset();
    return s;
  }
  const char* tuples = PQcmdTuples(result_.get());
  changed_ = tuples && *tuples ? std::atoll(tuples) : 0;
  executed_ = true;
  row_ = 0;
  return PQntuples(result_.get()) > 0;
}

}  // namespace

Result<std::unique_ptr<Connection>> openPostgres(const PostgresOptions& options) {
  std::string timeout = std::to_string(options.connectTimeout.count());
  // Keywords before "dbname" are defaults the URL may override; those after
  // it win over the URL.
  std::vector<const char*> keys = {"application_name", "connect_timeout", "dbname",
                                   "client_encoding"};
  std::vector<const char*> values = {"corvexa-server", timeout.c_str(), options.url.c_str(),
                                     "UTF8"};
  if (!options.password.empty()) {
    keys.push_back("password");
    values.push_back(options.password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/1);
  if (!conn) return Status::unavailable("cannot connect to PostgreSQL: out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    PQfinish(conn);
    return Status::unavailable("cannot connect to PostgreSQL: " + message);
  }
  auto connection = std::make_unique<PostgresConnection>(conn);
  // Times the database itself makes are in UTC, like every time the server
  // stores; notices (such as "already exists, skipping") stay off stderr.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  Status s = connection->execute("SET TIME ZONE 'UTC'");
  if (!s.isOk()) return s;
  return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace corvexa::db
