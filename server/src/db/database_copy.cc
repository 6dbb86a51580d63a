/*
 * Copies the rows of one database into another, which may use the other SQL dialect, and
 * fingerprints both sides. copyDatabase requires the source to be at the newest schema version,
 * migrates the destination and insists that its tables are empty. It then streams the tables,
 * parents before children, inside one transaction on each side, hashing the source rows on the
 * way. After the commit it reads the destination back through tableChecksum and returns both
 * counts and checksums for each table.
 */
#include "corvexa/server/db/database_copy.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/db/migrations.h"

namespace corvexa::db {
namespace {

bool isSqlite(Connection& c) { return c.dialect().kind() == SqlDialect::Kind::kSqlite; }

// Tables that triggers keep from the content rows (the full-text index): the
// destination fills its own as the rows arrive, in its own form.
bool isDerived(const std::string& table) { return table == "search_docs"; }

// Names come from the database's own catalogue, never from input; quoting
// keeps them whole.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

enum class Kind { kInt, kDouble, kText, kBlob };

struct Column {
  std::string name;
  Kind kind;
};

// Sorts a declared type into a kind by substring, upper-casing it first because PostgreSQL's
// catalogue answers in lower case: "bigint" becomes BIGINT and matches INT, "double precision"
// matches DOUBLE. Whatever matches nothing, an empty type included, is handled as text.
Kind kindOf(std::string type) {
  std::transform(type.begin(), type.end(), type.begin(), ::toupper);
  if (type.find("INT") != std::string::npos) return Kind::kInt;
  if (type.find("REAL") != std::string::npos || type.find("DOUBLE") != std::string::npos ||
      type.find("FLOA") != std::string::npos) {
    return Kind::kDouble;
  }
  if (type.find("BLOB") != std::string::npos || type.find("BYTEA") != std::string::npos) {
    return Kind::kBlob;
  }
  return Kind::kText;
}

// The stored columns of `table`, by name (the two databases may order them
// differently); generated and text-search columns are derived, not data.
Result<std::vector<Column>> columnsOf(Connection& c, const std::string& table) {
  std::vector<Column> columns;
  Status s;
  if (isSqlite(c)) {
    // SQLite's table_info leaves out generated columns by itself, so this branch needs no filter
    // like the one in the PostgreSQL query.
    auto st = c.prepare("SELECT name, type FROM pragma_table_info(?1)");
    if (!st.isOk()) return st.status();
    st.value()->bindText(1, table);
    s = forEachRow(*st.value(), [&](Statement& row) {
      columns.push_back({row.getText(0), kindOf(row.getText(1))});
    });
  } else {
    s = forEachRow(c,
                   "SELECT column_name, data_type FROM information_schema.columns "
                   "WHERE table_schema = current_schema() AND table_name = ?1 "
                   "AND is_generated = 'NEVER' AND data_type <> 'tsvector'",
                   {table}, [&](Statement& row) {
                     columns.push_back({row.getText(0), kindOf(row.getText(1))});
                   });
  }
  if (!s.isOk()) return s;
  // Sorted here, byte by byte, rather than with ORDER BY, whose collation may differ between the
  // databases. rowHash takes values in sequence, so another order would change every checksum.
  std::sort(columns.begin(), columns.end(),
            [](const Column& a, const Column& b) { return a.name < b.name; });
  return columns;
}

// The list's order becomes the result's column order: column i of a row belongs to columns[i],
// which rowHash and the copy loop both rely on.
std::string selectAll(const std::string& table, const std::vector<Column>& columns) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quoted(columns[i].name);
  return sql + " FROM " + quoted(table);
}

// 64-bit FNV-1a, then a final mix so that sums of row hashes spread well.
uint64_t hashBytes(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Each step can be undone, so different inputs keep different outputs; only the spread of the bits
// changes.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// One row in a form both databases give alike: a tag per value, its length
// and its bytes.
uint64_t rowHash(Statement& row, const std::vector<Column>& columns) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < columns.size(); ++i) {
    int c = static_cast<int>(i);
    std::string value;
    char tag = 'N';
    if (!row.isNull(c)) {
      // The kind comes from the declared column type, not from the stored value. Both schemas must
      // therefore declare a column with types of the same kind, or the tags differ and so do the
      // sums.
      switch (columns[i].kind) {
        case Kind::kInt:
          tag = 'I';
          value = std::to_string(row.getInt(c));
          break;
        case Kind::kDouble: {
          tag = 'D';
          char text[64];
          // Without a precision, to_chars writes the shortest text that reads back as the same
          // double, so equal values hash alike whichever database returned them. 64 bytes are more
          // than that form can need.
          auto [end, ec] = std::to_chars(text, text + sizeof text, row.getDouble(c));
          (void)ec;
          value.assign(text, end);
          break;
        }
        case Kind::kText:
          tag = 'T';
          value = std::string(row.textView(c));
          break;
        case Kind::kBlob:
          tag = 'B';
          value = row.getBlob(c);
          break;
      }
    }
    // The length keeps neighbouring values apart: "ab" and "c" feed T2:abT1:c, while "a" and "bc"
    // feed T1:aT2:bc. A null feeds N0: and so differs from empty text, T0:.
    h = hashBytes(h, std::string_view(&tag, 1));
    h = hashBytes(h, std::to_string(value.size()) + ":");
    h = hashBytes(h, value);
  }
  return mix(h);
}

}  // namespace

