// The operations of areas: create, change, read, delete, the graph of areas
// (read from the server or built here), accepting and declining suggested
// areas, and their activity. They report nothing.
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/store/content_changes.h"
#include "corvexa/model/graphs/area_graph_builder.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// The busy group that the server operations here pass to whileBusy, so a running create, update or
// delete all show as "areas" being busy, told apart by kind.
constexpr const char* kGroup = "areas";

}  // namespace

// The busy mark is set before the arguments are checked, so every way out has to go through
// `done`, which clears it; calling nothing would leave "areas" busy. The reply's callback holds
// `env` by reference, so the environment must outlive the request, as in the other operations
// here.
void createArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  auto service = Area::create(env.api);
  if (!args.IsObject() || !service.isOk()) return done("null");
  json::ObjectBuilder body;
  body.copyMembers(args);
  const json::Value* color = json::member(args, "color");
  // A colour that is missing, null or "" is replaced by a random name; any other value is sent as
  // the caller gave it.
  if (!color || color->IsNull() || (color->IsString() && color->GetStringLength() == 0))
    body.string("color", randomColorName());
  service->create(body.take(), [&env, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) return done("null");
    dispatch(env, "areas/addArea", *data);
    markOnboardingDone(env, "CREATE_NEW_AREA");
    done(json::stringify(*data));
  });
}

// The store is changed from the server's reply and not from `changes`, so a failed request leaves
// the stored area as it was.
void updateArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "update", std::move(give));
  const std::string id = idArg(args, "id");
  const json::Value& changes = memberOrNull(args, "changes");
  auto service = Area::create(env.api);
  if (id.empty() || !changes.IsObject() || !service.isOk()) return done("null");
  // Worked out before the request because `changes` refers into the arguments, and the callback
  // keeps only this flag.
  const bool setsIcon = json::member(changes, "icon") != nullptr;
  json::Document body = json::ObjectBuilder().string("id", id).copyMembers(changes, {"id"}).take();
  service->update(id, body, [&env, done, setsIcon](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) return done("null");
    dispatch(env, "areas/updateArea", *data);
    const json::Value* iconRef = json::member(*data, "iconRef");
    // The icon library grows only when this change touched the icon: a mere rename whose reply
    // carries an `iconRef` adds nothing.
    if (setsIcon && iconRef && iconRef->IsObject())
      dispatch(env, "knowledgeBases/addKBIconLib", *iconRef);
    done(json::stringify(*data));
  });
}

void getArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "get", std::move(give));
  const std::string id = idArg(args, "id");
  auto service = Area::create(env.api);
  if (id.empty() || !service.isOk()) return done("null");
  service->get(id, [&env, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) return done("null");
    // The stored area takes the memberships as read.
    dispatch(env, "areas/updateArea", *data);
    done(json::stringify(*data));
  });
}

// The area leaves the store only after the server has confirmed the deletion. The callback keeps
// its own copy of `id` for that step.
void deleteArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "delete", std::move(give));
  const std::string id = idArg(args, "id");
  auto service = Area::create(env.api);
  if (id.empty() || !service.isOk()) return done("null");
  service->deleteArea(id, [&env, id, done](ApiResult r) {
    if (!succeeded(r)) return done("null");
    content::removeArea(env.store, id);
    done("true");
  });
}

void getAreaGraph(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "get-area-graph", std::move(give));
  auto service = Area::create(env.api);
  if (!service.isOk()) return done("null");
  service->getAreaGraph([&env, done](ApiResult r) {
    if (!r.ok()) return done("null");
    // An error inside an answered reply clears the stored graph, whereas a request that failed
    // outright, or data that is not an object, leaves the stored graph in place. None of the three
    // moves the last-update time.
    if (r.response->err()) {
      dispatchText(env, "areas/setAreaGraph", "null");
      return done("null");
    }
    const json::Value& data = r.response->data();
    if (!data.IsObject()) return done("null");
    dispatch(env, "areas/setAreaGraph", data);
    setLastUpdateNow(env);
    done(json::stringify(data));
  });
}

