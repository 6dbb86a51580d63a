/*
 * Answers the item endpoints and the icon lookup by name. addNodeRoutes ties each path to a
 * handler through protectMind, together with the access it needs and whether it takes a JSON body.
 * Handlers that take fields check them first, and then work through a ContentStore for the
 * caller's mind inside inTransaction, where the status of the response decides between commit and
 * rollback. Creating or changing an item ends by reading it back in the same transaction, so the
 * answer shows the stored state, new timestamp included.
 */
#include "corvexa/server/content/node_routes.h"

#include <unordered_set>

#include "content_answers.h"
#include "corvexa/model/records/knowledge_base_icon_lib.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/content/content_store.h"
#include "corvexa/server/minds/icon_library.h"
#include "corvexa/server/minds/mind_access.h"

namespace corvexa::server {
namespace {

using content::answer;
using content::answerDeleted;
using content::answerList;
using content::badInput;
using content::inTransaction;
using content::itemNotFound;
using db::TransactionMode;

// An item's body is sent whole with every change of it.
constexpr uint64_t kNodeBodyLimit = 8 * 1024 * 1024;
// 65,536 bytes, for routes whose body is a list of names or is not used.
constexpr uint64_t kSmallBodyLimit = 64 * 1024;
// More names than there are icons cannot all be icons.
constexpr size_t kMaxIconNames = 2000;

// The item as stored, or 404.
Response answerNode(ContentStore& store, std::string_view id, NodeReadOptions options,
                    const std::optional<std::string>& iconSet = std::nullopt) {
  // Runs inside the caller's transaction and therefore sees a change not yet committed. After a
  // write, an error answer from here also undoes that write.
  auto node = store.node(id, options);
  if (!node.isOk()) return internalError("reading an item", node.status());
  if (!node.value()) return itemNotFound();
  // The drawing is attached only when this request set an icon, so plain reads leave iconRef
  // alone.
  if (iconSet) node.value()->iconRef = iconDrawing(*iconSet);
  return answer(*node.value(), writeNode);
}

// The item, its memberships, its resource and its links come from separate queries, so they share
// one read transaction.
Response getNode(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    ContentStore store(db, c.mindId);
    return answerNode(store, r.param("id"), {.links = true});
  });
}

// A body that breaks a field rule is answered with 400 before any write transaction is opened.
Response createNode(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  auto values = readWritableFields(r.json, nodeCreateFields());
  if (!values.isOk()) return badInput(values.status());
  return inTransaction(db, TransactionMode::kWrite, [&] {
    ContentStore store(db, c.mindId);
    // The id is made here and not taken from the body; the insert and the read back both use it.
    std::string id = crypto::newUuid();
    Status s = store.insert(ContentTable::kNodes, id, values.value(), c.user.id, context.nowMs());
    if (!s.isOk()) return internalError("creating an item", s);
    return answerNode(store, id, {});
  });
}

// The icon name a change set, when it set one (not when it removed it).
std::optional<std::string> iconSetBy(const std::vector<FieldValue>& values) {
  // Removing the icon arrives as a kNull value and gives nullopt, as does a change that does not
  // mention the icon.
  const FieldValue* icon = findField(values, "icon");
  if (!icon || icon->kind != FieldValue::Kind::kText) return std::nullopt;
  return icon->text;
}

// The path names the item; an `id` in the body is not read.
Response updateNode(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  auto values = readWritableFields(r.json, nodeUpdateFields());
  if (!values.isOk()) return badInput(values.status());
  return inTransaction(db, TransactionMode::kWrite, [&] {
    ContentStore store(db, c.mindId);
    std::string_view id = r.param("id");
    auto changed =
        store.update(ContentTable::kNodes, id, values.value(), c.user.id, context.nowMs());
    if (!changed.isOk()) return internalError("changing an item", changed.status());
    // False covers both an unknown id and an item of another mind, so the two get the same 404.
    if (!changed.value()) return itemNotFound();
    return answerNode(store, id, {}, iconSetBy(values.value()));
  });
}

Response deleteNode(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kWrite, [&] {
    std::string_view id = r.param("id");
    auto removed = ContentStore(db, c.mindId).remove(ContentTable::kNodes, id);
    if (!removed.isOk()) return internalError("deleting an item", removed.status());
    if (!removed.value()) return itemNotFound();
    // The row is gone by now, so the answer is built from the id in the path.
    return answerDeleted(id);
  });
}