// Lists the tables to copy, each after the tables its foreign keys point to, so that a row's
// parents in other tables are inserted first. schema_migrations stays out because migrate() fills
// it on the destination, and copied rows would clash with its primary key.
Result<std::vector<std::string>> dataTables(Connection& c) {
  std::set<std::string> tables;
  std::vector<std::pair<std::string, std::string>> references;  // child, parent
  Status s;
  if (isSqlite(c)) {
    std::vector<std::string> virtualTables;
    s = forEachRow(c,
                   "SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                   "AND name NOT LIKE 'sqlite_%' AND name <> 'schema_migrations'",
                   {}, [&](Statement& row) {
                     std::string sql = row.getText(1);
                     // SQLite stores the opening keywords of the statement in upper case with
                     // single spaces, so a prefix test is enough.
                     if (sql.rfind("CREATE VIRTUAL TABLE", 0) == 0) {
                       virtualTables.push_back(row.getText(0));
                     } else {
                       tables.insert(row.getText(0));
                     }
                   });
    if (!s.isOk()) return s;
    // A full-text table keeps its index in shadow tables named after it.
    for (const auto& v : virtualTables) {
      for (auto it = tables.begin(); it != tables.end();) {
        // For a virtual table "docs", names such as "docs_data" and "docs_idx" are dropped. The
        // match is by prefix alone, so an ordinary table that is to be copied must not share it.
        it = it->rfind(v + "_", 0) == 0 ? tables.erase(it) : std::next(it);
      }
    }
    for (const auto& t : tables) {
      auto st = c.prepare("SELECT \"table\" FROM pragma_foreign_key_list(?1)");
      if (!st.isOk()) return st.status();
      st.value()->bindText(1, t);
      s = forEachRow(*st.value(),
                     [&](Statement& row) { references.emplace_back(t, row.getText(0)); });
      if (!s.isOk()) return s;
    }
  } else {
    s = forEachRow(c,
                   "SELECT table_name FROM information_schema.tables "
                   "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE' "
                   "AND table_name <> 'schema_migrations'",
                   {}, [&](Statement& row) { tables.insert(row.getText(0)); });
    if (!s.isOk()) return s;
    s = forEachRow(
        c,
        "SELECT conrelid::regclass::text, confrelid::regclass::text FROM pg_constraint "
        "WHERE contype = 'f' AND connamespace = current_schema()::regnamespace",
        {}, [&](Statement& row) { references.emplace_back(row.getText(0), row.getText(1)); });
    if (!s.isOk()) return s;
  }
  for (auto it = tables.begin(); it != tables.end();) {
    it = isDerived(*it) ? tables.erase(it) : std::next(it);
  }
  // Parents first: repeatedly take the tables whose parents are all taken.
  std::vector<std::string> order;
  std::set<std::string> placed;
  // A table placed early in a pass already counts for those after it. If a refers to c and b to
  // nothing, the first pass places b and c, and the second places a.
  while (placed.size() < tables.size()) {
    size_t before = placed.size();
    for (const auto& t : tables) {
      if (placed.count(t)) continue;
      bool ready = true;
      for (const auto& [child, parent] : references) {
        // A table that refers to itself does not wait for itself, and a parent outside the set is
        // ignored; either would otherwise hold the table back for ever.
        if (child == t && parent != t && tables.count(parent) && !placed.count(parent)) {
          ready = false;
        }
      }
      if (ready) {
        order.push_back(t);
        placed.insert(t);
      }
    }
    // A pass that places nothing would repeat without end, so it is reported as a loop.
    if (placed.size() == before)
      return Status::corrupt("the foreign keys of the tables form a loop");
  }
  return order;
}

// Row hashes are added modulo 2^64, which makes the total independent of the order in which rows
// arrive, so the query needs no ORDER BY. Unlike with XOR, two identical rows do not cancel out.
// The sum lands in sourceChecksum whichever database `c` is; copyDatabase moves it to the
// destination's field.
Result<TableCopy> tableChecksum(Connection& c, const std::string& table) {
  auto columns = columnsOf(c, table);
  if (!columns.isOk()) return columns.status();
  TableCopy out;
  out.table = table;
  auto st = c.prepare(selectAll(table, columns.value()));
  if (!st.isOk()) return st.status();
  Status s = forEachRow(*st.value(), [&](Statement& row) {
    ++out.rows;
    out.sourceChecksum += rowHash(row, columns.value());
  });
  if (!s.isOk()) return s;
  return out;
}

