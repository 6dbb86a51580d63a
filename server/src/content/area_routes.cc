/*
 * Serves the HTTP endpoints for areas and their memberships. Each handler sits behind protectMind,
 * which calls it with the caller and a database connection; a body is turned into checked field
 * values before a transaction is opened. The work then runs in inTransaction, which commits only
 * on a 2xx answer, so a handler undoes its changes simply by returning an error. Records are
 * reached through a ContentStore bound to the caller's mind, and a changed record is read back in
 * the same transaction, so the answer shows what was stored.
 */
#include "corvexa/server/content/area_routes.h"

#include "area_overview.h"
#include "content_answers.h"
#include "corvexa/server/assistant/area_suggester.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/content/content_store.h"
#include "corvexa/server/minds/icon_library.h"
#include "corvexa/server/minds/mind_access.h"
#include "corvexa/server/search/search_query.h"

namespace corvexa::server {
namespace {

using content::answer;
using content::answerDeleted;
using content::answerList;
using content::areaNotFound;
using content::badInput;
using content::inTransaction;
using content::itemNotFound;
using db::TransactionMode;

// 65,536 bytes, given below to the POST, PATCH and DELETE routes.
constexpr uint64_t kAreaBodyLimit = 64 * 1024;

// The area as stored, or 404; with the drawing of the icon a change set.
Response answerArea(ContentStore& store, std::string_view id,
                    const std::optional<std::string>& iconSet = std::nullopt) {
  // The result has two layers: a failed read is an internal error, while a good read holding an
  // empty optional means there is no such area in this mind.
  auto area = store.area(id);
  if (!area.isOk()) return internalError("reading an area", area.status());
  if (!area.value()) return areaNotFound();
  // The drawing is put on the answer's copy only; nothing is written to the database here.
  if (iconSet) area.value()->iconRef = iconDrawing(*iconSet);
  return answer(*area.value(), writeArea);
}

Response listAreas(MindCaller& c, db::Connection& db) {
  // The areas and their memberships come from two queries, so they need the one snapshot of a read
  // transaction to agree with each other.
  return inTransaction(db, TransactionMode::kRead, [&] {
    auto areas = ContentStore(db, c.mindId).areas();
    if (!areas.isOk()) return internalError("reading areas", areas.status());
    return answerList(areas.value(), writeArea);
  });
}

Response getArea(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    ContentStore store(db, c.mindId);
    return answerArea(store, r.param("id"));
  });
}

// Areas the user makes are in use at once.
Response createArea(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  // The body is checked first, so a bad one is refused without a transaction being opened.
  auto values = readWritableFields(r.json, areaFields());
  if (!values.isOk()) return badInput(values.status());
  if (!findField(values.value(), "name"))
    return badInput(Status::invalidArgument("name is required"));
  // applied = 1 and rejected = 0 become two more columns of the insert, next to those the body
  // gave.
  for (auto& flag : ContentStore::flags(true, false)) values.value().push_back(std::move(flag));
  return inTransaction(db, TransactionMode::kWrite, [&] {
    ContentStore store(db, c.mindId);
    // The id is made here rather than by the database, so the new row can be read back by it
    // below.
    std::string id = crypto::newUuid();
    Status s = store.insert(ContentTable::kAreas, id, values.value(), c.user.id, context.nowMs());
    if (!s.isOk()) return internalError("creating an area", s);
    return answerArea(store, id);
  });
}

Response updateArea(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  auto values = readWritableFields(r.json, areaFields());
  if (!values.isOk()) return badInput(values.status());
  return inTransaction(db, TransactionMode::kWrite, [&] {
    ContentStore store(db, c.mindId);
    std::string_view id = r.param("id");
    auto changed =
        store.update(ContentTable::kAreas, id, values.value(), c.user.id, context.nowMs());
    if (!changed.isOk()) return internalError("changing an area", changed.status());
    // No row of this mind has the id. The 404 is not a success, so the transaction rolls back.
    if (!changed.value()) return areaNotFound();
    std::optional<std::string> iconSet;
    // Only an icon given as text gets a drawing. A body that leaves the icon out, or sets it to
    // null, answers the area without one.
    if (const FieldValue* icon = findField(values.value(), "icon");
        icon && icon->kind == FieldValue::Kind::kText) {
      iconSet = icon->text;
    }
    return answerArea(store, id, iconSet);
  });
}

