/*
 * Finds items that resemble an area and records them as open suggestions, using the cosine
 * similarity of term weights. suggestItemsForArea first reads the area, the items, their
 * memberships and the declined suggestions. It then adds the texts of the area's present items to
 * the area's own terms, scores the remaining items and inserts a membership row for the best ones.
 * Those rows, and the declines stored by rememberDeclinedSuggestion, keep later runs from
 * proposing the same item for the area again.
 */
#include "corvexa/server/assistant/area_suggester.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "answer_text.h"
#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/server/app/app_context.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

using assistant::Stemmer;

// Term counts of one text.
using Terms = std::unordered_map<std::string, double>;

// Adds to the counts already in `terms`, so several texts can be gathered into one. Counts go by
// stem: "runs running" gives "run" a count of 2.
void addTerms(Terms& terms, std::string_view text, Stemmer& stemmer) {
  for (const auto& w : assistant::textWords(text)) {
    // The size is in bytes here, so a single ASCII letter or digit is dropped while a single
    // character beyond ASCII stays.
    if (w.size() < 2 || assistant::isStopWord(w)) continue;
    terms[stemmer.stem(w)] += 1;
  }
}

// `inArea` implies `member`, but not the reverse: an open or rejected suggestion is a membership
// that is not in force.
struct Item {
  std::string id;
  Terms terms;
  bool member = false;    // has a membership of the area in any state
  bool inArea = false;    // the membership is in force
  bool declined = false;  // its suggestion was removed once
};

// The mind's items in force with their texts' terms, in id order.
Result<std::vector<Item>> itemsOf(db::Connection& db, const std::string& mindId, Stemmer& stemmer) {
  std::vector<Item> items;
  // Takes ordinary items, and suggested ones that were applied and not rejected.
  Status s =
      db::forEachRow(db,
                     "SELECT id, name, description, contents FROM nodes WHERE mind_id = ?1"
                     " AND (suggestion = 0 OR (applied = 1 AND rejected = 0)) ORDER BY id",
                     {mindId}, [&](db::Statement& row) {
                       Item item;
                       item.id = row.getText(0);
                       addTerms(item.terms, row.textView(1), stemmer);
                       addTerms(item.terms, row.textView(2), stemmer);
                       if (!row.isNull(3)) {
                         auto doc = json::parse(row.textView(3));
                         // Contents that do not parse are passed over; the item still takes part
                         // with its name and description.
                         if (doc.isOk()) {
                           addTerms(item.terms, richtext::plainText(doc.value(), "\n"), stemmer);
                         }
                       }
                       items.push_back(std::move(item));
                     });
  if (!s.isOk()) return s;
  return items;
}

// Euclidean length of a weight vector; zero for an empty one, so callers must not divide by it
// unchecked.
double norm(const std::map<std::string, double>& v) {
  double sum = 0;
  for (const auto& [_, x] : v) sum += x * x;
  return std::sqrt(sum);
}

}  // namespace

