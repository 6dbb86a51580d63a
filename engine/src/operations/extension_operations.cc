// The operations of the browser extension's saving screens. Every request is
// built here from the tokens the screen hands over, never from the token
// holder's current mind, so the screen can work in two minds at once (a
// move) without the main window's state taking part.
#include "corvexa/engine/operations/extension_operations.h"

#include <map>
#include <memory>

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/operations/resource_operations.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/services/authenticator.h"
#include "corvexa/model/encoding/jwt.h"
#include "corvexa/model/records/knowledge_base_token.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/richtext/normalize.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// The three sign-in texts as the screen sent them. An empty text stands for a missing one: without
// an `idToken`, userApi and mindApi give no client at all, and without a `refreshToken`
// extAuthenticate has nothing to renew the session with.
struct Session {
  std::string idToken;
  std::string accessToken;
  std::string refreshToken;
};

// `session` of the arguments, or the arguments themselves when they are the
// session.
Session sessionOf(const json::Value& args) {
  // Both {"session": {"id_token": ...}} and a bare {"id_token": ...} are understood. A `session`
  // that is missing or no object makes the arguments themselves the source; arguments that are no
  // object either give a Session of empty texts.
  const json::Value* s = json::member(args, "session");
  if (!s || !s->IsObject()) s = &args;
  if (!s->IsObject()) return {};
  return Session{json::getString(*s, "id_token"), json::getString(*s, "access_token"),
                 json::getString(*s, "refresh_token")};
}

// Writes the same keys that sessionOf reads, so the screen can hand the answer back as its
// `session`. The id and access token are written even when empty; the refresh token is left out
// when there is none.
std::string sessionJson(const Session& s) {
  json::ObjectBuilder b;
  b.string("id_token", s.idToken).string("access_token", s.accessToken);
  if (!s.refreshToken.empty()) b.string("refresh_token", s.refreshToken);
  return json::stringify(b.take());
}

// A CoreApi for the user alone, or for the user in the mind of `kbToken`.
std::optional<CoreApi> userApi(OperationEnv& env, const Session& s) {
  if (s.idToken.empty()) return std::nullopt;
  return CoreApi(env.api, s.idToken);
}
// Needs both tokens. Because the mind's token is a parameter and not shared state, extMoveItem can
// hold two clients for two minds side by side; the overload below reads `kbToken` from the
// arguments for operations that work in one mind.
std::optional<CoreApi> mindApi(OperationEnv& env, const Session& s, const std::string& kbToken) {
  if (s.idToken.empty() || kbToken.empty()) return std::nullopt;
  return CoreApi(env.api, s.idToken, kbToken);
}
std::optional<CoreApi> mindApi(OperationEnv& env, const json::Value& args) {
  return mindApi(env, sessionOf(args), json::getString(args, "kbToken"));
}

// Whether the JWT's `exp` (seconds) is before `nowSec`. A token without
// one, or one that is not a JWT, has no expiry to pass.
bool expired(const std::string& token, int64_t nowSec) {
  auto claims = jwt::decodePayload(token);
  if (!claims.isOk()) return false;
  const json::Value* exp = json::member(claims.value(), "exp");
  // The comparison is strict: an `exp` of 1000 still holds in second 1000 and has passed in second
  // 1001.
  return exp && exp->IsNumber() && exp->GetDouble() < static_cast<double>(nowSec);
}

// The id is percent-encoded so that it stays one path segment: `a/b` becomes `node/a%2Fb` and not
// a longer path.
std::string nodePath(const std::string& id) { return "node/" + encodeUriComponent(id); }
// One address serves both directions: a POST to it applies the area to the node, a DELETE takes it
// away. Both ids are plain texts, so the compiler does not notice when they are swapped; the area
// comes first.
std::string membershipPath(const std::string& areaId, const std::string& nodeId) {
  return "areas/" + encodeUriComponent(areaId) + "/nodes/" + encodeUriComponent(nodeId);
}

// The node's memberships (an empty list when it has none).
json::Document mappingsOf(const json::Value& node) {
  // The list is a copy with its own allocator, so callers can add to it without changing the node.
  // The empty array in place of null lets them loop and PushBack without a check.
  const json::Value* list = json::member(node, "areaMappings");
  if (list && list->IsArray()) return json::copyDocument(*list);
  return json::Document(rapidjson::kArrayType);
}

