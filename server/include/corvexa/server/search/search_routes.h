// The search endpoints of the core API, behind the mind gate (mind_access.h)
// and scoped to the mind of the caller's mind token:
//
//   GET /core/search-pg?q=&page=&pageSize=
//       {results: [SearchResult…], pagination: {total, page, pageSize,
//       totalPages}, executionTime}: one page of hits, best first. `q` is
//       read with form rules ("+" a space, then %XX escapes); `page` counts
//       from 1 (default 1), `pageSize` from 1 to 100 (default 15).
//   GET /core/search-pg/autocomplete?q=
//       {suggestions: [AutocompleteSuggestion…], executionTime}: at most ten
//       items and areas whose names start with the words typed.
//
// A request without a mind token is answered 403 (no mind to search); a `q`
// whose encoding is broken or that is not UTF-8, or a bad page number, 400.
// A text without words gives no hits.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addSearchRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
