#include "corvexa/engine/session/session_tokens.h"

#include <algorithm>

namespace corvexa::engine {
namespace {

// A text field of the session, or nullopt when it is missing or not a text.
std::optional<std::string> textOf(const Slice& session, std::string_view field) {
  std::optional<std::string> text = session.fieldText(field);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value.isOk() || !value.value().IsString()) return std::nullopt;
  return std::string(value.value().GetString(), value.value().GetStringLength());
}

}  // namespace

SessionTokens::SessionTokens(Store& store, AuthData& holder) : store_(store), holder_(holder) {
  listener_ = store_.subscribe([this](const std::vector<std::string>& changed) {
    if (std::find(changed.begin(), changed.end(), "session") != changed.end()) follow();
  });
  follow();
}

SessionTokens::~SessionTokens() { store_.unsubscribe(listener_); }

void SessionTokens::follow() {
  const Slice* session = store_.slice("session");
  if (!session) return;
  std::optional<std::string> id = textOf(*session, "idToken");
  if (!id || id->empty()) return;
  Tokens now{*id, textOf(*session, "accessToken"), textOf(*session, "refreshToken")};
  if (copied_ && *copied_ == now) return;
  // A stored ID token that is not a JWT is refused; the holder keeps its own.
  if (!holder_.setUserToken(now.idToken).isOk()) return;
  holder_.setAccessToken(now.accessToken);
  holder_.setRefreshToken(now.refreshToken);
  copied_ = std::move(now);
}

}  // namespace corvexa::engine
