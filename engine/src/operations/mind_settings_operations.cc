// The rules of the settings dialog, the account screens and the mind
// switcher: form checks, the two quiet-period saves of a mind's settings,
// where the client goes after a deletion, the share address and the rename
// rule of the switcher's rows.
#include "corvexa/engine/operations/mind_settings_operations.h"

#include <map>
#include <memory>
#include <optional>

#include "corvexa/engine/operations/mind_operations.h"
#include "corvexa/engine/services/knowledge_base.h"
#include "corvexa/engine/store/json_slice.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// The number of characters (code points) of UTF-8 text.
size_t characterCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    // A byte of the form 10xxxxxx continues a character, so only the bytes that start one are
    // counted: "é" is C3 A9, where C3 counts and A9 does not, giving 1. Malformed text is not
    // detected.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Empty text counts as blank, since the loop finds nothing to object to. Just the four ASCII
// characters tested here are whitespace; a no-break space makes the text non-blank.
bool isBlank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// `value` as a JSON text.
std::string quoted(std::string_view value) {
  json::Writer w;
  w.String(value);
  return w.str();
}

// The list of minds of the store (an empty list when it has none).
const json::Value& mindList(const Store& store) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const json::Value kEmpty(rapidjson::kArrayType);
  // The cast gives null both for an absent slice and for one of another type, and both cases end
  // in the empty list.
  const auto* slice = dynamic_cast<const JsonSlice*>(store.slice("knowledgeBases"));
  const json::Value* v = slice ? slice->get("knowledgeBases") : nullptr;
  return v && v->IsArray() ? *v : kEmpty;
}

