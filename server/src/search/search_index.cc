#include "corvexa/server/search/search_index.h"

#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/search/search_query.h"

namespace corvexa::server {
namespace {

using db::SqlDialect;

bool isPostgres(db::Connection& db) { return db.dialect().kind() == SqlDialect::Kind::kPostgres; }

// The query text each dialect searches with: FTS5's query built from the
// words for SQLite; the words alone for PostgreSQL, where plainto_tsquery
// reads them as plain words.
std::string queryFor(db::Connection& db, const std::vector<std::string>& words, bool prefixLast,
                     std::string_view column) {
  if (!isPostgres(db)) return matchExpression(words, prefixLast, column);
  // A tsquery text for to_tsquery(): every word a quoted lexeme that must
  // match (quotes doubled, backslashes escaped, so a word can never be an
  // operator), the last one also as a prefix, and only in the name (weight
  // A) when the column is the name.
  std::string out;
  for (size_t w = 0; w < words.size(); ++w) {
    if (!out.empty()) out += " & ";
    out += '\'';
    for (char ch : words[w]) {
      if (ch == '\'') out += '\'';
      if (ch == '\\') out += '\\';
      out += ch;
    }
    out += '\'';
    bool prefix = prefixLast && w + 1 == words.size();
    if (prefix || column == "name") out += ':';
    if (prefix) out += '*';
    if (column == "name") out += 'A';
  }
  return out;
}

// Ranked hits of the mind: doc_id, source, entity_id, score (lower is
// better), and the number of all hits. ?1 the query, ?2 the mind, ?3 the
// limit, ?4 the offset.
// The ranks are taken apart first: FTS5's bm25() cannot run inside the
// window that counts the hits.
constexpr const char* kSqliteRanked =
    "WITH hits AS MATERIALIZED (SELECT rowid AS doc_id,"
    " bm25(search_text, 10.0, 4.0, 1.0) AS score FROM search_text WHERE search_text MATCH ?1)"
    " SELECT d.doc_id, d.source, d.entity_id, h.score, count(*) OVER ()"
    " FROM hits h JOIN search_docs d ON d.doc_id = h.doc_id"
    " WHERE d.mind_id = ?2 ORDER BY h.score, d.doc_id LIMIT ?3 OFFSET ?4";
// Completion: the same over the names alone.
constexpr const char* kSqliteCompleted =
    "WITH hits AS MATERIALIZED (SELECT rowid AS doc_id,"
    " bm25(search_names) AS score FROM search_names WHERE search_names MATCH ?1)"
    " SELECT d.doc_id, d.source, d.entity_id, h.score, count(*) OVER ()"
    " FROM hits h JOIN search_docs d ON d.doc_id = h.doc_id"
    " WHERE d.mind_id = ?2 ORDER BY h.score, d.doc_id LIMIT ?3 OFFSET ?4";
constexpr const char* kPostgresRanked =
    "SELECT d.doc_id, d.source, d.entity_id,"
    " -ts_rank('{0.1, 0.2, 0.4, 1.0}', d.document, q) AS score, count(*) OVER ()"
    " FROM search_docs d, to_tsquery('simple', ?1) q"
    " WHERE d.document @@ q AND d.mind_id = ?2 ORDER BY score, d.doc_id LIMIT ?3 OFFSET ?4";

constexpr const char* kSqliteCount =
    "SELECT count(*) FROM search_text JOIN search_docs d ON d.doc_id = search_text.rowid"
    " WHERE search_text MATCH ?1 AND d.mind_id = ?2";
constexpr const char* kPostgresCount =
    "SELECT count(*) FROM search_docs d, to_tsquery('simple', ?1) q"
    " WHERE d.document @@ q AND d.mind_id = ?2";

// The passage around the match of one hit, marks \x01 and \x02 around each
// matched word. ?1 the query, ?2 the doc_id.
constexpr const char* kSqliteSnippet =
    "SELECT snippet(search_text, -1, char(1), char(2), '…', 24) FROM search_text"
    " WHERE search_text MATCH ?1 AND rowid = ?2";
// As FTS5's snippet() does, the passage comes from the one text that
// matches best (name first on a tie). ts_headline reads its text as HTML and
// drops what looks like a tag, so the markup characters go through it as
// control characters and are put back after; highlightHtml() then escapes
// them with the rest.
constexpr const char* kPostgresSnippet =
    "SELECT translate(ts_headline('simple', translate((SELECT c.t FROM (VALUES (1, d.name),"
    " (2, d.description), (3, d.body)) AS c(i, t)"
    " ORDER BY ts_rank(to_tsvector('simple', c.t), q) DESC, c.i LIMIT 1), '<>&', "
    "E'\\x0e\\x0f\\x10'),"
    " q, 'StartSel=' || chr(1) || ', StopSel=' || chr(2) || ', MaxWords=24, MinWords=8'),"
    " E'\\x0e\\x0f\\x10', '<>&')"
    " FROM search_docs d, to_tsquery('simple', ?1) q WHERE d.doc_id = ?2";

constexpr const char* kNodeRecord =
    "SELECT type, name, description, color, icon, thumbnail FROM nodes"
    " WHERE id = ?1 AND mind_id = ?2";
constexpr const char* kAreaRecord =
    "SELECT 'Area', name, description, color, icon, '' FROM areas WHERE id = ?1 AND mind_id = ?2";

double scoreOf(double rank) {
  double s = rank < 0 ? -rank : 0;
  return s / (1 + s);
}

struct Ranked {
  int64_t docId;
  SearchHit hit;
};

Status ranked(db::Connection& db, const char* sql, const std::string& query,
              const std::string& mindId, int64_t limit, int64_t offset, std::vector<Ranked>& out,
              int64_t& total) {
  auto st = db::prepare(db, sql);
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  s.bindText(1, query).bindText(2, mindId).bindInt(3, limit).bindInt(4, offset);
  return db::forEachRow(s, [&](db::Statement& row) {
    Ranked r;
    r.docId = row.getInt(0);
    r.hit.source = row.getText(1);
    r.hit.entityId = row.getText(2);
    r.hit.score = scoreOf(row.getDouble(3));
    total = row.getInt(4);
    out.push_back(std::move(r));
  });
}

}  // namespace

std::string highlightHtml(std::string_view marked) {
  std::string out;
  out.reserve(marked.size() + 16);
  bool open = false;
  for (char c : marked) {
    switch (c) {
      case '\x01':
        if (!open) out += "<em>";
        open = true;
        break;
      case '\x02':
        if (open) out += "</em>";
        open = false;
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  if (open) out += "</em>";
  return out;
}

std::string withoutMarks(std::string_view marked) {
  std::string out;
  out.reserve(marked.size());
  for (char c : marked) {
    if (c != '\x01' && c != '\x02') out += c;
  }
  return out;
}

Status SearchIndex::fillRecord(SearchHit& hit) {
  auto st = db::prepare(db_, hit.source == "area" ? kAreaRecord : kNodeRecord);
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, hit.entityId).bindText(2, mindId_);
  bool found = false;
  Status s = db::forEachRow(*st.value(), [&](db::Statement& row) {
    found = true;
    hit.entityType = row.getText(0);
    hit.name = row.getText(1);
    hit.description = row.getText(2);
    hit.color = row.getText(3);
    hit.icon = row.getText(4);
    hit.thumbnail = row.getText(5);
  });
  if (!s.isOk()) return s;
  if (!found) hit.entityId.clear();
  return Status::ok();
}

Result<std::string> SearchIndex::snippet(const std::string& match, int64_t docId) {
  auto st = db::prepare(db_, isPostgres(db_) ? kPostgresSnippet : kSqliteSnippet);
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, match).bindInt(2, docId);
  std::string text;
  Status s = db::forEachRow(*st.value(), [&](db::Statement& row) { text = row.getText(0); });
  if (!s.isOk()) return s;
  return text;
}

Result<SearchPage> SearchIndex::search(std::string_view text, int64_t page, int64_t pageSize) {
  SearchPage result;
  auto words = searchWords(text);
  if (words.empty()) return result;
  const std::string query = queryFor(db_, words, false, {});
  std::vector<Ranked> rows;
  Status s = ranked(db_, isPostgres(db_) ? kPostgresRanked : kSqliteRanked, query, mindId_,
                    pageSize, (page - 1) * pageSize, rows, result.total);
  if (!s.isOk()) return s;
  if (rows.empty() && page > 1) {
    auto count = db::prepare(db_, isPostgres(db_) ? kPostgresCount : kSqliteCount);
    if (!count.isOk()) return count.status();
    count.value()->bindText(1, query).bindText(2, mindId_);
    s = db::forEachRow(*count.value(), [&](db::Statement& row) { result.total = row.getInt(0); });
    if (!s.isOk()) return s;
  }
  for (auto& r : rows) {
    s = fillRecord(r.hit);
    if (!s.isOk()) return s;
    if (r.hit.entityId.empty()) continue;
    auto marked = snippet(query, r.docId);
    if (!marked.isOk()) return marked.status();
    r.hit.highlight = highlightHtml(marked.value());
    if (r.hit.source == "resource") r.hit.matchedContent = withoutMarks(marked.value());
    result.hits.push_back(std::move(r.hit));
  }
  return result;
}

Result<std::vector<SearchHit>> SearchIndex::autocomplete(std::string_view text, int64_t limit) {
  std::vector<SearchHit> hits;
  auto words = searchWords(text);
  if (words.empty()) return hits;
  // SQLite's search_names holds nothing but names, so it needs no column
  // filter; PostgreSQL completes from the one document, limited to names.
  const std::string query = queryFor(db_, words, true, isPostgres(db_) ? "name" : std::string());
  std::vector<Ranked> rows;
  int64_t total = 0;
  Status s = ranked(db_, isPostgres(db_) ? kPostgresRanked : kSqliteCompleted, query, mindId_,
                    limit, 0, rows, total);
  if (!s.isOk()) return s;
  for (auto& r : rows) {
    s = fillRecord(r.hit);
    if (!s.isOk()) return s;
    if (!r.hit.entityId.empty()) hits.push_back(std::move(r.hit));
  }
  return hits;
}

}  // namespace corvexa::server
