// The rules of the item views and of the new-item and connect dialogs: the
// body read that ignores answers for another item, the name saved a second
// after the last keystroke, the connect dialog's difference, the route after
// a deletion, the new-item form's start values and its three ways to save.
#include "corvexa/engine/operations/item_operations.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/operations/mind_operations.h"
#include "corvexa/engine/operations/resource_operations.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/model/text/valid_url.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// In milliseconds, counted anew from each call for the same item: names given at 0, 400 and 900
// lead to one save at 1900.
constexpr int64_t kNameQuietMs = 1000;
// How long a body read ahead of its view is kept for that view after its
// answer came. The view normally asks within a few hundred milliseconds
// (the settle time of the opening and the first drawing of the page); a
// read left unclaimed longer is dropped so that it can never stand in for
// the item's body much later.
constexpr int64_t kBodyAheadKeepMs = 3000;

// A body read sent while a mind was being opened, before any view asked
// for it.
struct BodyAhead {
  // Together with `kbToken` the key of the read: hasBodyAhead offers it only for the same item
  // under the same mind token.
  std::string item;
  std::string kbToken;  // the mind token it was sent with
  // Empty until the answer comes. It is filled only when no `waiter` is there; with one, the
  // answer goes straight to it.
  std::optional<ApiResult> answer;
  // A view that asked before the answer came.
  std::function<void(ApiResult)> waiter;
  // 0 while no timer runs. The timer is set when the answer arrives, not when the read is sent.
  Scheduler::TimerId dropTimer = 0;
};

// What the operations of one ClientServices share.
struct ItemViews {
  // Per view: the number of its latest body request (0: closed).
  std::map<std::string, uint64_t> asked;
  // Counted through all views together. A number is given out once, so a view that is closed and
  // opened again cannot match an answer from before.
  uint64_t next = 0;
  // A name still in its quiet time, with the caller who waits for the outcome. The entry goes when
  // the timer fires or when a newer name for the same item comes.
  struct NameSave {
    Scheduler::TimerId timer = 0;
    Give give;
  };
  std::map<std::string, NameSave> names;  // by item id
  std::shared_ptr<BodyAhead> ahead;       // at most one, of the latest opening
};

// Forgets the read ahead, if any, and its drop timer.
void dropBodyAhead(ItemViews& views, Scheduler& scheduler) {
  if (!views.ahead) return;
  if (views.ahead->dropTimer) scheduler.clearTimeout(views.ahead->dropTimer);
  // This does not call the request back. Its callback holds the old entry, sees that
  // `views->ahead` is no longer the same, and does nothing.
  views.ahead.reset();
}

// Sends the read of `item`'s body with the current mind token and keeps it
// for the first view that asks for that item.
void readBodyAhead(std::shared_ptr<ItemViews> views, OperationEnv& env, const std::string& item) {
  auto ahead = std::make_shared<BodyAhead>();
  ahead->item = item;
  // No token is stored as the empty text, just as hasBodyAhead reads it, so a read sent without a
  // token matches as long as there still is none.
  ahead->kbToken = env.api.auth.kbToken().value_or("");
  // Must stand before the read is sent, because the callback compares against it and would
  // otherwise take its own read for a dropped one.
  views->ahead = ahead;
  bool sent = sendNodeRead(env, item, [views, ahead, &env](ApiResult r) {
    // Compares the entries themselves and not the item ids, so an old read is told apart from a
    // newer one for the same item.
    if (views->ahead != ahead) return;  // dropped meanwhile
    if (ahead->waiter) {
      // The waiter is moved out and the entry removed before the call, so the body is handed out
      // once and the waiter finds no read ahead left over.
      auto waiter = std::move(ahead->waiter);
      views->ahead.reset();
      return waiter(std::move(r));
    }
    ahead->answer = std::move(r);
    // Counting from the answer means that a slow read is not dropped while it is still on its way.
    // The timer checks the entry again, as a newer read may have taken its place.
    ahead->dropTimer = env.api.scheduler.setTimeout(
        [views, ahead] {
          if (views->ahead == ahead) views->ahead.reset();
        },
        kBodyAheadKeepMs);
  });
  // Nothing was sent, so no answer will come. If the entry stayed, a view that claimed it would
  // wait for good.
  if (!sent) views->ahead.reset();
}