// A text argument; empty when absent or not a text.
std::string text(const json::Value& args, std::string_view name) {
  const json::Value* v = json::member(args, name);
  return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

// {"errors": {field: text, ...}, <name>: <valueJson>}.
std::string formAnswer(const std::vector<std::pair<const char*, const char*>>& errors,
                       const char* name, const std::string& valueJson) {
  json::Writer w;
  w.StartObject();
  w.Key("errors");
  w.StartObject();
  for (const auto& [field, message] : errors) {
    w.Key(field);
    w.String(message);
  }
  w.EndObject();
  w.Key(name);
  // Written raw because the value is already JSON; quoting it would turn an object into a text. An
  // empty `valueJson` would leave the key without a value and break the document, so it becomes
  // null.
  w.raw(valueJson.empty() ? "null" : valueJson);
  w.EndObject();
  return w.str();
}

// `mindJson` must already be valid JSON, as it is inserted unquoted. When it is empty the answer
// has no "mind" key at all, rather than a null one.
std::string statusAnswer(const char* status, const std::string& mindJson = "") {
  json::Writer w;
  w.StartObject();
  w.Key("status");
  w.String(status);
  if (!mindJson.empty()) {
    w.Key("mind");
    w.raw(mindJson);
  }
  w.EndObject();
  return w.str();
}

// The saves of mind settings waiting for their quiet period, one per mind
// and field: a newer value for the same mind and field replaces the waiting
// one, whose caller is told it was superseded.
class QuietSaves {
 public:
  // The timer's closure keeps `this` and `env` by reference, so both must outlive the wait. The
  // input is behind a shared pointer because a rapidjson document cannot be copied, while the
  // closure can then be copied freely.
  void schedule(OperationEnv& env, const std::string& key, std::shared_ptr<json::Document> input,
                MessageCallback report, Give give) {
    // The old timer has to be cancelled before the key is used again. Otherwise it would still
    // fire, find the new entry under the same key and send the old input in its place, before the
    // new quiet period is over.
    drop(env, key);
    Waiting& w = waiting_[key];
    w.give = give;
    w.timer = env.api.scheduler.setTimeout(
        [this, &env, key, input, report] {
          auto it = waiting_.find(key);
          if (it == waiting_.end()) return;
          // The callback is taken out and the entry erased before the request starts. A newer
          // value that arrives while the request is running then gets an entry of its own and does
          // not report this save as superseded.
          Give done = std::move(it->second.give);
          waiting_.erase(it);
          updateKB(env, *input, report, [done](std::string result) {
            // This answers the caller of `schedule` a second way: a "null" from updateKB means the
            // save did not go through, and anything else is the mind's JSON, passed on under
            // "mind".
            done(result == "null" ? statusAnswer("failed") : statusAnswer("saved", result));
          });
        },
        kMindFieldQuietMs);
  }

  // Drops the save waiting under `key`, if any, telling its caller.
  void drop(OperationEnv& env, const std::string& key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return;
    env.api.scheduler.clearTimeout(it->second.timer);
    // The entry is gone before the caller is told, so a callback that schedules again under this
    // key finds no leftover entry, and `it` is not used after the callback runs.
    Give superseded = std::move(it->second.give);
    waiting_.erase(it);
    superseded(statusAnswer("superseded"));
  }

 private:
  struct Waiting {
    Scheduler::TimerId timer = 0;
    Give give;
  };
  std::map<std::string, Waiting> waiting_;
};

// The origins of the share address, as the server told them.
struct ShareOrigins {
  std::string publicUrl;  // empty without a configured public origin
  std::string serverUrl;
};

// The origin (scheme, host, port) of an absolute address.
std::string originOf(const std::string& url) {
  size_t scheme = url.find("://");
  // Text without a scheme is returned unchanged, path included.
  if (scheme == std::string::npos) return url;
  // The search starts behind the "://" so that its own slashes are not taken for the start of the
  // path: with "https" the separator is at index 5 and the search begins at 8.
  size_t path = url.find('/', scheme + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

// A configured public origin wins in the shell and in the browser alike. `known` may be empty,
// when the server has not told its origins, and each branch then falls back on the client's own
// settings.
std::string shareAddress(const ClientSettings& settings, const std::optional<ShareOrigins>& known,
                         bool inShell, const std::string& id) {
  std::string origin;
  if (known && !known->publicUrl.empty()) {
    origin = known->publicUrl;
  } else if (inShell) {
    // Inside the shell the page's own origin is not used; the server's address stands in for it,
    // or failing that the API address cut down to its origin.
    origin = known && !known->serverUrl.empty() ? known->serverUrl : originOf(settings.coreApiUrl);
  } else {
    origin = settings.origin;
  }
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  // The origin has lost its trailing slashes by now, so the join gives exactly one: id "42" ends
  // the address in "/42/library".
  return origin + "/" + id + "/library";
}

// Kept across calls: the waiting saves, and the share origins, which stay unset until the server
// has answered once with data.
struct SettingsState {
  QuietSaves saves;
  std::optional<ShareOrigins> origins;
};

// The name is only checked for being blank; it is sent as typed, with any spaces around it. The
// errors come from this local check alone, so the answer to a sent request has an empty "errors"
// object.
void saveAccount(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  if (!args.IsObject() || isBlank(text(args, "name"))) {
    return give(formAnswer({{"name", kNameIsRequired}}, "user", ""));
  }
  json::ObjectBuilder input;
  input.string("name", text(args, "name"));
  std::string picture = text(args, "picture");
  if (picture.empty()) {
    // An absent or empty picture is sent as an explicit null, so the "picture" key is present in
    // every request.
    input.value("picture", json::Value());
  } else {
    input.string("picture", picture);
  }
  const json::Value* file = json::member(args, "file");
  if (file && file->IsObject()) input.value("file", *file);
  json::Document body = input.take();
  updateUser(env, body, report, [give](std::string user) { give(formAnswer({}, "user", user)); });
}

// The three checks are independent, so one answer can carry several messages. With all fields
// empty there are two, for "password" and "newPassword"; the confirmation raises none because it
// equals the empty new password. Nothing is sent while there is an error.
void submitPasswordChange(OperationEnv& env, const json::Value& args, MessageCallback report,
                          Give give) {
  std::string password = args.IsObject() ? text(args, "password") : "";
  std::string newPassword = args.IsObject() ? text(args, "newPassword") : "";
  std::string confirm = args.IsObject() ? text(args, "confirmNewPassword") : "";
  std::vector<std::pair<const char*, const char*>> errors;
  if (password.empty()) errors.emplace_back("password", kPasswordIsRequired);
  if (newPassword.empty()) errors.emplace_back("newPassword", kNewPasswordIsRequired);
  if (confirm != newPassword) errors.emplace_back("confirmNewPassword", kPasswordDoesNotMatch);
  if (!errors.empty()) return give(formAnswer(errors, "changed", "false"));
  json::ObjectBuilder input;
  input.string("password", password)
      .string("newPassword", newPassword)
      .string("confirmNewPassword", confirm);
  json::Document body = input.take();
  changePassword(env, body, report, [give](std::string result) {
    // A refused change arrives as "null" and is told by "changed": false with no field errors,
    // since the form itself was in order.
    give(formAnswer({}, "changed", result == "null" ? "false" : "true"));
  });
}

// Answers a message as JSON text, or null when the file is accepted. The type is tested first, so
// an oversized file of another type gets the type message. The type is the one the client states;
// the file's bytes are not looked at.
void checkPictureFile(OperationEnv&, const json::Value& args, MessageCallback, Give give) {
  std::string type = args.IsObject() ? text(args, "type") : "";
  const json::Value* size = json::member(args, "size");
  if (type != "image/jpeg" && type != "image/png") {
    return give(quoted(kPictureTypeRefused));
  }
  // A file of exactly kPictureMaxBytes passes, and so does one whose size is absent or not a
  // number.
  if (size && size->IsNumber() && size->GetDouble() > static_cast<double>(kPictureMaxBytes)) {
    return give(quoted(kPictureTooLarge));
  }
  give("null");
}

// Shared by the name and the public switch. Each call is answered with a status: "skipped" at
// once, or later "saved", "failed" or "superseded" through QuietSaves.
void scheduleSave(SettingsState& state, OperationEnv& env, const json::Value& args,
                  const char* field, MessageCallback report, Give give) {
  std::string id = args.IsObject() ? idArg(args, "id") : "";
  const json::Value* value = args.IsObject() ? json::member(args, field) : nullptr;
  if (id.empty() || !value) return give(statusAnswer("skipped"));
  // The field is part of the key so that the two kinds of save do not replace each other:
  // "name\n42" and "public\n42" wait side by side. Neither field name contains a line break, so
  // two different pairs cannot give the same key.
  std::string key = std::string(field) + "\n" + id;
  bool isName = std::string_view(field) == "name";
  if (isName && (!value->IsString() || characterCount(value->GetString()) < kMinMindNameLength)) {
    // A name that has become too short also cancels the longer one still waiting. Without this the
    // earlier name would be saved although the user has since shortened it.
    state.saves.drop(env, key);
    return give(statusAnswer("skipped"));
  }
  if (!isName && !value->IsBool()) return give(statusAnswer("skipped"));
  json::ObjectBuilder input;
  // Only the id and the one changed field are sent, so a name save says nothing about the public
  // switch and the reverse.
  input.string("id", id).value(field, *value);
  state.saves.schedule(env, key, std::make_shared<json::Document>(input.take()), report, give);
}

// Where the client goes once `deleted` is gone from the list.
std::string routeAfterDelete(OperationEnv& env, const std::string& deleted,
                             const std::string& openId) {
  // The list must already be without the deleted mind, which is why this runs from the callback of
  // deleteKB; otherwise the first entry could be the deleted one.
  const json::Value& list = mindList(env.store);
  // Tested before the open mind, so deleting the last mind leads to onboarding whichever id was
  // open.
  if (list.Empty()) return quoted("/quillarion-onboarding");
  // Null tells the client to stay where it is, as the mind it shows still exists.
  if (deleted != openId) return "null";
  // The first mind left is opened: with 7 and 9 remaining, the route is "/7/explorer".
  return quoted("/" + idOf(&list[0]) + "/explorer");
}

void deleteKBAndRoute(OperationEnv& env, const json::Value& args, MessageCallback report,
                      Give give) {
  std::string id = idArg(args, "id");
  std::string openId = args.IsObject() ? idArg(args, "openId") : "";
  // This value points into `id` without copying it, so `id` must live as long as the value is
  // used. The callback below captures a copy of its own.
  json::Value idValue(rapidjson::StringRef(id.data(), id.size()));
  deleteKB(env, idValue, report, [&env, id, openId, give](std::string result) {
    bool deleted = std::string_view(result) == "true";
    std::string route = "null";
    if (deleted) route = routeAfterDelete(env, id, openId);
    json::Writer w;
    w.StartObject();
    w.Key("deleted");
    w.Bool(deleted);
    w.Key("route");
    w.raw(route);
    w.EndObject();
    give(w.str());
  });
}

// The origins are asked for once and then kept in `state`. When they cannot be had, the caller
// still gets an address, built from the client's settings.
void getShareAddress(SettingsState& state, OperationEnv& env, const json::Value& args,
                     MessageCallback, Give give) {
  std::string id = idArg(args, "id");
  bool inShell = args.IsObject() && json::getBool(args, "inShell");
  if (id.empty()) return give("null");
  // One closure serves all the paths below. It reads `state.origins` when it runs, not when it is
  // made, so it sees what the request has just stored.
  auto answer = [&state, &env, id, inShell, give] {
    std::string address = shareAddress(env.api.settings, state.origins, inShell, id);
    give(quoted(address));
  };
  if (state.origins) return answer();
  auto kb = KnowledgeBase::create(env.api);
  if (!kb.isOk()) return answer();
  kb->getShareOrigin([&state, answer](ApiResult result) {
    if (const json::Value* data = dataObject(result)) {
      ShareOrigins origins;
      const json::Value* publicUrl = json::member(*data, "publicUrl");
      if (publicUrl && publicUrl->IsString()) origins.publicUrl = publicUrl->GetString();
      origins.serverUrl = json::getString(*data, "serverUrl");
      // Set only when the answer had data. After a failed request it stays unset, and the next
      // call asks the server again.
      state.origins = origins;
    }
    answer();
  });
}

// renameKB {id, name, thumbnail?, file?}: the rename dialog's save.
void renameKB(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  if (!args.IsObject() || isBlank(text(args, "name"))) {
    return give(formAnswer({{"name", kNameIsRequired}}, "mind", ""));
  }
  // The arguments go on whole, so the optional thumbnail and file reach updateKB as given, and the
  // name is not trimmed.
  updateKB(env, args, report, [give](std::string mind) { give(formAnswer({}, "mind", mind)); });
}

// Accepts either the bare user id or an object with "userId".
std::string userArg(const json::Value& args) {
  if (args.IsString()) return args.GetString();
  return text(args, "userId");
}

}  // namespace

// The owner is checked before the collaborators, so an owner who is also listed there stays
// "owner". The first entry for the user decides. The results are string literals, so the caller
// has nothing to free.
const char* mindRole(const json::Value& kb, const std::string& userId) {
  // An empty user id must not reach the comparisons below, where it could equal the empty id text
  // of an incomplete record.
  if (userId.empty() || !kb.IsObject()) return "none";
  const json::Value* owner = json::member(kb, "createdByUser");
  if (owner && idText(owner) == userId) return "owner";
  const json::Value* collaborators = json::member(kb, "collaborators");
  if (!collaborators || !collaborators->IsArray()) return "none";
  for (const auto& c : collaborators->GetArray()) {
    if (idText(json::member(c, "userId")) != userId) continue;
    const json::Value* permissions = json::member(c, "permissions");
    // A collaborator without permissions, or with "modify" false, is still a "viewer", not "none".
    return permissions && json::getBool(*permissions, "modify") ? "editor" : "viewer";
  }
  return "none";
}

bool canRenameMind(const json::Value& kb, const std::string& userId) {
  // Held as a string_view so that == compares the characters; on two plain `const char*` it would
  // compare addresses.
  std::string_view role = mindRole(kb, userId);
  return role == "owner" || role == "editor";
}

std::vector<NamedStoreOperation> mindSettingsOperations() {
  // The closures below share this one state through the pointer and keep it alive. It has to
  // outlast the timers and requests that refer to it, so the returned operations must be kept that
  // long.
  auto state = std::make_shared<SettingsState>();
  return {
      {"saveAccount", saveAccount},
      {"submitPasswordChange", submitPasswordChange},
      {"checkPictureFile", checkPictureFile},
      {"scheduleKBNameSave",
       [state](OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
         scheduleSave(*state, env, args, "name", std::move(report), std::move(give));
       }},
      {"scheduleKBPublicSave",
       [state](OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
         scheduleSave(*state, env, args, "public", std::move(report), std::move(give));
       }},
      {"deleteKBAndRoute", deleteKBAndRoute},
      {"renameKB", renameKB},
      {"getShareAddress",
       [state](OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
         getShareAddress(*state, env, args, std::move(report), std::move(give));
       }},
  };
}

// These selectors are registered under "knowledgeBases", the slice that mindList reads, and take
// roles from mindRole, so a row's "canRename" agrees with what canRenameKB answers for the same
// user.
void addMindSettingsSelectors(SelectorRegistry& registry) {
  registry.add("getMindSwitcherRows", {"knowledgeBases"},
               [](const Store& store, const json::Value& args) {
                 // Without a user id the rows are still listed, each with "canRename" false.
                 std::string user = userArg(args);
                 json::Writer w;
                 w.StartArray();
                 {
                   for (const auto& kb : mindList(store).GetArray()) {
                     w.StartObject();
                     w.Key("id");
                     w.String(idText(json::member(kb, "id")));
                     w.Key("name");
                     w.String(json::getString(kb, "name"));
                     w.Key("thumbnail");
                     w.String(json::getString(kb, "thumbnail"));
                     w.Key("canRename");
                     w.Bool(canRenameMind(kb, user));
                     w.EndObject();
                   }
                 }
                 w.EndArray();
                 return w.str();
               });
  registry.add("getKBRole", {"knowledgeBases"}, [](const Store& store, const json::Value& args) {
    std::string id = text(args, "kbId");
    std::string user = text(args, "userId");
    for (const auto& kb : mindList(store).GetArray()) {
      if (idText(json::member(kb, "id")) == id) return quoted(mindRole(kb, user));
    }
    // An unknown mind gives the same answer as a mind the user has no part in.
    return quoted("none");
  });
  registry.add("canRenameKB", {"knowledgeBases"}, [](const Store& store, const json::Value& args) {
    std::string id = text(args, "kbId");
    std::string user = text(args, "userId");
    for (const auto& kb : mindList(store).GetArray()) {
      if (idText(json::member(kb, "id")) == id) {
        return std::string(canRenameMind(kb, user) ? "true" : "false");
      }
    }
    return std::string("false");
  });
}

}  // namespace corvexa::engine::operations
