/*
 * Reads the JSON object in the second part of a token and picks claims out of it. The header and
 * the signature are not looked at, so a decoded payload shows only what the token says of itself.
 */
#include "corvexa/model/encoding/jwt.h"

#include "corvexa/model/encoding/base64url.h"

namespace corvexa::jwt {

Result<json::Document> decodePayload(std::string_view token) {
  size_t first = token.find('.');
  if (first == std::string_view::npos) return Status::invalidArgument("not a JWT: no payload part");
  std::string_view rest = token.substr(first + 1);
  // Without a second dot find gives npos and substr takes all that is left, so a token of two
  // parts is read too.
  std::string_view part = rest.substr(0, rest.find('.'));
  if (part.empty()) return Status::invalidArgument("not a JWT: empty payload part");
  auto bytes = base64UrlDecode(part);
  if (!bytes) return Status::invalidArgument("not a JWT: payload is not Base64url");
  auto doc = json::parse(*bytes);
  if (!doc.isOk()) return Status::invalidArgument("not a JWT: payload is not JSON");
  if (!doc->IsObject()) return Status::invalidArgument("not a JWT: payload is not an object");
  return doc;
}

std::optional<double> expiry(const json::Value& payload) {
  const json::Value* exp = json::member(payload, "exp");
  if (!exp || !exp->IsNumber()) return std::nullopt;
  return exp->GetDouble();
}

// The first match in member order wins. A matching name whose value is not a string is passed over
// and the search goes on.
std::optional<std::string> claimEndingWith(const json::Value& payload, std::string_view suffix) {
  if (!payload.IsObject()) return std::nullopt;
  for (auto it = payload.MemberBegin(); it != payload.MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
        it->value.IsString()) {
      return std::string(it->value.GetString(), it->value.GetStringLength());
    }
  }
  return std::nullopt;
}

}  // namespace corvexa::jwt
