/*
 * Converts a user between JSON and IUser, and derives the sign-in provider from raw user JSON. The
 * free-form data member is copied whole, and unknown members go through extra.
 */
#include "corvexa/model/records/user.h"

#include "corvexa/model/records/record_json.h"

namespace corvexa {

Result<IUser> userFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("user must be an object");
  IUser user;
  for (Status s :
       {records::readString(value, "id", user.id), records::readString(value, "name", user.name),
        records::readString(value, "email", user.email),
        records::readNullableString(value, "picture", user.picture),
        records::readString(value, "signupAppVersion", user.signupAppVersion)}) {
    if (!s.isOk()) return s;
  }
  // Set before the lookup, so an absent data member becomes an empty object. A null one is present
  // and fails the check below.
  user.data.SetObject();
  if (const json::Value* data = json::member(value, "data")) {
    if (!data->IsObject()) return Status::invalidArgument("data must be an object");
    // Copied with user.data's own allocator, so the user does not depend on the parsed input.
    user.data.CopyFrom(*data, user.data.GetAllocator());
  }
  records::keepUnknown(value, {"id", "name", "email", "picture", "data", "signupAppVersion"},
                       user.extra);
  return user;
}

void writeUser(json::Writer& w, const IUser& user) {
  w.StartObject();
  w.Key("id");
  w.String(user.id);
  w.Key("name");
  w.String(user.name);
  w.Key("email");
  w.String(user.email);
  w.Key("picture");
  records::writeNullableString(w, user.picture);
  w.Key("data");
  // A user built in code may hold a data value that is not an object; {} is written then, which
  // userFromJson accepts.
  if (user.data.IsObject()) {
    w.value(user.data);
  } else {
    w.StartObject();
    w.EndObject();
  }
  w.Key("signupAppVersion");
  w.String(user.signupAppVersion);
  records::writeExtra(w, user.extra);
  w.EndObject();
}

// Searches data.sub for a provider name, case-sensitively. "google" is tested first and wins if
// both occur; no match gives an empty string.
std::string socialProvider(const json::Value& user) {
  const json::Value* data = json::member(user, "data");
  std::string sub = data ? json::getString(*data, "sub") : std::string();
  if (sub.find("google") != std::string::npos) return "google";
  if (sub.find("apple") != std::string::npos) return "apple";
  return {};
}

}  // namespace corvexa
