/*
 * Turns a request body into a JSON document, or into the 400 answer that refuses it. readJsonBody
 * stores what parseJsonBody returns in request.json; an empty optional means the request may go
 * on, a filled one is the answer to send.
 */
#include "corvexa/server/http/json_body.h"

#include "corvexa/server/http/envelope.h"
#include "corvexa/server/http/text_check.h"

namespace corvexa::server {

bool isJsonContentType(std::string_view contentType) {
  // Without a ';' find gives npos and substr keeps the whole value; "application/json ;
  // charset=utf-8" becomes "application/json " and loses its blank below.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return equalsIgnoreCase(type, "application/json");
}

Result<json::Document> parseJsonBody(const Request& request) {
  auto type = request.headers.get("Content-Type");
  if (!type || !isJsonContentType(*type)) {
    return Status::invalidArgument("Content-Type must be application/json");
  }
  auto parsed = json::parse(request.body);
  if (!parsed.isOk()) return Status::invalidArgument("Malformed JSON");
  if (!hasOnlyCleanText(parsed.value())) return Status::invalidArgument(kBadTextMessage);
  return parsed;
}

std::optional<Response> readJsonBody(Request& request) {
  auto parsed = parseJsonBody(request);
  if (!parsed.isOk()) return envelopeError(400, parsed.status().message());
  request.json = std::move(parsed).value();
  return std::nullopt;
}

}  // namespace corvexa::server
