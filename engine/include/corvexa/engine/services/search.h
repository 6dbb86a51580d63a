// Search: full-text search and autocomplete over the open mind on the core
// API. Every request carries the user token and the mind token.
//
// Made only with a signed-in user (else create() fails with kNoUser) and an
// open mind (else with kNoMind), both as kUnavailable.
//
// Single-threaded; the context must outlive the requests.
#pragma once

#include <cstdint>
#include <string>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class Search {
 public:
  static constexpr const char* kNoUser = "please use the Authenticator service first";
  static constexpr const char* kNoMind = "performing search requires a kb token";

  static Result<Search> create(ApiContext& context);

  // GET search-pg?q=&page=&pageSize= with the text form-encoded (spaces as
  // "+"): a SearchResponse.
  void globalSearchPg(const std::string& text, int64_t page, int64_t pageSize, ApiCallback done);
  // GET search-pg/autocomplete?q= with the text percent-encoded as a URI
  // component: an AutocompleteResponse.
  void autoCompletePg(const std::string& text, ApiCallback done);
  // The older formats: GET search and search/autocomplete. Their `q` is
  // encoded too, so a text holding "&" or "#" stays one value.
  void globalSearch(const std::string& text, ApiCallback done);
  void autoComplete(const std::string& text, ApiCallback done);

 private:
  explicit Search(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