Result<std::vector<TableCopy>> copyDatabase(Connection& from, Connection& to,
                                            const std::function<void(const TableCopy&)>& progress) {
  const auto& migrations = schemaMigrations();
  int latest = migrations.empty() ? 0 : migrations.back().version;
  // This may create the bookkeeping table in the source. A source that has none counts as version
  // 0.
  auto version = schemaVersion(from);
  if (!version.isOk()) return version.status();
  if (version.value() != latest) {
    return Status::invalidArgument("the source database is at schema version " +
                                   std::to_string(version.value()) + ", not " +
                                   std::to_string(latest) + "; run corvexa-server migrate on it");
  }
  Status s = migrate(to, migrations);
  if (!s.isOk()) return s;

  auto tables = dataTables(from);
  if (!tables.isOk()) return tables.status();
  for (const auto& table : tables.value()) {
    // Counted after migrate, which creates the tables on a fresh destination.
    auto rows = queryInt(to, "SELECT COUNT(*) FROM " + quoted(table));
    if (!rows.isOk()) return rows.status();
    if (rows.value() > 0) {
      return Status::invalidArgument("the destination already holds rows in " + table +
                                     "; copy into an empty database");
    }
  }

  auto read = Transaction::begin(from, TransactionMode::kRead);
  if (!read.isOk()) return read.status();
  // One write transaction covers all tables: any early return before its commit destroys `write`,
  // which rolls back the rows of every table inserted so far.
  auto write = Transaction::begin(to, TransactionMode::kWrite);
  if (!write.isOk()) return write.status();
  std::vector<TableCopy> copies;
  for (const auto& table : tables.value()) {
    auto columns = columnsOf(from, table);
    if (!columns.isOk()) return columns.status();
    const std::vector<Column>& cols = columns.value();
    std::string insert = "INSERT INTO " + quoted(table) + " (";
    std::string values;
    for (size_t i = 0; i < cols.size(); ++i) {
      insert += (i ? ", " : "") + quoted(cols[i].name);
      values += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    insert += ") VALUES (" + values + ")";
    // For columns a and b the text ends in VALUES (?1, ?2); the free prepare() turns these into
    // the destination's own placeholders, which to.prepare() alone is not asked to do.
    auto target = prepare(to, insert);
    if (!target.isOk()) return target.status();
    Statement& out = *target.value();
    auto source = from.prepare(selectAll(table, cols));
    if (!source.isOk()) return source.status();
    TableCopy copy;
    copy.table = table;
    // The row callback returns nothing, so the first failed insert is remembered here and the
    // remaining rows are passed over without work.
    Status failed;
    s = forEachRow(*source.value(), [&](Statement& row) {
      if (!failed.isOk()) return;
      // The statement is run again for each row. Resetting does not clear its parameters, so each
      // one is bound anew, nulls included, or a value from the previous row would be inserted
      // again.
      out.reset();
      for (size_t i = 0; i < cols.size(); ++i) {
        int c = static_cast<int>(i);
        int p = c + 1;
        if (row.isNull(c)) {
          out.bindNull(p);
          continue;
        }
        switch (cols[i].kind) {
          case Kind::kInt:
            out.bindInt(p, row.getInt(c));
            break;
          case Kind::kDouble:
            out.bindDouble(p, row.getDouble(c));
            break;
          case Kind::kText:
            out.bindText(p, row.textView(c));
            break;
          case Kind::kBlob:
            out.bindBlob(p, row.getBlob(c));
            break;
        }
      }
      failed = run(out);
      // Hashed from the source row rather than from what was bound, so that the comparison covers
      // binding and storage too.
      copy.sourceChecksum += rowHash(row, cols);
      ++copy.rows;
    });
    if (!s.isOk()) return s;
    if (!failed.isOk())
      return Status::invalidArgument("copying " + table + ": " + failed.message());
    copies.push_back(copy);
  }
  s = write.value().commit();
  if (!s.isOk()) return s;
  s = read.value().commit();
  if (!s.isOk()) return s;

  // Reading back after the commit measures what was really stored. An error from here on leaves
  // the copied rows in place, and a differing checksum is returned in the fields, not as a
  // failure.
  for (auto& copy : copies) {
    auto written = tableChecksum(to, copy.table);
    if (!written.isOk()) return written.status();
    copy.destinationRows = written.value().rows;
    copy.destinationChecksum = written.value().sourceChecksum;
    if (progress) progress(copy);
  }
  return copies;
}

}  // namespace corvexa::db