// `node` with `mappings` as its memberships.
std::string withMappings(const json::Value& node, const json::Value& mappings) {
  json::Document copy = json::copyDocument(node);
  auto& alloc = copy.GetAllocator();
  // RapidJSON's AddMember does not replace a member of the same name, so the old list must go
  // first; otherwise the text would carry `areaMappings` twice.
  copy.EraseMember("areaMappings");
  copy.AddMember("areaMappings", json::deepCopy(mappings, alloc), alloc);
  return json::stringify(copy);
}

// Tells the server that something was saved through the extension. Its
// outcome is not waited for, and the store's steps are not touched.
void completeSaveViaExtension(OperationEnv& env, const Session& s) {
  // Runs for the user alone, without a mind. The callback drops the answer, so a failure here is
  // not reported and does not change what the save that called it gives to the screen.
  auto api = userApi(env, s);
  if (api) api->post("onboarding/steps/SAVE_VIA_IO/complete", json::Value(), [](ApiResult) {});
}

// ---- sign-in and minds ----

void extAuthenticate(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Session s = sessionOf(args);
  // The id token goes to the token holder first. An empty one, or one the holder does not accept,
  // ends the sign-in with null before the access token is handed over.
  if (s.idToken.empty() || !env.api.auth.setUserToken(s.idToken).isOk()) return give("null");
  env.api.auth.setAccessToken(s.accessToken.empty() ? std::nullopt
                                                    : std::optional<std::string>(s.accessToken));
  // The scheduler counts milliseconds and `exp` counts seconds, hence the division: 5999 becomes
  // 5.
  const int64_t nowSec = env.api.scheduler.now() / 1000;
  const bool stale = expired(s.idToken, nowSec) || expired(s.accessToken, nowSec);
  // One expired token of the two is enough to renew the session. Without a refresh token that is
  // impossible, so the session is then given back as it came, stale or not.
  if (!stale || s.refreshToken.empty()) return give(sessionJson(s));

  // The callback below captures this pointer, which keeps the authenticator alive after this
  // function has returned and until the answer is there.
  auto authenticator = std::make_shared<Authenticator>(env.api);
  const std::string& name = env.api.settings.applicationName;
  authenticator->refreshToken(
      s.refreshToken, name.empty() ? "io" : name, [authenticator, s, give](ApiResult r) {
        const json::Value* data = dataObject(r);
        if (!data) return give("null");
        Session next = s;
        next.idToken = json::getString(*data, "id_token");
        next.accessToken = json::getString(*data, "access_token");
        // The refresh token falls back to the one just used when the answer brings none, so the
        // session can be renewed again later. The id and access token have no such fallback, and a
        // renewal without an id token counts as failed.
        next.refreshToken = json::getString(*data, "refresh_token", s.refreshToken);
        if (next.idToken.empty()) return give("null");
        give(sessionJson(next));
      });
}

// Asks with the user's token alone, since no mind is chosen yet. A missing id token, a failed
// request and an answer that is no array all give the empty list, which the screen cannot tell
// from a user without minds.
void extGetKBS(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  auto api = userApi(env, sessionOf(args));
  if (!api) return give("[]");
  api->getAll("knowledge-base/accessible", json::Value(), [give](ApiResult r) {
    if (!succeeded(r) || !r.response->data().IsArray()) return give("[]");
    give(json::stringify(r.response->data()));
  });
}