// Whether a read ahead is there for `item`, sent with the mind token still
// current and not yet taken by another view. One sent with another token is
// dropped.
bool hasBodyAhead(ItemViews& views, OperationEnv& env, const std::string& item) {
  const std::shared_ptr<BodyAhead>& ahead = views.ahead;
  // A read with a waiter is already taken, so a second view of the same item falls through to a
  // request of its own.
  if (!ahead || ahead->item != item || ahead->waiter) return false;
  if (ahead->kbToken == env.api.auth.kbToken().value_or("")) return true;
  dropBodyAhead(views, env.api.scheduler);
  return false;
}

// Hands the read ahead (hasBodyAhead was true) to `take`: at once when its
// answer is there, else when it comes.
void claimBodyAhead(ItemViews& views, Scheduler& scheduler, std::function<void(ApiResult)> take) {
  // Its own share of the entry, which keeps it alive when dropBodyAhead resets the one in `views`.
  std::shared_ptr<BodyAhead> ahead = views.ahead;
  if (!ahead->answer) {
    // The entry stays in `views` on purpose: the read's callback finds the waiter there and passes
    // the answer on.
    ahead->waiter = std::move(take);
    return;
  }
  // The answer is taken out and the entry dropped, timer included, before `take` runs, so the same
  // body cannot be claimed twice.
  ApiResult answer = std::move(*ahead->answer);
  dropBodyAhead(views, scheduler);
  take(std::move(answer));
}

// ---- reading the store ----

// The field `name` of the JSON slice `slice`, or null.
const json::Value* fieldOf(const Store& store, std::string_view slice, std::string_view name) {
  // The pointer leads into the slice and is not a copy, so it should be used up before the store
  // changes. A slice that is not a JsonSlice gives null like a missing field.
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  return s ? s->get(name) : nullptr;
}

// Only a real JSON true counts; a missing field, the number 1 or the text "true" is false.
bool boolField(const json::Value& v, const char* name) {
  const json::Value* f = json::member(v, name);
  return f && f->IsBool() && f->GetBool();
}

// A node the lists show: not a suggestion, or an accepted one.
bool isApplied(const json::Value& node) {
  // A node that is no suggestion is shown whatever its other two flags say. A suggestion needs
  // `accepted` without `rejected`, so one carrying both stays hidden.
  return !boolField(node, "suggestion") ||
         (boolField(node, "accepted") && !boolField(node, "rejected"));
}

// Gives pointers into the store's list, in its order. They must not be kept past a change of the
// nodes, for instance in the callback of a request.
std::vector<const json::Value*> appliedNodes(const Store& store) {
  std::vector<const json::Value*> out;
  const json::Value* list = fieldOf(store, "nodes", "nodes");
  if (!list || !list->IsArray()) return out;
  for (const auto& n : list->GetArray()) {
    if (n.IsObject() && isApplied(n)) out.push_back(&n);
  }
  return out;
}

// A field that is there but no array is treated like a missing one, so callers test for null once
// and then loop.
const json::Value* relationsOf(const Store& store) {
  const json::Value* list = fieldOf(store, "relations", "relations");
  return list && list->IsArray() ? list : nullptr;
}

// The other ends of the relations of `id`, either direction, in relation
// order, each once.
std::vector<std::string> connectedIds(const Store& store, const std::string& id) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  if (const json::Value* list = relationsOf(store)) {
    for (const auto& r : list->GetArray()) {
      std::string s = idText(json::member(r, "sourceNodeId"));
      std::string t = idText(json::member(r, "targetNodeId"));
      // A relation that does not touch `id` gives the empty text, and one from the item to itself
      // gives `id`; both are skipped. For A, the relations A to B, C to A, B to A and A to A give
      // B and C.
      std::string other = s == id ? t : (t == id ? s : std::string());
      if (!other.empty() && other != id && seen.insert(other).second) out.push_back(other);
    }
  }
  return out;
}

