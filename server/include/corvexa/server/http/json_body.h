// Reading a request's body as JSON: the one place that decides which
// Content-Type counts as JSON and how a body that is not JSON is answered.
//
// The size of a body is the HTTP layer's business: a body over its route's
// limit (RouteOptions::bodyLimit) is answered 413 before any handler runs, so
// these functions only ever see bodies within it.
//
// Stateless functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"
#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

// True when the media type of a Content-Type value (the part before any
// parameter, spaces and tabs trimmed) is application/json, in any case:
// "application/json; charset=utf-8" is, "application/json-patch+json" is not.
bool isJsonContentType(std::string_view contentType);

// The body of `request` parsed as JSON. Fails with kInvalidArgument and the
// message "Content-Type must be application/json" when the request does not
// say it sends JSON, and "Malformed JSON" when the body does not parse.
Result<json::Document> parseJsonBody(const Request& request);

// Reads the body of `request` into Request::json, for a core-API route that
// takes JSON. Nullopt when it was read; otherwise the answer to send: 400 with
// the envelope and parseJsonBody()'s message.
std::optional<Response> readJsonBody(Request& request);

}  // namespace corvexa::server