// The compact record as the screens keep it: the mind without its item and
// relation lists, and its applied areas without their member lists.
std::string openedMind(const std::string& kbId, const std::string& kbToken,
                       const json::Value& compact) {
  json::Document mind = json::copyDocument(compact);
  // The lists are erased from the copy only; the applied areas are still read from `compact`
  // below.
  for (const char* heavy : {"nodes", "relations", "areas"}) mind.EraseMember(heavy);
  json::Document areas(rapidjson::kArrayType);
  auto& alloc = areas.GetAllocator();
  if (const json::Value* list = json::member(compact, "areas"); list && list->IsArray()) {
    for (const auto& area : list->GetArray()) {
      // An area must be applied and not rejected: one with both flags set is left out, like one
      // that was never applied.
      if (!area.IsObject() || !json::getBool(area, "applied") || json::getBool(area, "rejected")) {
        continue;
      }
      // PushBack moves the value into the array, so the copy has to be made with the allocator of
      // that same array.
      json::Value copy = json::deepCopy(area, alloc);
      copy.EraseMember("nodeMappings");
      areas.PushBack(copy, alloc);
    }
  }
  // The mind's token goes back to the screen because the other operations learn their mind from
  // the `kbToken` it hands them.
  json::ObjectBuilder b;
  b.string("kbId", kbId)
      .string("kbToken", kbToken)
      .value("knowledgeBase", mind)
      .value("areas", areas);
  return json::stringify(b.take());
}

// Opens a mind with two requests, one after the other: the user's client fetches a token for the
// mind, then a client carrying that token reads the compact record. Whichever step fails, the
// screen gets null and no message.
void extOpenKB(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Session s = sessionOf(args);
  std::string kbId = idArg(args, "kbId");
  auto api = userApi(env, s);
  if (!api || kbId.empty()) return give("null");
  const std::string path = "knowledge-base/" + encodeUriComponent(kbId);
  api->get(path + "/token", json::Value(), [&env, s, kbId, path, give](ApiResult r) {
    if (!succeeded(r)) return give("null");
    auto token = knowledgeBaseTokenFromJson(r.response->data());
    // The token has to decode as a JWT before it is used; one that does not is treated like a
    // failed request, and the compact record is not asked for.
    if (!token.isOk() || !jwt::decodePayload(token->kb_token).isOk()) return give("null");
    const std::string kbToken = token->kb_token;
    CoreApi(env.api, s.idToken, kbToken)
        .get(path + "/compact", json::Value(), [kbId, kbToken, give](ApiResult compact) {
          const json::Value* data = dataObject(compact);
          if (!data) return give("null");
          give(openedMind(kbId, kbToken, *data));
        });
  });
}

// ---- the content of a page ----

void extReadSelection(OperationEnv&, const json::Value& args, MessageCallback, Give give) {
  // Sends nothing to the server: the page's content is checked and normalized here and handed back
  // as `name` and `contents`. One bad field makes the whole answer null; there is no partial
  // result.
  const json::Value* title = json::member(args, "title");
  const json::Value* meta = json::member(args, "metaData");
  const json::Value* url = json::member(args, "url");
  // GetStringLength counts bytes and not characters, so a title with `é` in it uses up two of
  // kMaxTitleLength for that letter.
  if (!title || !title->IsString() || title->GetStringLength() > kMaxTitleLength) {
    return give("null");
  }
  // The address may be missing or null. It is only checked for its type and is not part of the
  // answer.
  if (url && !url->IsString() && !url->IsNull()) return give("null");
  if (!meta || !meta->IsObject()) return give("null");
  const json::Value* contents = json::member(*meta, "contents");
  // The structure is checked before anything works on the contents, so normalizeContent below only
  // gets a document that has passed.
  if (!contents || !contents->IsArray() || !richtext::checkContentDocument(*contents).isOk()) {
    return give("null");
  }
  // The limit applies to the contents written as JSON, keys and punctuation included, and not to
  // the visible text alone.
  if (json::stringify(*contents).size() > kMaxSelectionBytes) return give("null");
  // normalizeContent changes its document in place, while the arguments are const, so it works on
  // a copy.
  json::Document doc = json::copyDocument(*contents);
  richtext::normalizeContent(doc, doc.GetAllocator());
  json::ObjectBuilder b;
  // The length is passed along so that a title with a NUL character in it is not cut off there.
  b.string("name", std::string_view(title->GetString(), title->GetStringLength()))
      .value("contents", doc);
  give(json::stringify(b.take()));
}

// ---- items ----

