// SessionTokens: keeps the token holder in step with the `session` slice.
//
// The session slice is the stored copy of the user's tokens, the token
// holder (AuthData) the copy requests are sent with. Whenever the session's
// tokens change (a sign-in, a refresh, the rehydration of a stored session)
// they are put into the holder, so the page never copies them across. A
// session without an ID token (signed out, or never signed in) leaves the
// holder as it is: a code exchange fills the holder before the session, and
// the next sign-in overwrites what a sign-out left.
//
// Single-threaded; the store and the holder must outlive it.
#pragma once

#include <optional>
#include <string>

#include "corvexa/engine/http/auth_data.h"
#include "corvexa/engine/store/store.h"

namespace corvexa::engine {

class SessionTokens {
 public:
  // Takes the session's current tokens at once, then follows its changes.
  SessionTokens(Store& store, AuthData& holder);
  ~SessionTokens();
  SessionTokens(const SessionTokens&) = delete;
  SessionTokens& operator=(const SessionTokens&) = delete;

 private:
  struct Tokens {
    std::string idToken;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    bool operator==(const Tokens&) const = default;
  };

  // Copies the session's tokens into the holder when they differ from the
  // ones copied last.
  void follow();

  Store& store_;
  AuthData& holder_;
  int listener_ = 0;
  std::optional<Tokens> copied_;
};

}  // namespace corvexa::engine
