// SearchIndex: full-text search and autocomplete over one mind's index
// (search_schema.h), as the search endpoints answer them.
//
// Every statement is scoped by the mind given at construction: hits of
// another mind are never read. The text searched for is cut into words by
// searchWords() and reaches the database only as the bound query that
// matchExpression() builds from them.
//
// Hits are ranked best first, a match in the name weighing more than one in
// the description, which weighs more than one in the body. Each hit carries
// the record's display fields as stored now.
//
// Works on one borrowed connection and belongs to its thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct SearchHit {
  std::string entityId;
  std::string source;      // "node", "area" or "resource" (text of its file)
  std::string entityType;  // the record's kind: Note, Resource, …, or Area
  std::string name;
  std::string description;
  std::string color, icon, thumbnail;  // empty when the record has none
  double score = 0;                    // from 0 to 1, higher is better
  // A passage around the match: HTML-escaped text with every matched word
  // inside <em>…</em> and no other markup. Empty for autocomplete.
  std::string highlight;
  // The passage as plain text, for hits in a file's text.
  std::string matchedContent;
};

struct SearchPage {
  std::vector<SearchHit> hits;
  int64_t total = 0;  // hits over all pages
};

class SearchIndex {
 public:
  SearchIndex(db::Connection& connection, std::string mindId)
      : db_(connection), mindId_(std::move(mindId)) {}

  // The hits of page `page` (from 1) of `pageSize` hits for `text`, and the
  // number of all hits. A text without words finds nothing; a page past the
  // end has no hits but the true total.
  Result<SearchPage> search(std::string_view text, int64_t page, int64_t pageSize);

  // At most `limit` items and areas whose names hold every word of `text`,
  // the last word also as the start of a longer one; best first.
  Result<std::vector<SearchHit>> autocomplete(std::string_view text, int64_t limit);

 private:
  Status fillRecord(SearchHit& hit);
  Result<std::string> snippet(const std::string& match, int64_t docId);

  db::Connection& db_;
  std::string mindId_;
};

// `marked` (text with \x01 before and \x02 after each match) as HTML:
// everything escaped, the marks turned into <em> and </em>. An unclosed
// mark is closed at the end.
std::string highlightHtml(std::string_view marked);

// `marked` without its marks.
std::string withoutMarks(std::string_view marked);

}  // namespace corvexa::server