// Creates `node` in the mind of `api`; `then` gets the new node, or null.
void createNoteIn(CoreApi api, const json::Value& node,
                  std::function<void(const json::Value*)> then) {
  // Anything but an object is refused without a request. The pointer that `then` gets belongs to
  // the answer `r` and is good only during the call; removeOld in extMoveItem therefore copies the
  // node before it sends its own request.
  if (!node.IsObject()) return then(nullptr);
  api.post("node", nodeCreationBody(node), [then](ApiResult r) { then(dataObject(r)); });
}

// Reports the same message whether the client could not be built or the server did not create the
// node. The session is captured by value because completeSaveViaExtension needs it in the
// callback, when `args` can no longer be relied on.
void extCreateNode(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Session s = sessionOf(args);
  auto api = mindApi(env, args);
  if (!api) {
    reportError(report, kFailedToCreateItem);
    return give("null");
  }
  createNoteIn(*api, memberOrNull(args, "node"), [&env, s, report, give](const json::Value* node) {
    if (!node) {
      reportError(report, kFailedToCreateItem);
      return give("null");
    }
    completeSaveViaExtension(env, s);
    give(json::stringify(*node));
  });
}

// A file argument: {name, type, blobRef} or {name, type, data}.
std::optional<FormFile> fileArg(const json::Value* v) {
  // Name and type may be empty, but there must be content: an object whose `blobRef` and `data`
  // are both empty counts as no file.
  if (!v || !v->IsObject()) return std::nullopt;
  FormFile file{json::getString(*v, "name"), json::getString(*v, "type"),
                json::getString(*v, "blobRef"), json::getString(*v, "data")};
  if (file.blobRef.empty() && file.data.empty()) return std::nullopt;
  return file;
}

// One operation for files and links. A given `file` wins, and the address is then not required. An
// `input` that does not parse leaves the default input, which is still enough for a file but not
// for a link.
void extCreateResource(OperationEnv& env, const json::Value& args, MessageCallback report,
                       Give give) {
  Session s = sessionOf(args);
  auto api = mindApi(env, args);
  IResourceInput input;
  if (const json::Value* data = json::member(args, "input"); data && data->IsObject()) {
    auto parsed = resourceInputFromJson(*data);
    if (parsed.isOk()) input = std::move(parsed).value();
  }
  const std::optional<FormFile> file = fileArg(json::member(args, "file"));
  // Without a file the address must be there and not empty, so no file and a `url` of "" ends here
  // with a message and no request.
  if (!api || (!file && !(input.url && !input.url->empty()))) {
    reportError(report, kFailedToCreateResources);
    return give("null");
  }
  MultipartForm form = file ? resourceFileForm(input, *file, std::nullopt)
                            : resourceLinkForm(input, false, std::nullopt);
  api->uploadFile("resource", std::move(form), HttpTransport::Progress(),
                  [&env, s, report, give](ApiResult r) {
                    const json::Value* node = dataObject(r);
                    if (!node) {
                      // An answer exists here, so it goes to reportFailure along with the message;
                      // the check above had none to pass on.
                      reportFailure(report, kFailedToCreateResources, r);
                      return give("null");
                    }
                    completeSaveViaExtension(env, s);
                    give(json::stringify(*node));
                  });
}

// ---- memberships and areas ----

// Applies `areaId` to the node in `api`'s mind with the apply body; `then`
// gets the membership, or null.
void extApplyArea(OperationEnv& env, CoreApi api, const std::string& areaId,
                  const std::string& nodeId, std::function<void(const json::Value*)> then) {
  // An empty id would leave a hole in the address, as in `areas//nodes/5`, so nothing is sent.
  if (areaId.empty() || nodeId.empty()) return then(nullptr);
  api.post(membershipPath(areaId, nodeId), applyMembershipBody(env.api.settings.applicationName),
           [then](ApiResult r) { then(dataObject(r)); });
}

void extApplyNodeArea(OperationEnv& env, const json::Value& args, MessageCallback report,
                      Give give) {
  auto api = mindApi(env, args);
  // The node is copied into shared memory because the membership is added to it only when the
  // answer comes, after this call has returned.
  auto node = copyOf(memberOrNull(args, "node"));
  if (!api || !node->IsObject()) return give("null");
  extApplyArea(env, *api, idOf(json::member(args, "area")), idOf(node.get()),
               [node, report, give](const json::Value* membership) {
                 if (!membership) {
                   reportError(report, kFailedToCreateItem);
                   return give("null");
                 }
                 json::Document list = mappingsOf(*node);
                 // The new membership goes to the end of the list, so uniqueAreaMappings lets it
                 // replace an older one of the same area and node.
                 list.PushBack(json::deepCopy(*membership, list.GetAllocator()),
                               list.GetAllocator());
                 give(withMappings(*node, uniqueAreaMappings(list)));
               });
}

