// The operations of search: the results page's search, the suggestion
// panels' autocomplete sessions, and the rule that turns a hit into the
// record the client holds.
#include "corvexa/engine/operations/search_operations.h"

#include <map>
#include <memory>

#include "corvexa/engine/i18n/relative_time.h"
#include "corvexa/engine/search/autocomplete.h"
#include "corvexa/engine/search/search_text.h"
#include "corvexa/engine/services/search.h"
#include "corvexa/model/time/timestamp.h"
#include "operation_support.h"

namespace corvexa::engine {
namespace {

using namespace operations::support;

// A node that is not a suggestion counts as applied whatever its other flags say; a suggestion
// needs `applied` set and `rejected` not set.
bool appliedNode(const json::Value& n) {
  if (!json::getBool(n, "suggestion")) return true;
  return json::getBool(n, "applied") && !json::getBool(n, "rejected");
}
// Areas have no such exemption: one without `applied` set is left out even if it was never a
// suggestion.
bool appliedArea(const json::Value& a) {
  return json::getBool(a, "applied") && !json::getBool(a, "rejected");
}

// `keep` is tested together with the id, so a record that fails it does not stop the search for a
// later one with the same id. The result points into the list and is valid only while that list is
// unchanged.
const json::Value* findById(const json::Value* list, const std::string& id,
                            bool (*keep)(const json::Value&)) {
  if (!list || !list->IsArray()) return nullptr;
  for (const auto& r : list->GetArray()) {
    if (idText(json::member(r, "id")) == id && keep(r)) return &r;
  }
  return nullptr;
}

// The record a hit of kind `type` and id `id` names, written as JSON; empty
// when there is none. Only applied records count: a pending or declined
// suggestion is never shown as a hit.
std::string itemData(OperationEnv& env, const std::string& type, const std::string& id) {
  if (type.empty() || id.empty()) return {};
  const json::Value* areas = storeField(env, "areas", "areas");
  // Every type other than "Area" is looked up among the nodes.
  if (type == "Area") {
    const json::Value* area = findById(areas, id, appliedArea);
    return area ? json::stringify(*area) : std::string();
  }
  const json::Value* node = findById(storeField(env, "nodes", "nodes"), id, appliedNode);
  if (!node) return {};
  // Works on a copy, because the record belongs to the store and must not gain an `areas` member
  // there.
  json::Document out = json::copyDocument(*node);
  json::Value list(rapidjson::kArrayType);
  const json::Value* mappings = json::member(*node, "areaMappings");
  if (areas && areas->IsArray() && mappings && mappings->IsArray()) {
    // The areas form the outer loop, so the list follows the store's order of areas, and the break
    // adds an area once even if two mappings name it. If the areas or the mappings are missing,
    // `areas` is an empty array.
    for (const auto& a : areas->GetArray()) {
      if (!appliedArea(a)) continue;
      std::string areaId = idText(json::member(a, "id"));
      for (const auto& m : mappings->GetArray()) {
        if (idText(json::member(m, "areaId")) == areaId) {
          list.PushBack(json::deepCopy(a, out.GetAllocator()), out.GetAllocator());
          break;
        }
      }
    }
  }
  // The old member has to be removed first, as AddMember would append a second one with the same
  // name.
  if (out.HasMember("areas")) out.RemoveMember("areas");
  out.AddMember("areas", list, out.GetAllocator());
  return json::stringify(out);
}

// Anything that is not a string reads as empty, which is what the fallbacks from record to hit
// test for. Ids go through idText instead.
std::string textOf(const json::Value& v, const char* name) {
  const json::Value* m = json::member(v, name);
  return m && m->IsString() ? std::string(m->GetString(), m->GetStringLength()) : std::string();
}

// A label has no page of its own here, so its id is dropped; types other than Area and Label lead
// to the library.
std::string targetOf(const std::string& entityType, const std::string& id) {
  if (entityType == "Area") return "explorer/" + id;
  if (entityType == "Label") return "explorer";
  return "library/" + id;
}

// The badge of a hit: colour and icon from the record, else the hit, else
// the accent colour and no icon; the picture is a node's own thumbnail, else
// the hit's.
void writeBadge(json::Writer& w, const json::Value& record, const json::Value& hit, bool isArea) {
  // The record comes first because it is what the client holds now; an empty or non-string member
  // falls back to the hit.
  auto pick = [&](const char* name) {
    std::string v = textOf(record, name);
    return v.empty() ? textOf(hit, name) : v;
  };
  std::string color = pick("color");
  w.Key("badge");
  w.StartObject();
  w.Key("color");
  w.String(color.empty() ? "accent" : color);
  w.Key("icon");
  w.String(pick("icon"));
  w.Key("thumbnail");
  w.String(isArea ? textOf(hit, "thumbnail") : pick("thumbnail"));
  w.EndObject();
}

// The name shown: the record's, else the hit's.
std::string shownName(const json::Value& record, const json::Value& hit) {
  std::string name = textOf(record, "name");
  return name.empty() ? textOf(hit, "name") : name;
}

void writeDistance(json::Writer& w, const char* key, const std::string& iso, int64_t now) {
  // The key is written even without a usable time, with null as its value, so the rows keep the
  // same shape.
  w.Key(key);
  auto ms = iso.empty() ? std::nullopt : parseIsoTimestamp(iso);
  if (ms) {
    w.String(formatDistance(*ms, now));
  } else {
    w.Null();
  }
}

// The search response with the results page's rows, pages and range.
std::string searchAnswer(OperationEnv& env, const json::Value& data, const std::string& text) {
  json::Writer w;
  w.StartObject();
  // The response's own members are copied first and unchanged, so the raw `results` and
  // `pagination` stay available beside the members added below.
  for (auto it = data.MemberBegin(); it != data.MemberEnd(); ++it) {
    w.Key(std::string_view(it->name.GetString(), it->name.GetStringLength()));
    w.value(it->value);
  }
  // Read once, so the distances of all rows are measured from the same moment.
  const int64_t now = env.api.scheduler.now();
  w.Key("rows");
  w.StartArray();
  if (const json::Value* results = json::member(data, "results"); results && results->IsArray()) {
    for (const auto& hit : results->GetArray()) {
      const std::string type = textOf(hit, "entityType");
      const std::string id = idText(json::member(hit, "entityId"));
      std::string recordJson = itemData(env, type, id);
      // A hit without an applied record in the store gets no row. The rows can thus be fewer than
      // the results, while the totals below remain those of the response.
      if (recordJson.empty()) continue;
      auto record = json::parse(recordJson);
      if (!record.isOk()) continue;
      const json::Value& r = record.value();
      const bool isArea = type == "Area";
      // Prefers the highlight without its tags, then matchedContent, then the description. A
      // highlight that is empty once its tags are gone goes straight to the description.
      std::string shown = textOf(hit, "highlight");
      shown = !shown.empty() ? stripTags(shown) : textOf(hit, "matchedContent");
      if (shown.empty()) shown = textOf(hit, "description");
      w.StartObject();
      w.Key("entityId");
      w.String(id);
      w.Key("entityType");
      w.String(type);
      w.Key("isArea");
      w.Bool(isArea);
      w.Key("name");
      w.String(shownName(r, hit));
      writeBadge(w, r, hit, isArea);
      w.Key("text");
      w.String(shown);
      w.Key("segments");
      w.StartArray();
      // The marks are computed afresh from the query on the final text, since the highlight's own
      // tags have been stripped.
      for (const auto& s : markTerms(shown, text)) {
        w.StartObject();
        w.Key("text");
        w.String(s.text);
        w.Key("marked");
        w.Bool(s.marked);
        w.EndObject();
      }
      w.EndArray();
      w.Key("createdAt");
      w.String(textOf(r, "createdAt"));
      w.Key("updatedAt");
      w.String(textOf(r, "updatedAt"));
      writeDistance(w, "createdDistance", textOf(r, "createdAt"), now);
      writeDistance(w, "updatedDistance", textOf(r, "updatedAt"), now);
      w.Key("target");
      w.String(targetOf(type, id));
      w.EndObject();
    }
  }
  w.EndArray();
  const json::Value* p = json::member(data, "pagination");
  // A missing or non-numeric value reads as 0, and a fraction is cut off.
  auto number = [&](const char* name) -> int64_t {
    const json::Value* v = p ? json::member(*p, name) : nullptr;
    return v && v->IsNumber() ? static_cast<int64_t>(v->GetDouble()) : 0;
  };
  const int64_t page = number("page"), pageSize = number("pageSize"), total = number("total"),
                totalPages = number("totalPages");
  w.Key("pages");
  w.StartArray();
  // With fewer than two pages the list stays empty, so there are no page numbers to draw.
  if (totalPages >= 2) {
    for (int64_t n : pageNumbers(page, totalPages)) w.Int64(n);
  }
  w.EndArray();
  w.Key("showing");
  w.StartObject();
  w.Key("start");
  // Counts from 1: page 2 of size 15 starts at 16. The end is capped by the total, so page 3 of 40
  // hits shows 31 to 40. With a total of 0 on page 1 the range is 1 to 0.
  w.Int64((page - 1) * pageSize + 1);
  w.Key("end");
  w.Int64(std::min(page * pageSize, total));
  w.Key("total");
  w.Int64(total);
  w.EndObject();
  w.EndObject();
  return w.str();
}

// Takes numbers from 1 up and cuts off the fraction: 2.7 gives 2, while 0.5, 0, negative numbers
// and non-numbers give the fallback.
int64_t intArg(const json::Value& args, const char* name, int64_t fallback) {
  const json::Value* v = json::member(args, name);
  if (!v || !v->IsNumber()) return fallback;
  double d = v->GetDouble();
  return d >= 1 ? static_cast<int64_t>(d) : fallback;
}

// The suggestions of an answer that name a stored record, each with what
// the panel draws.
json::Document shownSuggestions(OperationEnv& env, const json::Value& suggestions) {
  json::Writer w;
  w.StartArray();
  if (suggestions.IsArray()) {
    for (const auto& s : suggestions.GetArray()) {
      const std::string id = idText(json::member(s, "entityId"));
      const std::string type = textOf(s, "entityType");
      if (id.empty()) continue;
      // Suggestions follow the same rule as search hits: without an applied record in the store
      // they are left out.
      std::string recordJson = itemData(env, type, id);
      if (recordJson.empty()) continue;
      auto record = json::parse(recordJson);
      if (!record.isOk()) continue;
      w.StartObject();
      for (auto it = s.MemberBegin(); it != s.MemberEnd(); ++it) {
        std::string_view key(it->name.GetString(), it->name.GetStringLength());
        // These three are written below from the stored record. Copying them as well would put the
        // same key into the object twice.
        if (key == "record" || key == "badge" || key == "target") continue;
        w.Key(key);
        w.value(it->value);
      }
      w.Key("record");
      w.value(record.value());
      writeBadge(w, record.value(), s, type == "Area");
      w.Key("shownName");
      w.String(shownName(record.value(), s));
      w.Key("target");
      w.String(targetOf(type, id));
      w.EndObject();
    }
  }
  w.EndArray();
  // The writer yields text but the session is answered with a JSON value, so the text is read
  // back; if that failed, the panel would get an empty list.
  auto parsed = json::parse(w.str());
  return parsed.isOk() ? std::move(parsed.value()) : json::Document(rapidjson::kArrayType);
}

// The panels' sessions, by panel id.
struct Panels {
  // The unique_ptr keeps a session at a fixed address while others come and go. A session is made
  // on first use by sessionOf() and destroyed by closeAutocomplete.
  std::map<std::string, std::unique_ptr<AutocompleteSession>> sessions;
  std::map<std::string, int> busyIds;
};

// `current` is passed through as given: from the session's own callback for a typed text, and as
// true after a clear.
std::string panelState(const AutocompleteSession& s, bool current) {
  json::Writer w;
  w.StartObject();
  w.Key("current");
  w.Bool(current);
  w.Key("results");
  w.value(s.results());
  w.Key("loading");
  w.Bool(s.loading());
  w.EndObject();
  return w.str();
}

AutocompleteSession& sessionOf(OperationEnv& env, Panels& panels, const std::string& panel) {
  // operator[] creates an empty slot for an unknown panel, which is filled below; `slot` is a
  // reference into the map, so the assignment stores the session.
  auto& slot = panels.sessions[panel];
  if (slot) return *slot;
  OperationEnv* e = &env;
  // Plain pointers, as Panels owns the session that owns this callback. Both `env` and `panels`
  // must therefore outlive the requests.
  Panels* p = &panels;
  slot = std::make_unique<AutocompleteSession>(
      env.api.scheduler,
      [e, p, panel](const std::string& text, AutocompleteSession::Answer answer) {
        auto service = Search::create(e->api);
        if (!service.isOk()) return answer(nullptr);
        // One busy group per panel, so that typing in one panel does not show another as busy.
        const std::string group = "autocomplete:" + panel;
        int busyId = e->busy.begin(group, "autocomplete");
        service.value().autoCompletePg(text, [e, p, panel, busyId, answer](ApiResult r) {
          // The mark is taken down before the check for a closed panel; the other way round,
          // closing a panel during a request would leave it busy for good.
          e->busy.end(busyId);
          // Closing the panel destroys the session, so there is nobody left to answer.
          if (!p->sessions.count(panel)) return;
          const json::Value* data = dataObject(r);
          const json::Value* list = data ? json::member(*data, "suggestions") : nullptr;
          if (!list) return answer(nullptr);
          json::Document shown = shownSuggestions(*e, *list);
          // `shown` lives only until this callback returns, so the session has to take over what
          // it needs during the call.
          answer(&shown);
        });
      });
  return *slot;
}

}  // namespace

namespace operations {

void search(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  std::string text = args.IsString() ? std::string(args.GetString()) : textOf(args, "text");
  // An empty text is answered before a service or a busy mark exists, and without a message.
  if (text.empty()) return give("null");
  const int64_t page = intArg(args, "page", 1);
  const int64_t pageSize = intArg(args, "pageSize", 15);
  auto service = Search::create(env.api);
  if (!service.isOk()) {
    reportError(report, kSearchFailed);
    return give("null");
  }
  // From here on the answer must go through `done`. The service check above comes first, so its
  // early return can still use `give`.
  Give done = whileBusy(env, "search", "search", std::move(give));
  OperationEnv* e = &env;
  service.value().globalSearchPg(text, page, pageSize, [e, text, report, done](ApiResult r) {
    const json::Value* data = dataObject(r);
    // An answer without a data object counts as a failed search and is reported, even if the
    // request itself went through.
    if (!data) {
      reportFailure(report, kSearchFailed, r);
      return done("null");
    }
    done(searchAnswer(*e, *data, text));
  });
}

void getItemData(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  // Answers at once from the store without a request; null stands for an unknown id as well as for
  // a record that is not applied.
  std::string found = itemData(env, textOf(args, "type"), idOf(json::member(args, "id")));
  give(found.empty() ? "null" : found);
}

}  // namespace operations

void installSearch(Engine&, OperationEnv& env,
                   const std::function<void(const operations::NamedStoreOperation&)>& add) {
  // Shared by the three autocomplete operations below, so the sessions live as long as one of
  // those operations is registered.
  auto panels = std::make_shared<Panels>();
  add({"search", operations::search});
  add({"getItemData", operations::getItemData});
  add({"autocomplete",
       [panels](OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
         const std::string panel = textOf(args, "panel");
         AutocompleteSession& session = sessionOf(env, *panels, panel);
         AutocompleteSession* s = &session;
         // The answer may come after this operation has returned. The panel's state is read when
         // the callback runs, so it carries the results of that moment and not of the time of the
         // call.
         session.setText(textOf(args, "text"),
                         [s, give](bool applied) { give(panelState(*s, applied)); });
       }});
  add({"clearAutocomplete",
       [panels](OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
         // Clearing a panel that has no session yet creates one, so the answer has the same form
         // in both cases.
         AutocompleteSession& session = sessionOf(env, *panels, textOf(args, "panel"));
         session.clear();
         give(panelState(session, true));
       }});
  add({"closeAutocomplete",
       [panels](OperationEnv&, const json::Value& args, MessageCallback, Give give) {
         // Erasing an unknown panel does nothing, so closing twice is harmless.
         panels->sessions.erase(textOf(args, "panel"));
         give("null");
       }});
  (void)env;
}

}  // namespace corvexa::engine
