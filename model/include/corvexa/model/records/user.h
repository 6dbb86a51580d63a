// IUser: the signed-in user's record, as the core API gives it.
//
//   id                string         the user's id
//   name, email       string
//   picture           string | null  address of the profile picture
//   data              object         identity data; data.sub is the identity
//                                    provider's subject ("google-oauth2|…",
//                                    "apple|…" for social accounts)
//   signupAppVersion  string         client version recorded at sign-up
//
// Members it does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IUser {
  std::string id;
  std::string name;
  std::string email;
  std::optional<std::string> picture;
  json::Document data;  // an object
  std::string signupAppVersion;
  json::Document extra;  // unknown members
};

// Reads a user record. kInvalidArgument when `value` is not an object or a
// known member has the wrong type.
Result<IUser> userFromJson(const json::Value& value);
void writeUser(json::Writer& writer, const IUser& user);

// "google" when data.sub contains "google", else "apple" when it contains
// "apple", else empty: the provider that manages a social account.
std::string socialProvider(const json::Value& user);

}  // namespace corvexa