// Gives the screen's own node back with the area taken out of its memberships; the node is not
// read again from the server. A failure gives null without a message.
void extRemoveNodeArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  auto api = mindApi(env, args);
  auto node = copyOf(memberOrNull(args, "node"));
  const std::string areaId = idOf(json::member(args, "area"));
  const std::string nodeId = idOf(node.get());
  if (!api || areaId.empty() || nodeId.empty()) return give("null");
  api->del(membershipPath(areaId, nodeId), json::Value(), [node, areaId, give](ApiResult r) {
    if (!succeeded(r)) return give("null");
    json::Document kept(rapidjson::kArrayType);
    json::Document list = mappingsOf(*node);
    for (auto& m : list.GetArray()) {
      // Filters by area id alone: memberships of A, B and A become just B when A is removed.
      if (json::getString(m, "areaId") == areaId) continue;
      kept.PushBack(json::deepCopy(m, kept.GetAllocator()), kept.GetAllocator());
    }
    give(withMappings(*node, kept));
  });
}

// The name is required, and an empty one gives null without a request. An empty color is replaced
// by a random color name.
void createAreaIn(CoreApi api, const json::Value& area,
                  std::function<void(const json::Value*)> then) {
  const std::string name = json::getString(area, "name");
  if (name.empty()) return then(nullptr);
  std::string color = json::getString(area, "color");
  if (color.empty()) color = randomColorName();
  api.post("areas", json::ObjectBuilder().string("name", name).string("color", color).take(),
           [then](ApiResult r) { then(dataObject(r)); });
}

void extCreateArea(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  auto api = mindApi(env, args);
  if (!api) return give("null");
  createAreaIn(*api, memberOrNull(args, "area"), [report, give](const json::Value* area) {
    if (!area) {
      reportError(report, kFailedToCreateArea);
      return give("null");
    }
    give(json::stringify(*area));
  });
}

// Two requests in a fixed order, since the new area's id is part of the membership's address. If
// the area cannot be made the answer is null. If only the applying fails, the area exists already,
// so it is still given, together with the node without the new membership and a message.
void extCreateAndApplyNodeArea(OperationEnv& env, const json::Value& args, MessageCallback report,
                               Give give) {
  auto api = mindApi(env, args);
  auto node = copyOf(memberOrNull(args, "node"));
  if (!api || !node->IsObject()) return give("null");
  CoreApi mind = *api;
  createAreaIn(
      mind, memberOrNull(args, "area"), [&env, mind, node, report, give](const json::Value* made) {
        if (!made) {
          reportError(report, kFailedToCreateArea);
          return give("null");
        }
        // `made` lasts only as long as this callback, while the area is needed again when the
        // membership's answer comes.
        auto area = copyOf(*made);
        extApplyArea(env, mind, idOf(area.get()), idOf(node.get()),
                     [node, area, report, give](const json::Value* membership) {
                       json::Document list = mappingsOf(*node);
                       if (membership) {
                         list.PushBack(json::deepCopy(*membership, list.GetAllocator()),
                                       list.GetAllocator());
                       } else {
                         reportError(report, kFailedToCreateItem);
                       }
                       // withMappings answers with text and the builder takes values, so the text
                       // is parsed back.
                       auto next = json::parse(withMappings(*node, uniqueAreaMappings(list)));
                       json::ObjectBuilder b;
                       b.value("area", *area).value("node", next.value());
                       give(json::stringify(b.take()));
                     });
      });
}

// ---- the form's save ----

struct Update {
  std::shared_ptr<json::Document> node;  // the PATCH's answer
  std::vector<std::string> selected;     // the selected area ids
  MessageCallback report;
  Give give;
  // The common end of the save's failures once its first request is due: one message and one null.
  // The caller must return right after it so that `give` is not called a second time.
  void fail() const {
    reportError(report, kFailedToUpdateItem);
    give("null");
  }
};

