/*
 * Issues and checks signed, expiring tokens that tie one user to one mind, with a flag for modify
 * rights. Both directions use the signer, issuer and clock of the shared context_, and the same
 * token type, so a claim renamed in one has to be renamed in the other.
 */
#include "corvexa/server/minds/mind_token.h"

#include "corvexa/model/json/json.h"

namespace corvexa::server {

std::string MindTokens::issue(std::string_view mindId, std::string_view userId, bool modify) const {
  int64_t now = context_.nowSeconds();
  json::Writer w;
  w.StartObject();
  w.Key("iss");
  w.String(context_.issuer());
  w.Key("sub");
  w.String(userId);
  w.Key("kbUuid");
  w.String(mindId);
  w.Key("modify");
  w.Bool(modify);
  w.Key("iat");
  w.Int64(now);
  w.Key("exp");
  w.Int64(now + kMindTokenLifetimeSeconds);
  w.EndObject();
  return context_.signer().sign(kMindTokenTyp, w.str());
}

Result<MindTokenClaims> MindTokens::check(std::string_view token) const {
  auto payload = context_.signer().verify(token, kMindTokenTyp);
  if (!payload.isOk()) return payload.status();
  const json::Value& claims = payload.value();
  const json::Value* exp = json::member(claims, "exp");
  // A token is already expired in the second exp names: with exp 1000 it passes at 999 and is
  // refused at 1000.
  if (!exp || !exp->IsNumber() || exp->GetDouble() <= static_cast<double>(context_.nowSeconds())) {
    return Status::invalidArgument("mind token expired");
  }
  if (json::getString(claims, "iss") != context_.issuer()) {
    return Status::invalidArgument("mind token of another issuer");
  }
  MindTokenClaims out;
  out.mindId = json::getString(claims, "kbUuid");
  out.userId = json::getString(claims, "sub");
  out.modify = json::getBool(claims, "modify");
  out.issuedAt = static_cast<int64_t>(json::getNumber(claims, "iat"));
  out.expiresAt = static_cast<int64_t>(exp->GetDouble());
  // An absent claim is expected to show up here as an empty string, so one test covers both cases.
  if (out.mindId.empty() || out.userId.empty()) {
    return Status::invalidArgument("mind token names no mind or no user");
  }
  return out;
}

}  // namespace corvexa::server