// Letters folded to lower case (ASCII; other characters compared as they are).
std::string folded(std::string_view text) {
  std::string out(text);
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII letters are where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The number of characters of UTF-8 text.
size_t characters(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. `é` is C3 A9: C3
    // counts, A9 does not, which makes one character.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// ---- operations ----

void openNodeBody(std::shared_ptr<ItemViews> views, OperationEnv& env, const json::Value& args,
                  MessageCallback report, Give give) {
  const std::string view = json::getString(args, "view");
  const std::string id = idArg(args, "id");
  // Each opening overwrites the view's number, so only the latest one gets its body. If a view
  // opens A with number 1 and then B with number 2, A's answer finds 2 and is given as stale, even
  // when it comes after B's.
  const uint64_t ticket = ++views->next;
  views->asked[view] = ticket;
  Give answer = [views, view, ticket, give](std::string result) {
    auto it = views->asked.find(view);
    // A view that was closed meanwhile has no entry, so its answer is stale as well.
    if (it == views->asked.end() || it->second != ticket) return give(R"({"stale":true})");
    // Kept apart from stale: here the view still waits for this item, and the read brought
    // nothing.
    if (result == "null" || result.empty()) return give(R"({"failed":true})");
    // `result` is JSON text already and is put into the object as it is, without being parsed
    // again.
    give(R"({"node":)" + result + "}");
  };
  // The body may already have been asked for while its mind was opened.
  if (hasBodyAhead(*views, env, id)) {
    // This way goes round getNode, so the wrapping in whileBusy is done here and the answer is
    // handled by takeNodeRead once it is claimed.
    Give done = whileBusy(env, "nodes", "get", std::move(answer));
    claimBodyAhead(*views, env.api.scheduler, [&env, report, done](ApiResult r) {
      takeNodeRead(env, std::move(r), report, done);
    });
    return;
  }
  json::Document idDoc;
  idDoc.SetString(id.c_str(), static_cast<rapidjson::SizeType>(id.size()), idDoc.GetAllocator());
  getNode(env, idDoc, std::move(report), std::move(answer));
}

// Opens a mind and hands openMind a callback that asks for the item's body, so that the read need
// not wait for the opening to finish. openNodeBody picks the body up when the view asks for that
// item.
void openMindAtItem(std::shared_ptr<ItemViews> views, OperationEnv& env, const json::Value& args,
                    MessageCallback, Give give) {
  const std::string item = idArg(args, "item");
  // A read from an earlier opening must not be found by a view of this one, so it goes before
  // anything new is sent.
  dropBodyAhead(*views, env.api.scheduler);
  std::function<void()> withToken;
  // Without an item the callback stays empty and nothing is read ahead.
  if (!item.empty()) withToken = [views, &env, item] { readBodyAhead(views, env, item); };
  openMind(env, idArg(args, "id"), false, std::move(withToken),
           [views, &env, give](std::string result) {
             // A mind that did not open has no body to show.
             if (result != "true") dropBodyAhead(*views, env.api.scheduler);
             give(std::move(result));
           });
}

void closeNodeView(std::shared_ptr<ItemViews> views, OperationEnv&, const json::Value& args,
                   MessageCallback, Give give) {
  // The view's name may come as a plain text or as the field `view`. Erasing the entry is what
  // makes an answer still on its way stale in openNodeBody; a view that is not known is no error.
  views->asked.erase(args.IsString() ? std::string(args.GetString())
                                     : json::getString(args, "view"));
  give("true");
}

// Holds a name back until no newer one has come for kNameQuietMs. The waiting is kept per item, so
// the names of two items do not disturb each other.
void saveNodeName(std::shared_ptr<ItemViews> views, OperationEnv& env, const json::Value& args,
                  MessageCallback report, Give give) {
  const std::string id = idArg(args, "id");
  const json::Value& nameValue = memberOrNull(args, "name");
  if (id.empty() || !nameValue.IsString()) {
    reportError(report, kFailedToUpdateItem);
    return give("null");
  }
  const std::string name = nameValue.GetString();
  Scheduler& scheduler = env.api.scheduler;
  if (auto it = views->names.find(id); it != views->names.end()) {
    // The earlier call is still owed an answer. Its timer is stopped, its callback moved out
    // before the entry is erased, and it then learns that a newer name took over.
    scheduler.clearTimeout(it->second.timer);
    Give earlier = std::move(it->second.give);
    views->names.erase(it);
    earlier(R"({"superseded":true})");
  }
  // A reference into a std::map stays good when other entries come and go, so the timer's id can
  // be stored through it after setTimeout returns.
  ItemViews::NameSave& save = views->names[id];
  save.give = std::move(give);
  save.timer = scheduler.setTimeout(
      [views, &env, id, name, report]() {
        auto it = views->names.find(id);
        if (it == views->names.end()) return;
        // The entry is gone before the update is sent. A name given while the request is on its
        // way therefore starts a wait of its own and does not supersede this one.
        Give done = std::move(it->second.give);
        views->names.erase(it);
        json::Document changes =
            json::ObjectBuilder()
                .string("id", id)
                .value("changes", json::ObjectBuilder().string("name", name).take())
                .take();
        updateNodeField(env, changes, report, [&env, name, done](std::string result) {
          // The update signal is set only after a save that worked and only for a name that is not
          // empty; the caller gets the result in either case.
          if (result != "null" && !name.empty()) setLastUpdateNow(env);
          done(std::move(result));
        });
      },
      kNameQuietMs);
}

// Compares the selection with the relations in the store and sends only the difference, creations
// first and then removals. If A is connected to B and C and the selection is C and D, a relation
// from A to D is made and the one with B removed.
void saveNodeConnections(OperationEnv& env, const json::Value& args, MessageCallback report,
                         Give give) {
  const std::string id = idArg(args, "id");
  if (id.empty()) return give("null");
  std::vector<std::string> selected = idList(json::member(args, "selected"));
  std::vector<std::string> connected = connectedIds(env.store, id);
  std::unordered_set<std::string> was(connected.begin(), connected.end());
  std::unordered_set<std::string> chosen(selected.begin(), selected.end());

  auto created = std::make_shared<std::vector<std::string>>();
  std::unordered_set<std::string> seen;
  json::Document relations(rapidjson::kArrayType);
  for (const auto& target : selected) {
    // Skips the item itself, items that are connected already in either direction, and ids that
    // the selection names twice.
    if (target == id || was.count(target) || !seen.insert(target).second) continue;
    created->push_back(target);
    relations.PushBack(
        json::deepCopy(
            json::ObjectBuilder().string("sourceNodeId", id).string("targetNodeId", target).take(),
            relations.GetAllocator()),
        relations.GetAllocator());
  }
  auto removed = std::make_shared<std::vector<std::string>>();
  std::unordered_set<std::string> dropped;
  for (const auto& other : connected) {
    if (!chosen.count(other)) {
      // The list keeps the order for the answer; the set beside it serves the lookups in the loop
      // over the relations below.
      removed->push_back(other);
      dropped.insert(other);
    }
  }
  json::Document relationIds(rapidjson::kArrayType);
  if (const json::Value* list = relationsOf(env.store)) {
    for (const auto& r : list->GetArray()) {
      std::string s = idText(json::member(r, "sourceNodeId"));
      std::string t = idText(json::member(r, "targetNodeId"));
      // Matches both directions, and every relation between the two items. If A to B and B to A
      // both exist, dropping B removes both.
      if ((s == id && dropped.count(t)) || (t == id && dropped.count(s))) {
        // The relation's id is copied as the JSON value it is, without being turned into text.
        relationIds.PushBack(json::deepCopy(memberOrNull(r, "id"), relationIds.GetAllocator()),
                             relationIds.GetAllocator());
      }
    }
  }
  auto removal = std::make_shared<json::Document>(std::move(relationIds));
  // Also reached when there was nothing to do; the answer then holds two empty lists.
  auto finish = [&env, created, removed, give]() {
    setLastUpdateNow(env);
    json::Document out =
        json::ObjectBuilder().strings("created", *created).strings("removed", *removed).take();
    give(json::stringify(out));
  };
  // Runs after the creations or in their place. With no relation to remove it goes straight to
  // `finish`.
  auto removeStep = [&env, removal, report, finish, give]() {
    if (removal->Empty()) return finish();
    removeRelations(env, *removal, report, [finish, give](std::string result) {
      if (result == "null") return give("null");
      finish();
    });
  };
  if (relations.Empty()) return removeStep();
  json::Document createArgs =
      json::ObjectBuilder().value("relations", relations).string("knownRelations", "store").take();
  createRelations(env, createArgs, report, [removeStep, give](std::string result) {
    // When the creation fails the removals are not sent, so the item does not lose old connections
    // in a save that brought no new ones. When only the removal fails the answer is null too,
    // although the new relations were made.
    if (result == "null") return give("null");
    removeStep();
  });
}

// Where the client goes once `id` is deleted.
std::string pathAfterDeletion(const Store& store, const std::string& id, const std::string& slug,
                              const std::string& areaId) {
  // The choice goes by rank: the given area's explorer, the first connected item that the lists
  // show, the first other item that they show, and at last the bare library.
  const std::string base = "/" + slug;
  if (!areaId.empty()) return base + "/explorer/" + areaId;
  std::unordered_set<std::string> applied;
  std::string firstOther;
  for (const json::Value* n : appliedNodes(store)) {
    std::string nid = idText(json::member(*n, "id"));
    applied.insert(nid);
    // The first in store order, leaving out the item about to be deleted, so the route cannot lead
    // back to it.
    if (firstOther.empty() && nid != id) firstOther = nid;
  }
  for (const auto& other : connectedIds(store, id)) {
    // A connected item that is still an open suggestion is not in `applied` and is passed over for
    // the next one.
    if (applied.count(other)) return base + "/library/" + other;
  }
  if (!firstOther.empty()) return base + "/library/" + firstOther;
  return base + "/library";
}

void deleteNodeAndRoute(OperationEnv& env, const json::Value& args, MessageCallback report,
                        Give give) {
  const std::string id = idArg(args, "id");
  // The path is worked out before the deletion is sent, because it is chosen from the item's
  // relations as the store holds them now.
  const std::string path = pathAfterDeletion(env.store, id, json::getString(args, "slug"),
                                             json::getString(args, "areaId"));
  json::Document idDoc;
  idDoc.SetString(id.c_str(), static_cast<rapidjson::SizeType>(id.size()), idDoc.GetAllocator());
  deleteNode(env, idDoc, std::move(report), [&env, path, give](std::string result) {
    if (result != "true") return give("null");
    setLastUpdateNow(env);
    give(json::stringify(json::ObjectBuilder().string("path", path).take()));
  });
}

// After a new item came back: the area graph again, then the redraw signal.
Give afterCreation(OperationEnv& env, Give give) {
  // Wraps a caller's `give`, so the ways to save a new item share the same ending. A failed
  // creation passes through as null without a new graph or a signal.
  return [&env, give](std::string result) {
    if (result == "null" || result.empty()) return give("null");
    json::Document rerun = json::ObjectBuilder().boolean("rerun", true).take();
    // The graph's outcome is ignored and its messages have no receiver: the item exists by now, so
    // it is given to the caller even if the graph could not be made.
    generateAreaGraph(env, rerun, MessageCallback(), [&env, result, give](std::string) {
      setLastUpdateNow(env);
      give(result);
    });
  };
}

// The first node of a list answer.
Give firstOfList(Give give) {
  return [give](std::string result) {
    // submitNewItem passes one file or one link, so the first entry is the new item. A text that
    // does not parse, an answer that is no list and an empty list all become null, which
    // afterCreation treats as a failure.
    auto doc = json::parse(result);
    if (!doc.isOk() || !doc.value().IsArray() || doc.value().Empty()) return give("null");
    give(json::stringify(doc.value()[0]));
  };
}

// The address in uploadFile's answer, or the empty text.
std::string uploadedUrl(const std::string& answer) {
  auto parsed = json::parse(answer);
  return parsed.isOk() ? json::getString(parsed.value(), "url") : std::string();
}

// Saves by the first that fits: a file, then a link, then a plain note. If both a file and a link
// are given, the link is not looked at.
void submitNewItem(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = afterCreation(env, std::move(give));
  const json::Value& values = memberOrNull(args, "values");
  const json::Value& areas = memberOrNull(args, "areas");
  const json::Value* file = json::member(args, "file");
  const json::Value* link = json::member(args, "link");
  const json::Value* picture = json::member(args, "picture");
  const bool hasPicture = picture && picture->IsObject();
  if (file && file->IsObject()) {
    json::ObjectBuilder b;
    b.value("data", values).value("files", json::listOf({file}));
    if (areas.IsArray()) b.value("connectToAreas", areas);
    if (hasPicture) b.value("thumbnail", *picture);
    // The callbacks run from the inside out: firstOfList takes the node from the list, then
    // afterCreation renews the graph, and then the caller gets the node.
    return createResources(env, b.take(), report, firstOfList(done));
  }
  if (link && link->IsObject()) {
    json::ObjectBuilder data;
    // A link's address does not come from the form's values, so it is joined to them here, and the
    // metadata below with it.
    data.copyMembers(values).value("url", memberOrNull(*link, "url"));
    if (const json::Value* meta = json::member(*link, "data"); meta && meta->IsObject())
      data.value("data", *meta);
    json::ObjectBuilder b;
    b.value("data", data.take());
    if (areas.IsArray()) b.value("connectToAreas", areas);
    if (hasPicture) b.value("thumbnail", *picture);
    return createResources(env, b.take(), report, firstOfList(done));
  }
  // Stand in for missing values or areas, so that `create` can count on an object and an array.
  const json::Value noAreas(rapidjson::kArrayType);
  const json::Value noValues(rapidjson::kObjectType);
  // The copies are shared because `create` may run only after the picture's upload, when the
  // arguments can no longer be relied on.
  auto node = copyOf(values.IsObject() ? values : noValues);
  auto areaList = copyOf(areas.IsArray() ? areas : noAreas);
  auto create = [&env, node, areaList, report, done](std::string thumbnail) {
    // Removed first because AddMember would otherwise leave two members named `thumbnail`. The
    // field is then set even when the address is empty.
    node->RemoveMember("thumbnail");
    node->AddMember("thumbnail", json::makeString(thumbnail, node->GetAllocator()),
                    node->GetAllocator());
    json::Document b = json::ObjectBuilder().value("node", *node).value("areas", *areaList).take();
    createNodeAndApplyAreas(env, b, report, done);
  };
  // Without a new picture the address already in the form's values is kept, and the note is made
  // at once.
  if (!hasPicture) return create(json::getString(values, "thumbnail"));
  // The picture is stored first; without its address the note is made
  // without a picture.
  json::Document upload = json::ObjectBuilder().value("file", *picture).take();
  // No message callback is passed on, so the upload reports nothing here. `create` runs whatever
  // the upload's result, with the empty text when there is no address.
  uploadFile(env, upload, nullptr, [create](std::string result) { create(uploadedUrl(result)); });
}

// The picture of an item's heading: a chosen file is stored, then its
// address saved as the thumbnail; without a file the thumbnail is cleared.
void saveNodePicture(OperationEnv& env, const json::Value& args, MessageCallback report,
                     Give give) {
  const std::string id = idArg(args, "id");
  if (id.empty()) return give("null");
  // Serves both ways: a text sets the picture and a JSON null clears it. The update signal follows
  // only when the save worked.
  auto save = [&env, id, report, give](const json::Value& thumbnail) {
    json::Document changes =
        json::ObjectBuilder()
            .string("id", id)
            .value("changes", json::ObjectBuilder().value("thumbnail", thumbnail).take())
            .take();
    updateNodeField(env, changes, report, [&env, give](std::string result) {
      if (result != "null") setLastUpdateNow(env);
      give(std::move(result));
    });
  };
  const json::Value* file = json::member(args, "file");
  // A `file` that is missing or no object means clearing, and json::Value() is the null that does
  // it.
  if (!file || !file->IsObject()) return save(json::Value());
  json::Document upload = json::ObjectBuilder().value("file", *file).take();
  uploadFile(env, upload, nullptr, [save, give](std::string result) {
    // A picture that could not be stored changes nothing.
    const std::string url = uploadedUrl(result);
    if (url.empty()) return give("null");
    save(json::Value(rapidjson::StringRef(url.data(), url.size())));
  });
}

// ---- link previews ----

// A picture address from a metadata value: a text, the first of a list, or
// the `url` of an object.
std::string pictureOf(const json::Value* v) {
  // Calls itself for nested shapes, one level deeper each time: [{"url": "a.png"}] goes from the
  // list to the object to the text. Only the first entry of a list is looked at, even if a later
  // one holds an address.
  if (!v) return {};
  if (v->IsString()) return v->GetString();
  if (v->IsArray() && !v->Empty()) return pictureOf(&(*v)[0]);
  if (v->IsObject()) return pictureOf(json::member(*v, "url"));
  return {};
}

// A null object, a missing field and a value that is no text all give the empty text, so the
// fallbacks in linkPreviewOf need only test empty().
std::string nonEmptyText(const json::Value* object, const char* name) {
  if (!object || !object->IsObject()) return {};
  const json::Value* v = json::member(*object, name);
  return v && v->IsString() ? std::string(v->GetString()) : std::string();
}

// Builds the preview from the metadata alone, without a request, with an order of preference for
// each field. The name is the preview's title, then `og:title`, then `title`, then the address
// itself, so a link with an address has a name.
std::string linkPreviewOf(const json::Value& args) {
  const std::string url = json::getString(args, "url");
  const json::Value* meta = json::member(args, "metadata");
  // Metadata that is no object counts as missing, so one null test covers both cases in the lines
  // below.
  if (meta && !meta->IsObject()) meta = nullptr;
  const json::Value* preview = meta ? json::member(*meta, "preview") : nullptr;
  std::string name = nonEmptyText(preview, "title");
  if (name.empty()) name = nonEmptyText(meta, "og:title");
  if (name.empty()) name = nonEmptyText(meta, "title");
  if (name.empty()) name = url;
  std::string picture = preview ? pictureOf(json::member(*preview, "image")) : std::string();
  // A preview picture that is no valid address is thrown away, and the search goes on through
  // `jsonLd`, `og:image` and `image`, in that order.
  if (!validURL(picture)) {
    picture.clear();
    const json::Value* ld = meta ? json::member(*meta, "jsonLd") : nullptr;
    if (ld && ld->IsArray()) {
      for (const auto& entry : ld->GetArray()) {
        std::string p = entry.IsObject() ? pictureOf(json::member(entry, "image")) : "";
        // The first entry that yields a text ends the search; entries without a picture are passed
        // over.
        if (!p.empty()) {
          picture = p;
          break;
        }
      }
    }
    if (picture.empty() && meta) picture = pictureOf(json::member(*meta, "og:image"));
    if (picture.empty() && meta) picture = pictureOf(json::member(*meta, "image"));
    // The candidates above were taken as they came, so the one that was kept is checked here. An
    // address that does not pass is given as the empty text.
    if (!validURL(picture)) picture.clear();
  }
  std::string siteIcon;
  if (const json::Value* icons = meta ? json::member(*meta, "favicons") : nullptr;
      icons && icons->IsArray()) {
    for (const auto& f : icons->GetArray()) {
      std::string href = f.IsObject() ? json::getString(f, "href") : "";
      // The ending may stand anywhere in the address, so `icon.png?v=2` is taken as well. An icon
      // with none of the four, such as an .svg, is passed over and the next one tried.
      if (href.find(".png") != std::string::npos || href.find(".ico") != std::string::npos ||
          href.find(".jpg") != std::string::npos || href.find(".jpeg") != std::string::npos) {
        siteIcon = href;
        break;
      }
    }
  }
  // Without a usable icon the picture takes its place, and both are empty when there is no picture
  // either.
  if (siteIcon.empty()) siteIcon = picture;
  std::string description = nonEmptyText(meta, "description");
  if (description.empty()) description = nonEmptyText(meta, "og:description");
  return json::stringify(json::ObjectBuilder()
                             .string("name", name)
                             .string("url", url)
                             .string("thumbnail", picture)
                             .string("siteIcon", siteIcon)
                             .string("description", description)
                             .take());
}

// Binds the shared state as the first argument, which turns a function that needs it into a plain
// StoreOperation. Each bound operation holds its share, so the state lives at least as long as the
// operations do.
template <typename F>
StoreOperation withViews(std::shared_ptr<ItemViews> views, F f) {
  return [views, f](OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
    f(views, env, args, std::move(report), std::move(give));
  };
}

}  // namespace

// Each call makes a new ItemViews and binds it to the operations of that one list. They work
// together only through it: closeNodeView can make an answer of openNodeBody stale, and
// openNodeBody can find the read of openMindAtItem, only when both come from the same list.
std::vector<NamedStoreOperation> itemOperations() {
  auto views = std::make_shared<ItemViews>();
  return {
      {"openNodeBody", withViews(views, openNodeBody)},
      {"closeNodeView", withViews(views, closeNodeView)},
      {"openMindAtItem", withViews(views, openMindAtItem)},
      {"saveNodeName", withViews(views, saveNodeName)},
      {"saveNodeConnections", saveNodeConnections},
      {"deleteNodeAndRoute", deleteNodeAndRoute},
      {"submitNewItem", submitNewItem},
      {"saveNodePicture", saveNodePicture},
  };
}

// These selectors compute from the store and their arguments and change neither. The list after
// each name holds the slices that its function reads, so it has to grow when the function comes to
// read another one.
void addItemSelectors(SelectorRegistry& registry) {
  registry.add("nodeNameError", {}, [](const Store&, const json::Value& args) {
    const std::string name = args.IsString() ? args.GetString() : json::getString(args, "name");
    const bool form = args.IsObject() && json::getBool(args, "form");
    // The form asks for two characters, other callers only for a name that is not empty. A lone
    // `é` is two bytes but one character, so the form refuses it while a plain rename accepts it.
    const bool bad = form ? characters(name) < 2 : name.empty();
    // The answer is JSON, and the message is put between quotes without escaping, so kNameTooShort
    // must not contain a quote or a backslash.
    return bad ? std::string("\"") + kNameTooShort + "\"" : std::string("null");
  });
  registry.add(
      "newItemFormStart", {"filters", "areas"}, [](const Store& s, const json::Value& args) {
        const bool basedOnFilter = json::getBool(args, "basedOnFilter");
        const std::string connectArea = json::getString(args, "connectArea");
        const json::Value* search = fieldOf(s, "filters", "search");
        // The new item starts with the searched text as its name, but only when the form is based
        // on the filter; otherwise it starts empty.
        std::string name = basedOnFilter && search && search->IsString() ? search->GetString() : "";
        std::unordered_set<std::string> wanted;
        // A given area is used alone and is not joined with the areas of the filter, even when
        // `basedOnFilter` is set.
        if (!connectArea.empty()) {
          wanted.insert(connectArea);
        } else if (basedOnFilter) {
          for (const auto& a : idList(fieldOf(s, "filters", "areaIds"))) wanted.insert(a);
        }
        std::vector<std::string> areaIds;
        const json::Value* areas = fieldOf(s, "areas", "areas");
        if (areas && areas->IsArray()) {
          for (const auto& a : areas->GetArray()) {
            std::string aid = idText(json::member(a, "id"));
            // Going through the store's areas drops ids that are unknown, not applied or rejected.
            // The result is in the store's order, not the filter's.
            if (wanted.count(aid) && boolField(a, "applied") && !boolField(a, "rejected"))
              areaIds.push_back(aid);
          }
        }
        return json::stringify(
            json::ObjectBuilder().string("name", name).strings("areaIds", areaIds).take());
      });
  registry.add("connectDialogItems", {"nodes", "relations"},
               [](const Store& s, const json::Value& args) {
                 const std::string id = idArg(args, "id");
                 const std::string search = folded(json::getString(args, "search"));
                 std::vector<std::string> connected = connectedIds(s, id);
                 std::unordered_set<std::string> linked(connected.begin(), connected.end());
                 std::vector<std::string> first, last, connectedApplied;
                 for (const json::Value* n : appliedNodes(s)) {
                   std::string nid = idText(json::member(*n, "id"));
                   if (nid == id) continue;
                   // Collected before the search is tested, so `connected` names all connected
                   // items the lists show, even those the search hides. saveNodeConnections
                   // removes what is missing from the selection, so this list must not shrink
                   // while someone types.
                   if (linked.count(nid)) connectedApplied.push_back(nid);
                   // Both sides are folded and the text may stand anywhere in the name: `plan`
                   // finds `Floor Plan`. An empty search lets all items through.
                   if (!search.empty() &&
                       folded(json::getString(*n, "name")).find(search) == std::string::npos)
                     continue;
                   (linked.count(nid) ? last : first).push_back(nid);
                 }
                 // Items not yet connected come first and connected ones after them, each group in
                 // store order: with B connected, the nodes B, C, D are listed as C, D, B.
                 first.insert(first.end(), last.begin(), last.end());
                 return json::stringify(json::ObjectBuilder()
                                            .strings("items", first)
                                            .strings("connected", connectedApplied)
                                            .take());
               });
  registry.add("linkPreviewOf", {},
               [](const Store&, const json::Value& args) { return linkPreviewOf(args); });
}

}  // namespace corvexa::engine::operations