// Brings the node's memberships in line with the selected areas. It compares against the node the
// PATCH answered with, not the values the screen sent, so the difference is taken from the
// server's own list.
void applySelectedAreas(OperationEnv& env, CoreApi api, std::shared_ptr<Update> u) {
  json::Document mappings = mappingsOf(*u->node);
  std::vector<std::string> removed;  // area ids
  for (const auto& m : mappings.GetArray()) {
    const std::string areaId = json::getString(m, "areaId");
    bool keep = false;
    for (const auto& id : u->selected) keep = keep || id == areaId;
    // A membership without an area id has no address to delete, so it is not put on the list and
    // stays with the node.
    if (!keep && !areaId.empty()) removed.push_back(areaId);
  }
  const std::string nodeId = idOf(u->node.get());
  const size_t removals = removed.size();
  auto applyBody = std::make_shared<json::Document>(
      json::ObjectBuilder().boolean("rejected", false).boolean("applied", true).take());
  // Removals and applies go out as one numbered batch, removals first. With memberships A and B
  // and a selection of B and C, `removals` is 1: request 0 deletes A, request 1 posts B and
  // request 2 posts C, the last two found at `i - removals`.
  sendAll(
      removals + u->selected.size(),
      [api, removed, removals, u, nodeId, applyBody](size_t i, ApiCallback cb) mutable {
        if (i < removals) return api.del(membershipPath(removed[i], nodeId), json::Value(), cb);
        api.post(membershipPath(u->selected[i - removals], nodeId), *applyBody, cb);
      },
      [u, removed, removals](std::vector<ApiResult>& results) {
        // One failed request fails the whole save. Others of the batch may have taken effect by
        // then, so null does not mean that the server is unchanged.
        for (const auto& r : results) {
          if (!succeeded(r)) return u->fail();
        }
        json::Document list(rapidjson::kArrayType);
        auto& alloc = list.GetAllocator();
        const json::Document before = mappingsOf(*u->node);
        for (const auto& m : before.GetArray()) {
          bool gone = false;
          for (const auto& id : removed) gone = gone || json::getString(m, "areaId") == id;
          if (!gone) list.PushBack(json::deepCopy(m, alloc), alloc);
        }
        // Relies on the results standing in the order of the requests: the first `removals` of
        // them answer deletes and carry no membership to add.
        for (size_t i = removals; i < results.size(); ++i) {
          if (const json::Value* m = dataObject(results[i])) {
            list.PushBack(json::deepCopy(*m, alloc), alloc);
          }
        }
        // An area that was applied before and is still selected is in the list twice, as the old
        // membership and as the answer to its POST. uniqueAreaMappings keeps the answer, at the
        // old one's place.
        u->give(withMappings(*u->node, uniqueAreaMappings(list)));
      });
}

// Takes the values over and trims them before sending. The memberships are taken out because
// applySelectedAreas saves them with requests of their own afterwards.
void patchNode(OperationEnv& env, CoreApi api, json::Document values, std::shared_ptr<Update> u) {
  const std::string id = idOf(&values);
  values.EraseMember("areaMappings");
  if (json::getString(values, "description").empty()) values.EraseMember("description");
  // An empty thumbnail is sent as an explicit null. A missing one stays missing, so the PATCH then
  // says nothing about the picture.
  if (const json::Value* t = json::member(values, "thumbnail");
      t && t->IsString() && t->GetStringLength() == 0) {
    values["thumbnail"].SetNull();
  }
  api.patch(nodePath(id), values, [&env, api, u](ApiResult r) {
    const json::Value* node = dataObject(r);
    if (!node) return u->fail();
    // Has to be set before the next call, which takes both the node's id and its memberships from
    // it.
    u->node = copyOf(*node);
    applySelectedAreas(env, api, u);
  });
}