Result<std::vector<std::string>> suggestItemsForArea(db::Connection& db, const std::string& mindId,
                                                     const std::string& areaId, int64_t nowMs) {
  Stemmer stemmer;
  Terms areaTerms;
  bool found = false;
  Status s =
      db::forEachRow(db, "SELECT name, description FROM areas WHERE id = ?1 AND mind_id = ?2",
                     {areaId, mindId}, [&](db::Statement& row) {
                       found = true;
                       addTerms(areaTerms, row.textView(0), stemmer);
                       addTerms(areaTerms, row.textView(1), stemmer);
                     });
  if (!s.isOk()) return s;
  std::vector<std::string> suggested;
  // An unknown area, or one of another mind, gives an empty list rather than an error.
  if (!found) return suggested;

  auto items = itemsOf(db, mindId, stemmer);
  if (!items.isOk()) return items.status();
  std::unordered_map<std::string, Item*> byId;
  // Points into the vector of items, which must not grow or be reordered while the map is in use.
  for (auto& item : items.value()) byId[item.id] = &item;
  s = db::forEachRow(db,
                     "SELECT node_id, suggestion, applied, rejected FROM area_memberships"
                     " WHERE area_id = ?1 AND mind_id = ?2",
                     {areaId, mindId}, [&](db::Statement& row) {
                       auto it = byId.find(row.getText(0));
                       // The membership may belong to an item that is not in force and so was not
                       // loaded.
                       if (it == byId.end()) return;
                       it->second->member = true;
                       const bool suggestion = row.getInt(1) != 0;
                       const bool applied = row.getInt(2) != 0;
                       // An open suggestion (suggestion 1, applied 0, rejected 0) gives false
                       // here: it neither shapes the area's terms nor is suggested a second time,
                       // because `member` is set.
                       it->second->inArea = row.getInt(3) == 0 && (!suggestion || applied);
                     });
  if (!s.isOk()) return s;
  s = db::forEachRow(db,
                     "SELECT node_id FROM area_suggestion_declines WHERE area_id = ?1"
                     " AND mind_id = ?2",
                     {areaId, mindId}, [&](db::Statement& row) {
                       auto it = byId.find(row.getText(0));
                       if (it != byId.end()) it->second->declined = true;
                     });
  if (!s.isOk()) return s;

  // The area's text takes in the texts of its items.
  for (const auto& item : items.value()) {
    if (!item.inArea) continue;
    // Must follow the reading of memberships, which sets `inArea`. Counts are summed, so longer
    // items shape the area more.
    for (const auto& [term, n] : item.terms) areaTerms[term] += n;
  }
  // Without terms the area's norm would be zero, and the cosine below would divide by it.
  if (areaTerms.empty()) return suggested;

  // Inverse document frequency over the items and the area itself.
  std::unordered_map<std::string, double> df;
  for (const auto& item : items.value()) {
    // Counts documents, not occurrences: a term adds 1 per item however often the item uses it.
    for (const auto& [term, _] : item.terms) df[term] += 1;
  }
  for (const auto& [term, _] : areaTerms) df[term] += 1;
  // The extra one is the area, counted as a document of its own. No term can then have a frequency
  // above `documents`.
  const double documents = static_cast<double>(items.value().size() + 1);
  auto weigh = [&](const Terms& terms) {
    // An ordered map makes the floating-point sums in norm and the dot product run in term order,
    // whatever the hash order.
    std::map<std::string, double> v;
    for (const auto& [term, n] : terms) {
      // Each term weighed was counted in `df`, so the divisor is at least 1. With 10 documents, a
      // term used once weighs ln 11, about 2.40, if one document has it and ln 2, about 0.69, if
      // all do; using it twice multiplies that by about 1.69.
      v[term] = (1 + std::log(n)) * std::log(1 + documents / df[term]);
    }
    return v;
  };
  const auto area = weigh(areaTerms);
  const double areaNorm = norm(area);

  std::vector<std::pair<double, std::string>> scored;
  for (const auto& item : items.value()) {
    // Skips items with a membership in any state, declined ones, and those without terms, whose
    // norm would be zero.
    if (item.member || item.declined || item.terms.empty()) continue;
    const auto v = weigh(item.terms);
    double dot = 0;
    for (const auto& [term, x] : v) {
      // A term missing from either side adds nothing to the product, so walking the item's terms
      // is enough.
      auto it = area.find(term);
      if (it != area.end()) dot += x * it->second;
    }
    // All weights are positive, so both norms are above zero and the result lies between 0 and 1,
    // apart from rounding.
    const double cosine = dot / (norm(v) * areaNorm);
    if (cosine >= kSuggestionThreshold) scored.emplace_back(cosine, item.id);
  }
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    // Equal scores fall back to the id, so the cut to kSuggestionsPerArea picks the same items
    // each time.
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  if (scored.size() > kSuggestionsPerArea) scored.resize(kSuggestionsPerArea);

  // Prepared once and run per item. The flags 1, 0, 0 mark a suggestion that is neither applied
  // nor rejected, and ?5 fills both time columns.
  auto insert = db::prepare(db,
                            "INSERT INTO area_memberships (id, mind_id, area_id, node_id,"
                            " suggestion, applied, rejected, created_at, updated_at)"
                            " VALUES (?1, ?2, ?3, ?4, 1, 0, 0, ?5, ?5)");
  if (!insert.isOk()) return insert.status();
  const std::string now = isoTime(nowMs);
  for (const auto& [_, nodeId] : scored) {
    db::Statement& q = *insert.value();
    // A statement that has run must be reset before it takes new values.
    q.reset();
    q.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, areaId).bindText(4, nodeId);
    q.bindText(5, now);
    s = db::run(q);
    if (!s.isOk()) return s;
    // Added after its row is stored, so the list returned names stored suggestions alone.
    suggested.push_back(nodeId);
  }
  return suggested;
}

Status rememberDeclinedSuggestion(db::Connection& db, const std::string& mindId,
                                  std::string_view areaId, std::string_view nodeId) {
  // The conflict clause makes declining the same pair again succeed without a second row.
  // suggestItemsForArea reads these rows to leave the item out.
  auto st = db::prepare(db,
                        "INSERT INTO area_suggestion_declines (mind_id, area_id, node_id)"
                        " VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId).bindText(2, areaId).bindText(3, nodeId);
  return db::run(*st.value());
}

}  // namespace corvexa::server