Response deleteArea(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kWrite, [&] {
    std::string_view id = r.param("id");
    auto removed = ContentStore(db, c.mindId).remove(ContentTable::kAreas, id);
    if (!removed.isOk()) return internalError("deleting an area", removed.status());
    // Deleting the same area twice therefore answers 404 the second time, unlike the removal of a
    // membership.
    if (!removed.value()) return areaNotFound();
    return answerDeleted(id);
  });
}

// Accepting a suggested area answers it with the items suggested for it;
// declining answers the area alone.
Response settleArea(const AppContext& context, Request& r, MindCaller& c, db::Connection& db,
                    bool apply) {
  return inTransaction(db, TransactionMode::kWrite, [&] {
    ContentStore store(db, c.mindId);
    std::string_view id = r.param("id");
    // Accepting stores applied 1 and rejected 0, declining the reverse. The `suggestion` flag is
    // left alone, and the earlier state is not looked at, so an area once declined can still be
    // accepted.
    auto changed = store.update(ContentTable::kAreas, id, ContentStore::flags(apply, !apply),
                                c.user.id, context.nowMs());
    if (!changed.isOk()) return internalError("settling a suggested area", changed.status());
    if (!changed.value()) return areaNotFound();
    // Read before the suggester runs, so memberships it adds are not among the mappings of the
    // answered area; their items show up under "suggestedNodes".
    auto area = store.area(id);
    // The update has just found this row in the same transaction, so a missing area is an internal
    // error here and not a 404.
    if (!area.isOk() || !area.value()) return internalError("reading an area", area.status());
    // The decline arrives as a GET, whose answer a cache might otherwise keep and replay without
    // the change being made.
    if (!apply) return content::noStore(answer(*area.value(), writeArea));
    // Asked to, the local suggester adds pending memberships first.
    auto create = queryValue(r.query(), "createSuggestions");
    // Only the exact text "true" turns this on. A parameter that is absent or cannot be read
    // counts as no, and the area is still accepted.
    if (create.isOk() && create.value() && *create.value() == "true") {
      // An error here also undoes the acceptance, since both belong to one transaction.
      auto made = suggestItemsForArea(db, c.mindId, std::string(id), context.nowMs());
      if (!made.isOk()) return internalError("suggesting items", made.status());
    }
    // Read after the suggester, so the list holds its new suggestions together with those already
    // pending.
    auto suggested = store.suggestedNodesOf(id);
    if (!suggested.isOk()) return internalError("reading suggested items", suggested.status());
    json::Writer w;
    w.StartObject();
    w.Key("area");
    writeArea(w, *area.value());
    w.Key("suggestedNodes");
    w.StartArray();
    for (const auto& node : suggested.value()) writeNode(w, node);
    w.EndArray();
    w.EndObject();
    return envelope(200, {}, false, w.str());
  });
}

// ---- memberships ----

