#include "mind_answerer.h"

#include "answer_text.h"
#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server::assistant {
namespace {

bool isPostgres(db::Connection& db) {
  return db.dialect().kind() == db::SqlDialect::Kind::kPostgres;
}

// The best hit of each item in force of the mind, best first: the item's
// own text and its file's text are two rows of the index, and the item
// counts once. ?1 the query, ?2 the mind, ?3 the limit, ?4 how many of the
// best rows of the whole index to look at (-1: all). bm25() is lower for
// better hits; FTS5 cannot run it under GROUP BY, so the ranks are taken
// apart first. Ranking only the best rows of the index spares joining every
// hit of a common word to its record; when the other minds' rows crowd this
// mind's out of them, the search runs again over all rows.
constexpr const char* kSqliteHits =
    "WITH hits AS MATERIALIZED (SELECT rowid AS doc_id,"
    " bm25(search_text, 5.0, 2.0, 1.0) AS score FROM search_text WHERE search_text MATCH ?1"
    " ORDER BY score LIMIT ?4)"
    " SELECT d.entity_id, min(h.score) AS best FROM hits h"
    " JOIN search_docs d ON d.doc_id = h.doc_id"
    " JOIN nodes n ON n.id = d.entity_id AND n.mind_id = d.mind_id"
    " WHERE d.mind_id = ?2 AND d.source IN ('node', 'resource')"
    " AND (n.suggestion = 0 OR (n.applied = 1 AND n.rejected = 0))"
    " GROUP BY d.entity_id ORDER BY best, d.entity_id LIMIT ?3";
constexpr int64_t kBestRows = 256;
// ts_rank's weights are {D, C, B, A}: body C, description B, name A.
constexpr const char* kPostgresHits =
    "SELECT d.entity_id, -max(ts_rank('{0.1, 0.2, 0.4, 1.0}', d.document, q)) AS best"
    " FROM search_docs d CROSS JOIN to_tsquery('simple', ?1) q"
    " JOIN nodes n ON n.id = d.entity_id AND n.mind_id = d.mind_id"
    " WHERE d.document @@ q AND d.mind_id = ?2 AND d.source IN ('node', 'resource')"
    " AND (n.suggestion = 0 OR (n.applied = 1 AND n.rejected = 0))"
    " GROUP BY d.entity_id ORDER BY best, d.entity_id LIMIT ?3";

constexpr const char* kItemText =
    "SELECT n.name, n.description, n.contents, r.extracted_text FROM nodes n"
    " LEFT JOIN resources r ON r.node_id = n.id AND r.mind_id = n.mind_id"
    " WHERE n.id = ?1 AND n.mind_id = ?2";

struct ItemText {
  std::string name;
  std::vector<std::string> texts;  // description, body, file text
};

Result<ItemText> itemText(db::Connection& db, const std::string& mindId,
                          const std::string& nodeId) {
  ItemText out;
  Status s = db::forEachRow(db, kItemText, {nodeId, mindId}, [&](db::Statement& row) {
    out.name = row.getText(0);
    out.texts.push_back(row.getText(1));
    if (!row.isNull(2)) {
      auto doc = json::parse(row.textView(2));
      if (doc.isOk()) out.texts.push_back(richtext::plainText(doc.value(), "\n"));
    }
    if (!row.isNull(3)) out.texts.push_back(row.getText(3));
  });
  if (!s.isOk()) return s;
  return out;
}

}  // namespace

Result<MindAnswer> MindAnswerer::answer(std::string_view question,
                                        std::string_view earlierQuestion) {
  MindAnswer out;
  std::vector<std::string> words = questionTerms(question);
  if (words.size() < kFollowUpTerms && !earlierQuestion.empty()) {
    words = withTerms(std::move(words), questionTerms(earlierQuestion));
  }
  Stemmer stemmer;
  const std::vector<QueryTerm> terms = queryTerms(words, stemmer);
  if (terms.empty()) {
    out.answer = noHitText(question);
    return out;
  }

  const bool postgres = isPostgres(db_);
  std::vector<std::pair<std::string, double>> hits;
  auto find = [&](int64_t bestRows) -> Status {
    hits.clear();
    auto st = db::prepare(db_, postgres ? kPostgresHits : kSqliteHits);
    if (!st.isOk()) return st.status();
    st.value()->bindText(1, postgres ? tsMatch(terms) : ftsMatch(terms));
    st.value()->bindText(2, mindId_);
    st.value()->bindInt(3, static_cast<int64_t>(kAnswerDocuments));
    if (!postgres) st.value()->bindInt(4, bestRows);
    return db::forEachRow(*st.value(), [&](db::Statement& row) {
      hits.emplace_back(row.getText(0), row.getDouble(1));
    });
  };
  Status s = find(kBestRows);
  if (!s.isOk()) return s;
  if (!postgres && hits.size() < kAnswerDocuments) {
    // Fewer than a full answer among the best rows: perhaps crowded out.
    s = find(-1);
    if (!s.isOk()) return s;
  }
  if (hits.empty()) {
    out.answer = noHitText(question);
    return out;
  }

  // Scores relative to the best hit: its rank is the most negative.
  const double best = hits.front().second;
  for (const auto& [id, rank] : hits) {
    double score = best < 0 ? rank / best : 1.0;
    if (score > 1) score = 1;
    if (score < 0) score = 0;
    out.documents.push_back({id, score});
  }

  std::vector<Quote> quotes;
  for (size_t i = 0; i < hits.size() && i < kQuotedDocuments; ++i) {
    auto item = itemText(db_, mindId_, hits[i].first);
    if (!item.isOk()) return item.status();
    quotes.push_back({item.value().name, bestQuote(item.value().texts, terms, stemmer)});
  }
  out.answer = answerText(question, quotes);
  out.quotes = std::move(quotes);
  return out;
}

}  // namespace corvexa::server::assistant