// Saves the form in up to three steps, each started by the answer to the one before: upload of a
// new picture, PATCH of the fields, then the memberships. The shared Update carries the selection
// and the callbacks through all of them.
void extUpdateNodeAndApplyAreas(OperationEnv& env, const json::Value& args, MessageCallback report,
                                Give give) {
  auto api = mindApi(env, args);
  const json::Value& given = memberOrNull(args, "values");
  if (!api || !given.IsObject() || idOf(&given).empty()) return give("null");
  auto u = std::make_shared<Update>();
  u->selected = idList(json::member(args, "selectedAreas"));
  u->report = report;
  u->give = give;
  json::Document values = json::copyDocument(given);
  // The `thumbnail` beside the values is a new file; the one inside the values is an address.
  // Without a file the upload is skipped and the address is patched as it stands.
  const std::optional<FormFile> picture = fileArg(json::member(args, "thumbnail"));
  if (!picture) return patchNode(env, *api, std::move(values), u);

  // The upload is made for the user, outside the mind. mindApi succeeded above, so the id token is
  // not empty and `user` holds a client.
  auto user = userApi(env, sessionOf(args));
  FormPart part;
  part.name = "file";
  part.isFile = true;
  part.fileName = picture->fileName;
  part.contentType = picture->contentType;
  part.blobRef = picture->blobRef;
  part.data = picture->data;
  MultipartForm form;
  form.parts.push_back(std::move(part));
  // A RapidJSON document cannot be copied by its constructor, and a lambda that captured one
  // directly could not be copied either. The values therefore wait behind a shared pointer.
  auto held = copyOf(values);
  CoreApi mind = *api;
  user->uploadFile("upload", std::move(form), HttpTransport::Progress(),
                   [&env, mind, held, u](ApiResult r) {
                     const json::Value* data = dataObject(r);
                     const std::string url = data ? json::getString(*data, "url") : "";
                     // Without the picture's address the save stops before the PATCH, so none of
                     // the form's fields has been changed.
                     if (url.empty()) return u->fail();
                     json::Document values = json::copyDocument(*held);
                     values.EraseMember("thumbnail");
                     values.AddMember("thumbnail", json::makeString(url, values.GetAllocator()),
                                      values.GetAllocator());
                     patchNode(env, mind, std::move(values), u);
                   });
}

// ---- moving to another mind ----

// The link input that makes a resource again from its stored address.
json::Document resourceAgain(const json::Value& node) {
  // A node without a resource passes through here with an empty address; extMoveItem then refuses
  // it.
  const json::Value& resource = memberOrNull(node, "resource");
  json::ObjectBuilder b;
  b.string("name", json::getString(node, "name"));
  b.string("url", json::getString(resource, "url"));
  b.string("icon", "LinkDefault");
  for (const char* text : {"previewUrl", "thumbnail", "description"}) {
    std::string value = json::getString(node, text);
    // Only the preview address falls back to the resource's own record, and only when the node has
    // none. Thumbnail and description come from the node alone, and empty texts are left out.
    if (value.empty() && std::string_view(text) == "previewUrl") {
      value = json::getString(resource, "previewUrl");
    }
    if (!value.empty()) b.string(text, value);
  }
  if (const json::Value* c = json::member(node, "contents"); c && c->IsArray()) {
    b.value("contents", *c);
  }
  if (const json::Value* d = json::member(resource, "data"); d && d->IsObject()) {
    b.value("data", *d);
  }
  return b.take();
}

// The fields of a note that are made again in the other mind.
json::Document noteAgain(const json::Value& node) {
  json::ObjectBuilder b;
  // Only these six fields travel, so the id and the area memberships stay behind. A null field is
  // skipped, while an empty text is carried over.
  for (const char* field : {"name", "description", "color", "icon", "thumbnail", "contents"}) {
    if (const json::Value* v = json::member(node, field); v && !v->IsNull()) b.value(field, *v);
  }
  return b.take();
}