std::string_view trimmed(std::string_view v) {
  // These four characters are the white space JSON allows. Emptiness is tested first in both
  // loops, since front() and back() of an empty view are undefined. The result is a view into the
  // caller's text, which has to stay alive.
  while (!v.empty() &&
         (v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n')) {
    v.remove_prefix(1);
  }
  while (!v.empty() &&
         (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) {
    v.remove_suffix(1);
  }
  return v;
}

// Checks that both ends of a membership are records of the mind: 404 names
// the one that is not.
std::optional<Response> checkEnds(ContentStore& store, std::string_view areaId,
                                  std::string_view nodeId) {
  // The area is checked first, so when both ends are missing the answer names the area. An empty
  // optional means that both exist and the caller may go on.
  auto area = store.hasArea(areaId);
  if (!area.isOk()) return internalError("reading an area", area.status());
  if (!area.value()) return areaNotFound();
  auto node = store.hasNode(nodeId);
  if (!node.isOk()) return internalError("reading an item", node.status());
  if (!node.value()) return itemNotFound();
  return std::nullopt;
}

// One membership per area and item: the first upsert creates it (in force
// unless the body says otherwise), later ones change it. A request without
// a body (or with null) applies it.
Response upsertMembership(const AppContext& context, Request& r, MindCaller& c,
                          db::Connection& db) {
  std::vector<FieldValue> values;
  std::string_view text = trimmed(r.body);
  // The test is on the trimmed text, so a body of blanks or " null " counts as no body and gives
  // applied 1, rejected 0.
  if (text.empty() || text == "null") {
    values = ContentStore::flags(true, false);
  } else {
    auto body = json::parse(text);
    if (!body.isOk()) return badInput(Status::invalidArgument("Malformed JSON"));
    auto read = readWritableFields(body.value(), membershipFields());
    if (!read.isOk()) return badInput(read.status());
    values = std::move(read).value();
  }
  std::string_view areaId = r.param("areaId");
  std::string_view nodeId = r.param("nodeId");
  return inTransaction(db, TransactionMode::kWrite, [&]() -> Response {
    ContentStore store(db, c.mindId);
    if (auto refused = checkEnds(store, areaId, nodeId)) return std::move(*refused);
    // This lookup and the write that depends on it have to share a transaction; otherwise two
    // requests for the same pair could both find nothing and both insert a row.
    auto existing = store.membership(areaId, nodeId);
    if (!existing.isOk()) return internalError("reading a membership", existing.status());
    if (existing.value()) {
      // Only the fields in the body change; the defaults for a new row are not applied again. The
      // user id is empty because memberships record no author, and update() does not bind it for
      // them.
      auto changed = store.update(ContentTable::kMemberships, existing.value()->id, values, "",
                                  context.nowMs());
      if (!changed.isOk()) return internalError("changing a membership", changed.status());
    } else {
      // The new row: its ends, in force by default, then what the body says.
      std::vector<FieldValue> row = ContentStore::membershipKey(areaId, nodeId);
      // A body with applied false gives a row of area_id, node_id, applied 0, rejected 0: the
      // body's value replaces the default and the other default stays.
      std::vector<FieldValue> state = ContentStore::flags(true, false);
      for (auto& v : values) {
        bool replaced = false;
        for (auto& s : state) {
          // Compared by column, so that a column stands only once in the insert. A field without a
          // default is added at the end instead.
          if (s.field->column == v.field->column) {
            s = v;
            replaced = true;
          }
        }
        if (!replaced) state.push_back(v);
      }
      for (auto& s : state) row.push_back(std::move(s));
      Status s =
          store.insert(ContentTable::kMemberships, crypto::newUuid(), row, "", context.nowMs());
      if (!s.isOk()) return internalError("creating a membership", s);
    }
    // Read again by its pair, which serves a created row and a changed one alike.
    auto stored = store.membership(areaId, nodeId);
    if (!stored.isOk() || !stored.value())
      return internalError("reading a membership", stored.status());
    return answer(*stored.value(), writeAreaMapping);
  });
}

// Removing a membership that is not there is not an error: the answer names
// the pair, as the removed membership would.
Response deleteMembership(Request& r, MindCaller& c, db::Connection& db) {
  std::string_view areaId = r.param("areaId");
  std::string_view nodeId = r.param("nodeId");
  return inTransaction(db, TransactionMode::kWrite, [&]() -> Response {
    ContentStore store(db, c.mindId);
    if (auto refused = checkEnds(store, areaId, nodeId)) return std::move(*refused);
    auto existing = store.membership(areaId, nodeId);
    if (!existing.isOk()) return internalError("reading a membership", existing.status());
    if (existing.value()) {
      // `existing` is a copy read before the removal, so its flags and fields can still be used
      // once the row is gone.
      auto removed = store.remove(ContentTable::kMemberships, existing.value()->id);
      if (!removed.isOk()) return internalError("removing a membership", removed.status());
      // A suggestion removed before it was taken is never suggested again.
      if (existing.value()->suggestion && !existing.value()->applied) {
        Status s = rememberDeclinedSuggestion(db, c.mindId, areaId, nodeId);
        if (!s.isOk()) return internalError("removing a membership", s);
      }
      return answer(*existing.value(), writeAreaMapping);
    }
    // With no row there is no record to write, so the answer holds just the two ids from the path.
    json::Writer w;
    w.StartObject();
    w.Key("areaId");
    w.String(areaId);
    w.Key("nodeId");
    w.String(nodeId);
    w.EndObject();
    return envelope(200, {}, false, w.str());
  });
}

Response areaGraph(MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    json::Writer w;
    Status s = content::writeMindAreaGraph(db, c.mindId, w);
    if (!s.isOk()) return internalError("building the area graph", s);
    return envelope(200, {}, false, w.str());
  });
}

