/*
 * Sends searches and autocomplete requests, each in a plain and a "-pg" form. The query text is
 * encoded into the path here, so the separate query argument stays null.
 */
#include "corvexa/engine/services/search.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/search/search_text.h"

namespace corvexa::engine {

Result<Search> Search::create(ApiContext& context) {
  if (!context.auth.userToken()) return Status::unavailable(kNoUser);
  if (!context.auth.kbToken()) return Status::unavailable(kNoMind);
  return Search(CoreApi(context, context.auth.userToken(), context.auth.kbToken()));
}

void Search::globalSearchPg(const std::string& text, int64_t page, int64_t pageSize,
                            ApiCallback done) {
  // formEncode writes a space as '+', where the other calls use encodeUriComponent: "a b" becomes
  // "a+b" here and "a%20b" there.
  api_.get("search-pg?q=" + formEncode(text) + "&page=" + std::to_string(page) +
               "&pageSize=" + std::to_string(pageSize),
           json::Value(), std::move(done));
}

void Search::autoCompletePg(const std::string& text, ApiCallback done) {
  api_.get("search-pg/autocomplete?q=" + encodeUriComponent(text), json::Value(), std::move(done));
}

void Search::globalSearch(const std::string& text, ApiCallback done) {
  api_.get("search?q=" + encodeUriComponent(text), json::Value(), std::move(done));
}

void Search::autoComplete(const std::string& text, ApiCallback done) {
  api_.get("search/autocomplete?q=" + encodeUriComponent(text), json::Value(), std::move(done));
}

}  // namespace corvexa::engine