// Works without the server and finishes before it returns, so it sets no busy mark.
void generateAreaGraph(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  // Picks each input list: an array in the arguments wins, then the store's, then an empty one. An
  // empty array counts as given, so {"areas": []} builds from no areas even when the store holds
  // some. The result is a reference into the arguments or the store, and the fallback is static so
  // that its reference stays valid after the lambda returns.
  auto given = [&](const char* name, const char* slice, const char* field) -> const json::Value& {
    static const json::Value kEmpty(rapidjson::kArrayType);
    const json::Value* v = json::member(args, name);
    if (v && v->IsArray()) return *v;
    const json::Value* stored = storeField(env, slice, field);
    return stored && stored->IsArray() ? *stored : kEmpty;
  };
  const json::Value& areas = given("areas", "areas", "areas");
  const json::Value& nodes = given("nodes", "nodes", "nodes");
  const json::Value& icons = given("icons", "knowledgeBases", "knowledgeBaseIconLibs");
  const bool rerun = json::getBool(args, "rerun", true);

  // Written straight from the records (which the store changes below, so
  // the text is made first).
  SvgIconResolver resolver(icons);
  json::Writer w;
  corvexa::writeAreaGraph(
      w, corvexa::generateAreaGraph(areas, nodes),
      [&resolver](json::Writer& out, const json::Value& area) { resolver.writeIcon(out, area); });
  std::string text = w.str();
  // Our own text: read in place from a copy (no nesting check, no copies of
  // its strings; the slice keeps a copy of its own).
  std::string buffer = text;
  // In-place parsing overwrites the buffer and leaves the document's strings pointing into it. So
  // `buffer` must outlive `graph`, and `text` stays untouched for the caller.
  json::Document graph;
  graph.ParseInsitu<rapidjson::kParseFullPrecisionFlag>(buffer.data());
  if (!graph.HasParseError()) dispatch(env, "areas/setAreaGraph", graph);
  // With "rerun": false the new graph is still stored, but the last-update time stays put.
  if (rerun) setLastUpdateNow(env);
  give(std::move(text));
}

// The reply can carry the accepted area, suggested nodes or both. Each part is stored only if
// present, and an empty node list causes no dispatch, while the caller gets the whole reply data
// either way.
void applyArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "apply-area", std::move(give));
  const std::string id = idArg(args, "id");
  auto service = Area::create(env.api);
  if (id.empty() || !service.isOk()) return done("null");
  service->applySuggestion(id, false, [&env, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) return done("null");
    const json::Value* area = json::member(*data, "area");
    if (area && area->IsObject()) dispatch(env, "areas/updateArea", *area);
    const json::Value* suggested = json::member(*data, "suggestedNodes");
    if (suggested && suggested->IsArray() && !suggested->Empty())
      dispatch(env, "nodes/addNodes", *suggested);
    done(json::stringify(*data));
  });
}

void rejectArea(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "reject-area", std::move(give));
  const std::string id = idArg(args, "id");
  auto service = Area::create(env.api);
  if (id.empty() || !service.isOk()) return done("null");
  service->rejectSuggestion(id, [&env, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    if (!data) return done("null");
    // Here the reply's data is itself the area, unlike in applyArea, where it sits under "area".
    dispatch(env, "areas/updateArea", *data);
    done(json::stringify(*data));
  });
}

// Failure gives an empty list instead of null, so the caller can go through the result without a
// check; the stored activity is then left alone.
void getAreasActivity(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  Give done = whileBusy(env, kGroup, "get-activity", std::move(give));
  auto service = Area::create(env.api);
  if (!service.isOk()) return done("[]");
  service->getActivity([&env, done](ApiResult r) {
    if (!succeeded(r) || !r.response->data().IsArray()) return done("[]");
    const json::Value& data = r.response->data();
    dispatch(env, "areas/setAreasActivity", data);
    done(json::stringify(data));
  });
}

}  // namespace corvexa::engine::operations