// Accepting or declining an item the assistant suggested.
Response settleSuggestion(const AppContext& context, Request& r, MindCaller& c, db::Connection& db,
                          bool apply) {
  return inTransaction(db, TransactionMode::kWrite, [&] {
    ContentStore store(db, c.mindId);
    std::string_view id = r.param("id");
    // Accepting writes applied 1 and rejected 0, declining writes 0 and 1, so the two never end up
    // both set by this route. The suggestion flag keeps its value, and a later opposite call swaps
    // the pair.
    auto changed = store.update(ContentTable::kNodes, id, ContentStore::flags(apply, !apply),
                                c.user.id, context.nowMs());
    if (!changed.isOk()) return internalError("settling a suggested item", changed.status());
    if (!changed.value()) return itemNotFound();
    return answerNode(store, id, {});
  });
}

Response connections(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    ContentStore store(db, c.mindId);
    std::string_view id = r.param("id");
    // relationsOf() gives an empty list both for an unknown item and for one without relations, so
    // existence is checked first to tell a 404 from an empty answer.
    auto known = store.hasNode(id);
    if (!known.isOk()) return internalError("reading an item", known.status());
    if (!known.value()) return itemNotFound();
    auto relations = store.relationsOf(id);
    if (!relations.isOk()) return internalError("reading relations", relations.status());
    return answerList(relations.value(), writeRelation);
  });
}

// Names that are not icons are passed over; each icon is given once.
Response iconsByNames(Request& r) {
  const json::Value* names = json::member(r.json, "names");
  if (!r.json.IsObject() || !names || !names->IsArray()) {
    return badInput(Status::invalidArgument("names must be a list of icon names"));
  }
  // Counts the list as sent, before repeats are removed: 2000 names pass and 2001 are refused.
  if (names->Size() > kMaxIconNames) {
    return badInput(Status::invalidArgument("names holds more than " +
                                            std::to_string(kMaxIconNames) + " names"));
  }
  std::vector<IKnowledgeBaseIconLib> icons;
  // Holds views into the strings of r.json, which must stay unchanged while the loop runs.
  std::unordered_set<std::string_view> seen;
  for (const auto& name : names->GetArray()) {
    if (!name.IsString()) {
      // One entry that is not a string refuses the whole request, even if icons were already found
      // before it.
      return badInput(Status::invalidArgument("names must be a list of icon names"));
    }
    std::string_view text(name.GetString(), name.GetStringLength());
    // The name is marked as seen before the lookup, so a repeated unknown name is also looked up
    // just once. Icons come out in the order their names first appear.
    if (!seen.insert(text).second) continue;
    if (auto icon = iconDrawing(text)) icons.push_back(std::move(*icon));
  }
  return answerList(icons, writeKnowledgeBaseIconLib);
}

}  // namespace

// The lambdas keep a reference to `context` and are stored in the routes, so `context` must
// outlive the router.
void addNodeRoutes(Router& router, const AppContext& context) {
  const RouteOptions large{.bodyLimit = kNodeBodyLimit};
  const RouteOptions small{.bodyLimit = kSmallBodyLimit};
  const MindRouteOptions read{.need = MindNeed::kRead};
  const MindRouteOptions write{.need = MindNeed::kWrite};
  // The handlers that read r.json are registered with jsonBody set; a new one that reads it needs
  // the same.
  const MindRouteOptions writeJson{.need = MindNeed::kWrite, .jsonBody = true};

  router.add("GET", "/core/node/{id}", protectMind(context, getNode, read));
  router.add("POST", "/core/node",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return createNode(context, r, c, db);
                 },
                 writeJson),
             large);
  router.add("PATCH", "/core/node/{id}",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return updateNode(context, r, c, db);
                 },
                 writeJson),
             large);
  router.add("DELETE", "/core/node/{id}", protectMind(context, deleteNode, write), small);
  // The body ({}) carries nothing, so it is not read.
  router.add("PATCH", "/core/node/{id}/apply",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return settleSuggestion(context, r, c, db, true);
                 },
                 write),
             small);
  router.add("PATCH", "/core/node/{id}/reject",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return settleSuggestion(context, r, c, db, false);
                 },
                 write),
             small);
  router.add("GET", "/core/node/{id}/connections", protectMind(context, connections, read));
  // A POST so that the names can travel in the body; it changes nothing, so read access is enough,
  // and it opens no transaction.
  router.add(
      "POST", "/core/icons/by-names",
      protectMind(context, [](Request& r, MindCaller&, db::Connection&) { return iconsByNames(r); },
                  {.need = MindNeed::kRead, .jsonBody = true}),
      small);
  // Showing an item on a public homepage is for the service's administrators;
  // no owner, editor or reader of a mind is one.
  router.add("PATCH", "/core/node/{id}/toggle-homepage-visibility",
             protectMind(
                 context,
                 [](Request&, MindCaller&, db::Connection&) {
                   // The route asks only for read access, so a caller who passes that check gets
                   // this refusal whatever their role in the mind.
                   return envelopeError(403, "Only an administrator may do this");
                 },
                 read),
             small);
}

}  // namespace corvexa::server