Response areaActivity(MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    json::Writer w;
    // The list is written row by row, so after an error the writer may hold a part of it. Its text
    // is used only once the status is known to be good.
    Status s = content::writeAreasActivity(db, c.mindId, w);
    if (!s.isOk()) return internalError("reading area activity", s);
    return envelope(200, {}, false, w.str());
  });
}

}  // namespace

void addAreaRoutes(Router& router, const AppContext& context) {
  const RouteOptions small{.bodyLimit = kAreaBodyLimit};
  const MindRouteOptions read{.need = MindNeed::kRead};
  const MindRouteOptions write{.need = MindNeed::kWrite};
  // createArea and updateArea read the parsed r.json, so their routes ask for a JSON body. The
  // membership upsert works on r.body and takes `write` instead.
  const MindRouteOptions writeJson{.need = MindNeed::kWrite, .jsonBody = true};
  // Binds the context as first argument, which leaves the three-argument form that protectMind is
  // given. The handlers keep a reference to `context`, not a copy, so it has to outlive the
  // routes.
  auto withContext = [&context](auto handler) {
    return [&context, handler](Request& r, MindCaller& c, db::Connection& db) {
      return handler(context, r, c, db);
    };
  };

  router.add(
      "GET", "/core/areas",
      protectMind(
          context, [](Request&, MindCaller& c, db::Connection& db) { return listAreas(c, db); },
          read));
  router.add("POST", "/core/areas", protectMind(context, withContext(createArea), writeJson),
             small);
  // Fixed segments win over {id} in the router, so these never reach the
  // single-area routes.
  router.add(
      "GET", "/core/areas/graph",
      protectMind(
          context, [](Request&, MindCaller& c, db::Connection& db) { return areaGraph(c, db); },
          read));
  router.add(
      "GET", "/core/areas/activity",
      protectMind(
          context, [](Request&, MindCaller& c, db::Connection& db) { return areaActivity(c, db); },
          read));
  router.add("GET", "/core/areas/{id}", protectMind(context, getArea, read));
  router.add("PATCH", "/core/areas/{id}", protectMind(context, withContext(updateArea), writeJson),
             small);
  router.add("DELETE", "/core/areas/{id}", protectMind(context, deleteArea, write), small);
  // The apply body ({}) carries nothing. With createSuggestions=true the local
  // suggester adds pending memberships first (area_suggester.h); the
  // suggestions stored are answered either way.
  router.add("PATCH", "/core/areas/{id}/apply",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return settleArea(context, r, c, db, true);
                 },
                 write),
             small);
  // Although a GET, this stores the decline, so it asks for write access like the other changes.
  router.add("GET", "/core/areas/{id}/reject",
             protectMind(
                 context,
                 [&context](Request& r, MindCaller& c, db::Connection& db) {
                   return settleArea(context, r, c, db, false);
                 },
                 write));
  // The body is optional, so it is read here rather than by the gate.
  router.add("POST", "/core/areas/{areaId}/nodes/{nodeId}",
             protectMind(context, withContext(upsertMembership), write), small);
  router.add("DELETE", "/core/areas/{areaId}/nodes/{nodeId}",
             protectMind(context, deleteMembership, write), small);
}

}  // namespace corvexa::server