// A move is a creation in the target mind followed by a deletion in the source, in that order: if
// the creation fails the old item is still there. If the deletion fails the item is in both minds,
// which the screen learns from kMoveLeftCopy and `sourceRemoved: false`.
void extMoveItem(OperationEnv& env, const json::Value& args, MessageCallback report, Give give,
                 bool resource) {
  Session s = sessionOf(args);
  auto from = mindApi(env, s, json::getString(args, "fromKbToken"));
  auto to = mindApi(env, s, json::getString(args, "toKbToken"));
  const json::Value& node = memberOrNull(args, "node");
  const std::string oldId = idOf(&node);
  if (!from || !to || oldId.empty()) return give("null");
  CoreApi source = *from;
  // The second half of the move, shared by notes and resources. Null stands for a creation that
  // failed; the source is then left alone.
  auto removeOld = [source, oldId, report, give](const json::Value* made) mutable {
    if (!made) {
      reportError(report, kFailedToCreateItem);
      return give("null");
    }
    auto created = copyOf(*made);
    source.del(nodePath(oldId), json::Value(), [created, report, give](ApiResult r) {
      const bool removed = succeeded(r);
      if (!removed) reportError(report, kMoveLeftCopy);
      json::ObjectBuilder b;
      b.value("node", *created).boolean("sourceRemoved", removed);
      give(json::stringify(b.take()));
    });
  };
  if (!resource) return createNoteIn(*to, noteAgain(node), removeOld);

  auto input = resourceInputFromJson(resourceAgain(node));
  // A resource without an address cannot be made again as a link. Passing null to removeOld
  // reports the failure, and the source item is kept.
  if (!input.isOk() || !input.value().url || input.value().url->empty()) return removeOld(nullptr);
  to->uploadFile("resource", resourceLinkForm(input.value(), false, std::nullopt),
                 HttpTransport::Progress(),
                 [removeOld](ApiResult r) mutable { removeOld(dataObject(r)); });
}

void extMoveNoteToKb(OperationEnv& env, const json::Value& args, MessageCallback report,
                     Give give) {
  extMoveItem(env, args, std::move(report), std::move(give), false);
}
void extMoveResourceToKb(OperationEnv& env, const json::Value& args, MessageCallback report,
                         Give give) {
  extMoveItem(env, args, std::move(report), std::move(give), true);
}

}  // namespace

// Keeps one membership per area and node: the last one wins but takes the place of the first. With
// A and A' for the same pair, the list A, B, A' becomes A', B. An entry that lacks either id
// cannot be compared and is kept.
json::Document uniqueAreaMappings(const json::Value& mappings) {
  json::Document out(rapidjson::kArrayType);
  if (!mappings.IsArray()) return out;
  auto& alloc = out.GetAllocator();
  std::map<std::string, rapidjson::SizeType> at;
  for (const auto& m : mappings.GetArray()) {
    const std::string areaId = json::getString(m, "areaId");
    const std::string nodeId = json::getString(m, "nodeId");
    if (!areaId.empty() && !nodeId.empty()) {
      const std::string key = areaId + "-" + nodeId;
      auto found = at.find(key);
      if (found != at.end()) {
        // Replacing an entry in place leaves the array's size alone, so the positions in `at` stay
        // right.
        out[found->second] = json::deepCopy(m, alloc);
        continue;
      }
      // Taken before the PushBack below, so the size is the position the entry is about to get.
      at[key] = out.Size();
    }
    out.PushBack(json::deepCopy(m, alloc), alloc);
  }
  return out;
}

// Built at the first call and then shared by all callers. That works because these operations keep
// nothing between calls; what they need comes with the arguments.
const std::vector<NamedStoreOperation>& extensionOperations() {
  static const std::vector<NamedStoreOperation> list = {
      {"extension/authenticate", extAuthenticate},
      {"extension/getKBS", extGetKBS},
      {"extension/openKB", extOpenKB},
      {"extension/readSelection", extReadSelection},
      {"extension/createNode", extCreateNode},
      {"extension/createResource", extCreateResource},
      {"extension/updateNodeAndApplyAreas", extUpdateNodeAndApplyAreas},
      {"extension/applyNodeArea", extApplyNodeArea},
      {"extension/removeNodeArea", extRemoveNodeArea},
      {"extension/createArea", extCreateArea},
      {"extension/createAndApplyNodeArea", extCreateAndApplyNodeArea},
      {"extension/moveNoteToKb", extMoveNoteToKb},
      {"extension/moveResourceToKb", extMoveResourceToKb},
  };
  return list;
}

}  // namespace corvexa::engine::operations
