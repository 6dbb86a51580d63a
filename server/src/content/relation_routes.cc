/*
 * Serves create, read, change and delete for the relations between a mind's items. Every route
 * passes through protectMind, and its handler then works on a ContentStore bound to the caller's
 * mindId. Bodies are checked for shape before a transaction begins, while the ends they name are
 * looked up inside it, next to the write. Create and change finish by reading the row back through
 * answerRelation, the same path a plain read takes.
 */
#include "corvexa/server/content/relation_routes.h"

#include "content_answers.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/content/content_store.h"
#include "corvexa/server/minds/mind_access.h"

namespace corvexa::server {
namespace {

using content::answer;
using content::answerDeleted;
using content::badInput;
using content::inTransaction;
using content::relationNotFound;
using db::TransactionMode;

constexpr uint64_t kRelationBodyLimit = 64 * 1024;
// A list of ids to delete at once; its body limit is set to hold them.
constexpr size_t kMaxDeleteIds = 10000;
// A UUID takes 36 characters, so 10000 of them with quotes and commas come to about 390,000 bytes,
// well below this limit of 1,048,576.
constexpr uint64_t kDeleteManyBodyLimit = 1024 * 1024;

// The ends a body names must be items of the mind. Unlike an id in the
// path, they are input: 400, not 404.
std::optional<Response> checkEnds(ContentStore& store, const std::vector<FieldValue>& values) {
  for (const char* member : {"sourceNodeId", "targetNodeId"}) {
    const FieldValue* end = findField(values, member);
    // A change may name one end or neither, and only what it names is looked up. Creation has
    // already insisted on both before it gets here.
    if (!end) continue;
    auto known = store.hasNode(end->text);
    if (!known.isOk()) return internalError("reading an item", known.status());
    if (!known.value()) {
      return badInput(Status::invalidArgument(std::string(member) + " names no item of this mind"));
    }
  }
  // An empty result means the caller may go on; a filled one is the response to send.
  return std::nullopt;
}

// Reads from the store instead of echoing the body, so the answer also shows fields the client did
// not send.
Response answerRelation(ContentStore& store, std::string_view id) {
  auto relation = store.relation(id);
  if (!relation.isOk()) return internalError("reading a relation", relation.status());
  if (!relation.value()) return relationNotFound();
  return answer(*relation.value(), writeRelation);
}

// The same pair may be connected more than once: the client may send equal
// entries in one batch, and each gets its relation.
Response createRelation(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  auto values = readWritableFields(r.json, relationFields());
  if (!values.isOk()) return badInput(values.status());
  // readWritableFields skips absent members without complaint so that a change can be partial.
  // Creation therefore has to demand both ends itself.
  for (const char* member : {"sourceNodeId", "targetNodeId"}) {
    if (!findField(values.value(), member)) {
      return badInput(Status::invalidArgument(std::string(member) + " is required"));
    }
  }
  return inTransaction(db, TransactionMode::kWrite, [&]() -> Response {
    ContentStore store(db, c.mindId);
    if (auto refused = checkEnds(store, values.value())) return std::move(*refused);
    // The id is the server's choice. An "id" in the body is not among relationFields(), so it is
    // ignored.
    std::string id = crypto::newUuid();
    Status s =
        store.insert(ContentTable::kRelations, id, values.value(), c.user.id, context.nowMs());
    if (!s.isOk()) return internalError("creating a relation", s);
    return answerRelation(store, id);
  });
}

Response getRelation(Request& r, MindCaller& c, db::Connection& db) {
  ContentStore store(db, c.mindId);
  return answerRelation(store, r.param("id"));
}

Response updateRelation(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  auto values = readWritableFields(r.json, relationFields());
  if (!values.isOk()) return badInput(values.status());
  return inTransaction(db, TransactionMode::kWrite, [&]() -> Response {
    ContentStore store(db, c.mindId);
    std::string_view id = r.param("id");
    // Looked up before the ends are checked, so an unknown relation gives 404 even when the body
    // also names a bad end.
    auto existing = store.relation(id);
    if (!existing.isOk()) return internalError("reading a relation", existing.status());
    if (!existing.value()) return relationNotFound();
    if (auto refused = checkEnds(store, values.value())) return std::move(*refused);
    auto changed =
        store.update(ContentTable::kRelations, id, values.value(), c.user.id, context.nowMs());
    if (!changed.isOk()) return internalError("changing a relation", changed.status());
    return answerRelation(store, id);
  });
}

Response deleteRelation(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kWrite, [&] {
    std::string_view id = r.param("id");
    auto removed = ContentStore(db, c.mindId).remove(ContentTable::kRelations, id);
    if (!removed.isOk()) return internalError("deleting a relation", removed.status());
    // remove reports whether there was a row to delete, which saves a separate lookup.
    if (!removed.value()) return relationNotFound();
    return answerDeleted(id);
  });
}

// The ids come as the body itself or as its `data`: both forms reach here
// from clients that send the same request.
Response deleteRelations(Request& r, MindCaller& c, db::Connection& db) {
  // For an object without `data` the pointer becomes null, and the test below refuses it like any
  // other body that is not a list.
  const json::Value* list = &r.json;
  if (r.json.IsObject()) list = json::member(r.json, "data");
  const Status refused = Status::invalidArgument("The body must be a list of relation ids");
  if (!list || !list->IsArray()) return badInput(refused);
  if (list->Size() > kMaxDeleteIds) {
    return badInput(Status::invalidArgument("At most " + std::to_string(kMaxDeleteIds) +
                                            " relations can be deleted at once"));
  }
  // The views borrow the strings held in r.json, so the body must stay unchanged until the loop
  // below is done. The whole list is checked before the first deletion: one entry that is not a
  // string refuses the request.
  std::vector<std::string_view> ids;
  for (const auto& id : list->GetArray()) {
    if (!id.IsString()) return badInput(refused);
    ids.emplace_back(id.GetString(), id.GetStringLength());
  }
  return inTransaction(db, TransactionMode::kWrite, [&]() -> Response {
    ContentStore store(db, c.mindId);
    json::Writer w;
    w.StartObject();
    w.Key("deletedRecords");
    w.StartArray();
    for (std::string_view id : ids) {
      auto removed = store.remove(ContentTable::kRelations, id);
      if (!removed.isOk()) return internalError("deleting relations", removed.status());
      // Unknown ids are passed over, not answered with 404. With only "a" stored, the list a, a, x
      // reports "a" once, because the second removal finds nothing. An empty list gives an empty
      // deletedRecords.
      if (!removed.value()) continue;
      w.StartObject();
      w.Key("id");
      w.String(id);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return envelope(200, {}, false, w.str());
  });
}

}  // namespace

void addRelationRoutes(Router& router, const AppContext& context) {
  const RouteOptions small{.bodyLimit = kRelationBodyLimit};
  const MindRouteOptions writeJson{.need = MindNeed::kWrite, .jsonBody = true};
  // Fits handlers that need the clock in context to the three-argument form the others already
  // have. The context is captured by reference, so it must outlive the router.
  auto withContext = [&context](auto handler) {
    return [&context, handler](Request& r, MindCaller& c, db::Connection& db) {
      return handler(context, r, c, db);
    };
  };

  router.add("POST", "/core/relation", protectMind(context, withContext(createRelation), writeJson),
             small);
  // This DELETE carries a body, hence jsonBody and the larger limit. The one further down takes
  // its id from the path.
  router.add("DELETE", "/core/relation", protectMind(context, deleteRelations, writeJson),
             RouteOptions{.bodyLimit = kDeleteManyBodyLimit});
  router.add("GET", "/core/relation/{id}",
             protectMind(context, getRelation, {.need = MindNeed::kRead}));
  router.add("PATCH", "/core/relation/{id}",
             protectMind(context, withContext(updateRelation), writeJson), small);
  router.add("DELETE", "/core/relation/{id}",
             protectMind(context, deleteRelation, {.need = MindNeed::kWrite}), small);
}

}  // namespace corvexa::server
