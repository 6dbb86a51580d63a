/*
 * Answers searches and name completions within one mind. A request passes needingMindToken(), then
 * protectMind(), which supplies the caller's mind and a connection, and then search() or
 * autocomplete(). These check the query parameters first, so bad input gets a 400 before a
 * transaction is opened, then run SearchIndex inside a read transaction and write its hits as
 * JSON. Both share writeCommon(), so a change there alters both answers.
 */
#include "corvexa/server/search/search_routes.h"

#include <charconv>
#include <chrono>

#include "corvexa/model/json/json.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/minds/mind_access.h"
#include "corvexa/server/minds/mind_token.h"
#include "corvexa/server/search/search_index.h"
#include "corvexa/server/search/search_query.h"

namespace corvexa::server {
namespace {

constexpr int64_t kDefaultPageSize = 15;
constexpr int64_t kMaxPageSize = 100;
// Bounds the offset the index computes as (page - 1) * pageSize: at most 999999 * 100 = 99999900.
constexpr int64_t kMaxPage = 1000000;
constexpr int64_t kSuggestions = 10;

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the result cannot turn negative.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A whole number from `low` to `high`; `fallback` when the query lacks it.
Result<int64_t> numberParam(std::string_view query, std::string_view name, int64_t fallback,
                            int64_t low, int64_t high) {
  auto value = queryValue(query, name);
  if (!value.isOk()) return value.status();
  if (!value.value()) return fallback;
  const std::string& text = *value.value();
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must fill the whole text: "15x" stops before the x and is refused. An empty value
  // such as "page=" is an error as well, not the fallback, and a number too large for int64_t sets
  // `ec`.
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high) {
    return Status::invalidArgument(std::string(name) + " must be a whole number from " +
                                   std::to_string(low) + " to " + std::to_string(high));
  }
  return n;
}

// Any source other than area and resource is reported as a node; contentSource() must keep the
// same cases.
std::string_view entityKind(const SearchHit& hit) {
  if (hit.source == "area") return "AREA";
  if (hit.source == "resource") return "RESOURCE_CONTENT";
  return "NODE";
}

std::string_view contentSource(const SearchHit& hit) {
  if (hit.source == "area") return "area_content";
  if (hit.source == "resource") return "resource_extracted_text";
  return "node_content";
}

// Leaves the key out entirely when the value is empty, so clients must expect it to be absent.
void optionalText(json::Writer& w, std::string_view key, const std::string& value) {
  if (value.empty()) return;
  w.Key(key);
  w.String(value);
}

// The fields a search hit and a suggestion share.
void writeCommon(json::Writer& w, const SearchHit& hit, const std::string& mindId) {
  w.Key("entityId");
  w.String(hit.entityId);
  w.Key("type");
  w.String(entityKind(hit));
  w.Key("entityType");
  w.String(hit.entityType);
  w.Key("name");
  w.String(hit.name);
  optionalText(w, "description", hit.description);
  optionalText(w, "color", hit.color);
  optionalText(w, "icon", hit.icon);
  optionalText(w, "thumbnail", hit.thumbnail);
  // Areas have no nodeType; for the other hits it repeats entityType.
  if (hit.source != "area") optionalText(w, "nodeType", hit.entityType);
  w.Key("score");
  w.Double(hit.score);
  w.Key("knowledgeBaseId");
  w.String(mindId);
}

// A missing `q` is treated as empty text, which yields no words and so a 200 with no results
// rather than an error.
Response search(Request& r, MindCaller& c, db::Connection& db) {
  const auto start = Clock::now();
  auto text = queryValue(r.query(), "q");
  if (!text.isOk()) return envelopeError(400, text.status().message());
  auto page = numberParam(r.query(), "page", 1, 1, kMaxPage);
  if (!page.isOk()) return envelopeError(400, page.status().message());
  auto pageSize = numberParam(r.query(), "pageSize", kDefaultPageSize, 1, kMaxPageSize);
  if (!pageSize.isOk()) return envelopeError(400, pageSize.status().message());

  auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
  if (!tx.isOk()) return internalError("opening a transaction", tx.status());
  auto found =
      SearchIndex(db, c.mindId).search(text.value().value_or(""), page.value(), pageSize.value());
  if (!found.isOk()) return internalError("searching a mind", found.status());

  // Counts the matches in the index. The results can be fewer than a full page even before the
  // last one, because SearchIndex::search() drops hits whose record is gone.
  const int64_t total = found.value().total;
  json::Writer w;
  w.StartObject();
  w.Key("results");
  w.StartArray();
  for (const auto& hit : found.value().hits) {
    w.StartObject();
    writeCommon(w, hit, c.mindId);
    optionalText(w, "highlight", hit.highlight);
    optionalText(w, "matchedContent", hit.matchedContent);
    w.Key("contentSource");
    w.String(contentSource(hit));
    w.EndObject();
  }
  w.EndArray();
  w.Key("pagination");
  w.StartObject();
  w.Key("total");
  w.Int64(total);
  w.Key("page");
  w.Int64(page.value());
  w.Key("pageSize");
  w.Int64(pageSize.value());
  w.Key("totalPages");
  // Division rounded up: 31 hits at 15 a page give (31 + 14) / 15 = 3, 30 give 2 and none give 0.
  // The page size is at least 1, so the divisor is never zero.
  w.Int64((total + pageSize.value() - 1) / pageSize.value());
  w.EndObject();
  w.Key("executionTime");
  // Covers parsing, the transaction and writing the hits, but not the token checks that ran before
  // the handler.
  w.Double(millisecondsSince(start));
  w.EndObject();
  return envelope(200, {}, false, w.str());
}

Response autocomplete(Request& r, MindCaller& c, db::Connection& db) {
  const auto start = Clock::now();
  auto text = queryValue(r.query(), "q");
  if (!text.isOk()) return envelopeError(400, text.status().message());

  auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
  if (!tx.isOk()) return internalError("opening a transaction", tx.status());
  // The number of suggestions is fixed and there is no paging, so the answer carries no total.
  auto found = SearchIndex(db, c.mindId).autocomplete(text.value().value_or(""), kSuggestions);
  if (!found.isOk()) return internalError("completing a search", found.status());

  json::Writer w;
  w.StartObject();
  w.Key("suggestions");
  w.StartArray();
  for (const auto& hit : found.value()) {
    w.StartObject();
    writeCommon(w, hit, c.mindId);
    w.EndObject();
  }
  w.EndArray();
  w.Key("executionTime");
  w.Double(millisecondsSince(start));
  w.EndObject();
  return envelope(200, {}, false, w.str());
}

// Search has nothing to look in without a mind: 403 before anything else,
// as a search outside any mind is a mind that cannot be reached.
Handler needingMindToken(Handler inner) {
  return [inner = std::move(inner)](Request& r) -> Response {
    auto header = r.headers.get(kMindTokenHeader);
    // A header of nothing but spaces and tabs counts as missing. Whether a token is valid is left
    // to the inner handler.
    if (!header || header->find_first_not_of(" \t") == std::string_view::npos) {
      return envelopeError(403, "performing search requires a kb token");
    }
    return inner(r);
  };
}

}  // namespace

// The token check has to be the outer wrapper: inside protectMind() it would run only after that
// one's own checks had already answered.
void addSearchRoutes(Router& router, const AppContext& context) {
  router.add("GET", "/core/search-pg", needingMindToken(protectMind(context, search)));
  router.add("GET", "/core/search-pg/autocomplete",
             needingMindToken(protectMind(context, autocomplete)));
}

}  // namespace corvexa::server
