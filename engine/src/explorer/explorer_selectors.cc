// The lists of the explorer's sidebars and dialogs, derived from the content
// slices. Lists the content selectors already give (an area's items, the
// uncategorised items, the insight lists) are taken from them through the
// registry, so both agree and share their memo.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvexa/engine/explorer/explorer.h"
#include "corvexa/engine/i18n/relative_time.h"
#include "corvexa/engine/platform/text_collation.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/records/area.h"
#include "corvexa/model/text/utf8.h"
#include "corvexa/model/time/timestamp.h"
#include "corvexa/model/vocab/icon_type.h"

namespace corvexa::engine {
namespace {

// Related areas shown as cards before the "more" card.
constexpr size_t kRelatedAreasShown = 3;

// Shared fallbacks with static lifetime, so the readers below can hand out a reference even when
// nothing is stored.
const json::Value kEmptyList(rapidjson::kArrayType);
const json::Value kNull;

// A missing slice, a slice that is not a JsonSlice and a missing name all end in the fallback. The
// result is a reference, so a caller's own fallback has to outlive it; a temporary would dangle.
const json::Value& field(const Store& store, std::string_view slice, std::string_view name,
                         const json::Value& fallback = kNull) {
  const auto* s = dynamic_cast<const JsonSlice*>(store.slice(slice));
  const json::Value* v = s ? s->get(name) : nullptr;
  return v ? *v : fallback;
}

// The result is an array whatever is stored, which is why callers go straight to GetArray()
// without a check of their own.
const json::Value& list(const Store& store, std::string_view slice, std::string_view name) {
  const json::Value& v = field(store, slice, name, kEmptyList);
  return v.IsArray() ? v : kEmptyList;
}

// The view points into the record and lasts only as long as it does. A missing member and one that
// is not a string both read as empty, so callers cannot tell them from a stored "".
std::string_view text(const json::Value& record, std::string_view name) {
  const json::Value* v = json::member(record, name);
  return v && v->IsString() ? std::string_view(v->GetString(), v->GetStringLength())
                            : std::string_view();
}

bool flag(const json::Value& record, std::string_view name) { return json::getBool(record, name); }
// A suggestion still waiting for an answer: either flag, applied or rejected, ends the wait.
bool isPending(const json::Value& m) {
  return flag(m, "suggestion") && !flag(m, "applied") && !flag(m, "rejected");
}
// Only `applied` is looked at, so a membership that was never a suggestion also needs that flag to
// count.
bool inForce(const json::Value& m) { return flag(m, "applied"); }

std::string idOf(const json::Value& record) { return idText(json::member(record, "id")); }

// The arguments may be a bare string in place of an object; it is then the answer whatever name is
// asked. Both "a1" and {"areaId": "a1"} give a1 for `areaId`.
std::string textArg(const json::Value& args, std::string_view name = {}) {
  if (args.IsString()) return std::string(args.GetString(), args.GetStringLength());
  if (name.empty()) return {};
  const json::Value* v = json::member(args, name);
  return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

// A null pointer or a value that is not an array gives the empty set, which the callers read as
// "no restriction". Ids without text are dropped and repeated ones collapse.
std::unordered_set<std::string> idSet(const json::Value* v) {
  std::unordered_set<std::string> out;
  if (!v || !v->IsArray()) return out;
  for (const auto& id : v->GetArray()) {
    std::string s = idText(&id);
    if (!s.empty()) out.insert(std::move(s));
  }
  return out;
}

// What a name search looks for: the typed text without surrounding white
// space, in lower case.
std::string searchNeedle(const json::Value& args) {
  // Decoded first so that trimming works on whole characters rather than bytes. "  Road Map "
  // becomes "road map", and text of white space alone becomes the empty needle, which matches
  // everything.
  return lowerCase(utf8::encode(utf8::trim(utf8::decode(textArg(args, "search")))));
}

// Both sides must be in lower case already; nothing is folded here. An empty needle matches every
// text.
bool contains(std::string_view haystackLower, const std::string& needleLower) {
  return needleLower.empty() || haystackLower.find(needleLower) != std::string_view::npos;
}

// The ids of a list selector's value.
std::vector<std::string> idsOf(SelectorRegistry& registry, std::string_view selector,
                               const std::string& argsText) {
  // Runs another selector and reads the ids back from its JSON text. `argsText` has to be valid
  // JSON, so an id goes through quoted() first; the empty text stands for no arguments and leaves
  // `args` null.
  std::vector<std::string> out;
  json::Document args;
  if (!argsText.empty()) args.Parse(argsText.c_str());
  auto parsed = json::parse(registry.select(selector, args, argsText));
  // A result that does not parse or is not a list counts as no ids, so the calling selector still
  // gives a well-formed value.
  if (!parsed.isOk() || !parsed.value().IsArray()) return out;
  for (const auto& v : parsed.value().GetArray()) out.push_back(idText(&v));
  return out;
}

// Gives the id as a JSON string literal, quotes and escapes included: a"b turns into "a\"b". Plain
// concatenation would break on such ids.
std::string quoted(std::string_view id) {
  json::Writer w;
  w.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
  return w.str();
}

// The memberships of areas and applied nodes merged by area and node, as
// getAreaMappings merges them (a node's own membership wins), reached by
// node and by area. The keys view the ids inside the stored records, which
// stay while the memo that holds this does (it is rebuilt on any change of
// the areas or nodes).
using IdPair = std::pair<std::string_view, std::string_view>;
// The standard library has no hash for a pair. The second hash is mixed with shifts of the first,
// so that swapping the two ids does not simply give the same value, as a plain xor would.
struct IdPairHash {
  size_t operator()(const IdPair& p) const {
    const size_t a = std::hash<std::string_view>()(p.first);
    return a ^
           (std::hash<std::string_view>()(p.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
// Three ways into the same records. `byKey` holds one entry for each pair of area and node, and
// the other two maps are built from it, so they hold no pair twice. The pointers are borrowed from
// the store.
struct Memberships {
  std::unordered_map<IdPair, const json::Value*, IdPairHash> byKey;
  std::unordered_map<std::string_view, std::vector<const json::Value*>> byNode;
  std::unordered_map<std::string_view, std::vector<const json::Value*>> byArea;
};

Memberships mergeMemberships(const Store& store) {
  Memberships out;
  // The last write for a pair wins, so the areas have to be put before the nodes. Overwriting
  // changes only the value: the key keeps its views into the record that was put first, which is
  // also a stored one.
  auto put = [&](const json::Value& m) {
    if (!m.IsObject()) return;
    out.byKey[IdPair(text(m, "areaId"), text(m, "nodeId"))] = &m;
  };
  // Counted beforehand so that the table is sized once. The extra quarter leaves room for
  // memberships found only on nodes: 100 in the areas reserve 125.
  size_t count = 0;
  for (const auto& a : list(store, "areas", "areas").GetArray()) {
    const json::Value* ms = json::member(a, "nodeMappings");
    if (ms && ms->IsArray()) count += ms->Size();
  }
  out.byKey.reserve(count + count / 4);
  for (const auto& a : list(store, "areas", "areas").GetArray()) {
    const json::Value* ms = json::member(a, "nodeMappings");
    if (!ms || !ms->IsArray()) continue;
    for (const auto& m : ms->GetArray()) put(m);
  }
  for (const auto& n : list(store, "nodes", "nodes").GetArray()) {
    if (!n.IsObject()) continue;
    const bool suggestion = flag(n, "suggestion");
    // A suggested node brings its own memberships only once applied and not rejected. Those that
    // an area lists for the same node were put above and stay.
    if (suggestion && !(flag(n, "applied") && !flag(n, "rejected"))) continue;
    const json::Value* ms = json::member(n, "areaMappings");
    if (!ms || !ms->IsArray()) continue;
    for (const auto& m : ms->GetArray()) put(m);
  }
  // Done after the merge; filling these maps inside put() would also list the memberships that
  // were overwritten. The lists follow the hash table's order, which is unspecified, so use them
  // to count or test, not to order output.
  for (const auto& [key, m] : out.byKey) {
    out.byNode[key.second].push_back(m);
    out.byArea[key.first].push_back(m);
  }
  return out;
}

// Kept while the areas and nodes stay the same.
class MembershipMemo {
 public:
  // The reference, and the pointers and views in it, hold until a call that finds a changed
  // version. Take it afresh in each selector run rather than keeping it.
  const Memberships& get(const Store& store) {
    const uint64_t a = store.version("areas"), n = store.version("nodes");
    // The null test is needed besides the versions: the remembered ones start at 0, and a store
    // that also reports 0 would otherwise lead to dereferencing an empty pointer.
    if (!value_ || a != areas_ || n != nodes_) {
      value_ = std::make_unique<Memberships>(mergeMemberships(store));
      areas_ = a;
      nodes_ = n;
    }
    return *value_;
  }

 private:
  uint64_t areas_ = 0, nodes_ = 0;
  std::unique_ptr<Memberships> value_;
};

void writeIds(json::Writer& w, const std::vector<std::string>& ids) {
  w.StartArray();
  for (const auto& id : ids) w.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
  w.EndArray();
}

// The first step with this key decides, and later ones with the same key are not looked at.
bool stepPending(const Store& store, std::string_view key) {
  for (const auto& s : list(store, "user", "onboardingSteps").GetArray()) {
    if (text(s, "key") == key) return !flag(s, "isCompleted");
  }
  return false;  // a popup whose step is not there is not shown
}

}  // namespace

// Each field is checked on its own, so one call reports the errors of name, description and items
// together. Fields left unset in the result are the valid ones.
AreaFormErrors validateAreaForm(std::string_view name, std::string_view description, bool connected,
                                size_t itemCount) {
  AreaFormErrors e;
  // Trimming serves the emptiness test only. The length below is measured on the name as typed, so
  // surrounding spaces count towards the limit.
  const std::u32string trimmed(utf8::trim(utf8::decode(name)));
  if (trimmed.empty()) {
    e.name = "Name is required";
  } else if (utf8::length(name) > kAreaNameMaxLength) {
    e.name = "Name must be at most " + std::to_string(kAreaNameMaxLength) + " characters";
  }
  if (utf8::length(description) > kAreaDescriptionMaxLength) {
    e.description =
        "Description must be at most " + std::to_string(kAreaDescriptionMaxLength) + " characters";
  }
  // No items is an error only when the form asks for a connection; an unconnected area may be
  // empty.
  if (connected && itemCount == 0) e.items = "Connect at least one item";
  return e;
}

void addExplorerSelectors(SelectorRegistry& registry, std::function<int64_t()> now) {
  // One memo for the three selectors that need memberships, so a change of areas or nodes costs
  // one merge rather than three. The lambdas hold it by shared pointer and keep it alive after
  // this function returns.
  auto memo = std::make_shared<MembershipMemo>();
  // Captured as a plain pointer by selectors that call other selectors, so the registry must stay
  // at this address for as long as they can run.
  SelectorRegistry* reg = &registry;

  registry.add(
      "getAreaInsights", {"areas", "nodes"}, [reg, memo, now](const Store& s, const json::Value&) {
        const Memberships& ms = memo->get(s);
        const json::Value& areas = list(s, "areas", "areas");
        // Read once, so that every row's elapsed time is measured from the same moment.
        const int64_t nowMs = now();
        // Counts either the pending memberships of an area or those in force. An area without
        // memberships has no entry in the index and counts 0.
        auto count = [&](const std::string& areaId, bool pending) {
          size_t n = 0;
          if (auto it = ms.byArea.find(areaId); it != ms.byArea.end()) {
            for (const json::Value* m : it->second) n += pending ? isPending(*m) : inForce(*m);
          }
          return n;
        };
        std::unordered_map<std::string, const json::Value*> areaById;
        for (const auto& a : areas.GetArray()) areaById.emplace(idOf(a), &a);
        // Areas with a pending suggested membership, in area order (the rule
        // of getAreasWithAIHints, over the index already built here).
        std::vector<std::string> hinted;
        // Walks the areas and not the index, because the index has no order of its own.
        for (const auto& a : areas.GetArray()) {
          std::string id = idOf(a);
          auto it = ms.byArea.find(id);
          if (it == ms.byArea.end()) continue;
          if (std::any_of(it->second.begin(), it->second.end(),
                          [](const json::Value* m) { return isPending(*m); })) {
            hinted.push_back(std::move(id));
          }
        }
        // Writes one list of rows. A null `selector` takes the hinted areas gathered above;
        // `pending` chooses which memberships the row's count covers.
        auto section = [&](json::Writer& w, const char* key, const char* selector, bool pending) {
          w.Key(key);
          w.StartArray();
          // The conditional yields a temporary vector, a copy in the case of `hinted`, and the
          // range-for keeps it alive for the whole loop.
          for (const std::string& id : selector ? idsOf(*reg, selector, "") : hinted) {
            auto found = areaById.find(id);
            // An id without a stored area is skipped, since there is no name or colour to write
            // for it.
            if (found == areaById.end()) continue;
            const json::Value* a = found->second;
            std::string_view at = text(*a, "lastActivity");
            if (at.empty()) at = text(*a, "updatedAt");
            // From here to the end of the loop body `ms` is a time and hides the memberships of
            // the same name; count() captured the outer one and still uses that.
            auto ms = parseIsoTimestamp(at);
            w.StartObject();
            w.Key("id");
            w.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
            w.Key("name");
            const std::string_view name = text(*a, "name");
            w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
            w.Key("color");
            const std::string_view color = text(*a, "color");
            if (color.empty()) {
              w.Null();
            } else {
              w.String(color.data(), static_cast<rapidjson::SizeType>(color.size()));
            }
            w.Key("count");
            w.Uint64(count(id, pending));
            w.Key("elapsed");
            // A time that cannot be read leaves the words empty; the row itself stays.
            std::string words = ms ? formatDistance(*ms, nowMs) : std::string();
            w.String(words.data(), static_cast<rapidjson::SizeType>(words.size()));
            w.EndObject();
          }
          w.EndArray();
        };
        json::Writer w;
        w.StartObject();
        // Hints count the memberships waiting for an answer, the other two sections those in
        // force.
        section(w, "aiHints", nullptr, true);
        section(w, "lastUpdated", "getLastUpdatedAreas", false);
        section(w, "abandoned", "getAbandonedAreas", false);
        w.EndObject();
        return w.str();
      });

  registry.add(
      "getAreaContents", {"areas", "nodes", "filters"},
      [reg, memo](const Store& s, const json::Value& args) {
        const std::string areaId = textArg(args, "areaId");
        const std::unordered_set<std::string> related = idSet(json::member(args, "related"));
        // Lower-cased but not trimmed, unlike searchNeedle(): a typed space is part of what is
        // looked for.
        const std::string needle = lowerCase(textArg(args, "search"));
        const json::Value& exclusiveFlag = field(s, "filters", "showOnlyExclusiveAreaItems");
        const bool exclusive = exclusiveFlag.IsBool() && exclusiveFlag.GetBool();
        const Memberships& ms = memo->get(s);
        auto nodeMemberships =
            [&](const std::string& nodeId) -> const std::vector<const json::Value*>& {
          // Returned by reference for nodes without memberships, so it has to be static.
          static const std::vector<const json::Value*> kNone;
          auto it = ms.byNode.find(nodeId);
          return it == ms.byNode.end() ? kNone : it->second;
        };
        // One and the same membership must both lie in a related area and pass `keep`; two
        // memberships that each meet half of this do not count.
        auto anyIn = [&](const std::string& nodeId, auto keep) {
          for (const json::Value* m : nodeMemberships(nodeId)) {
            if (related.count(std::string(text(*m, "areaId"))) && keep(*m)) return true;
          }
          return false;
        };
        const std::string arg = quoted(areaId);
        std::vector<std::string> items = idsOf(*reg, "getNodesByArea", arg);
        std::vector<std::string> suggested = idsOf(*reg, "getSuggestedNodesByArea", arg);
        // With related areas chosen, an item stays if it is in force in at least one of them, not
        // necessarily in all. In exclusive mode the items stay as getNodesByArea gave them.
        if (!related.empty() && !exclusive) {
          items.erase(std::remove_if(items.begin(), items.end(),
                                     [&](const std::string& id) { return !anyIn(id, inForce); }),
                      items.end());
        }
        auto keepSuggested = [&](const std::string& id) {
          // Exclusive mode drops a suggestion whose node is in force anywhere, then accepts any
          // membership in a related area, even a rejected one. With B related, a node pending in A
          // and rejected in B is kept here but dropped by the test below.
          if (exclusive) {
            for (const json::Value* m : nodeMemberships(id)) {
              if (inForce(*m)) return false;
            }
            return related.empty() || anyIn(id, [](const json::Value&) { return true; });
          }
          return related.empty() ||
                 anyIn(id, [](const json::Value& m) { return !flag(m, "rejected"); });
        };
        suggested.erase(std::remove_if(suggested.begin(), suggested.end(),
                                       [&](const std::string& id) { return !keepSuggested(id); }),
                        suggested.end());
        // Taken before the search narrows the items, so that a search without hits is not reported
        // as an empty area.
        const bool empty = items.empty() && suggested.empty();
        // The search narrows `items` only; `suggested` is written in full whatever was typed.
        if (!needle.empty()) {
          const json::Value& nodes = list(s, "nodes", "nodes");
          std::unordered_map<std::string, std::string> names;
          for (const auto& n : nodes.GetArray()) names.emplace(idOf(n), lowerCase(text(n, "name")));
          // Looking up an id without a stored node inserts an empty name, which a non-empty needle
          // cannot match, so that id is dropped.
          items.erase(
              std::remove_if(items.begin(), items.end(),
                             [&](const std::string& id) { return !contains(names[id], needle); }),
              items.end());
        }
        std::vector<std::string> hinted;
        for (const auto& id : items) {
          // A pending membership in whatever area marks the item; the break keeps its id from
          // being listed twice.
          for (const json::Value* m : nodeMemberships(id)) {
            if (isPending(*m)) {
              hinted.push_back(id);
              break;
            }
          }
        }
        json::Writer w;
        w.StartObject();
        w.Key("items");
        writeIds(w, items);
        w.Key("suggested");
        writeIds(w, suggested);
        w.Key("hinted");
        writeIds(w, hinted);
        w.Key("empty");
        w.Bool(empty);
        w.Key("common");
        // Tells that the items were narrowed to those shared with the related areas, the same
        // condition as the first filter above.
        w.Bool(!exclusive && !related.empty());
        w.EndObject();
        return w.str();
      });

  registry.add("getPickerNodes", {"nodes"}, [](const Store& s, const json::Value& args) {
    const std::string needle = searchNeedle(args);
    const std::unordered_set<std::string> pinned = idSet(json::member(args, "pinned"));
    std::vector<std::string> first, last;
    for (const auto& n : list(s, "nodes", "nodes").GetArray()) {
      if (!n.IsObject()) continue;
      // Suggested nodes can be picked only once applied and not rejected.
      if (flag(n, "suggestion") && !(flag(n, "applied") && !flag(n, "rejected"))) continue;
      if (!contains(lowerCase(text(n, "name")), needle)) continue;
      std::string id = idOf(n);
      (pinned.count(id) ? last : first).push_back(std::move(id));
    }
    // Pinned ids go to the end, and both groups keep the stored order: nodes n1, n2, n3 with n1
    // pinned give n2, n3, n1.
    first.insert(first.end(), last.begin(), last.end());
    json::Writer w;
    writeIds(w, first);
    return w.str();
  });

  // Records by id, in the order asked, those not stored left out: the lists
  // above give ids, and the screen reads just the records it shows rather
  // than a whole slice.
  auto byIds = [](const char* slice, const char* name) {
    // The lambda copies the two pointers, not the text, so byIds must be called with string
    // literals or other text that lives as long as the selector.
    return [slice, name](const Store& s, const json::Value& args) {
      std::unordered_map<std::string_view, const json::Value*> index;
      // The index costs a pass over the whole slice, so it is built only when some id is asked
      // for. Its keys view the stored ids, which do not change during the call.
      if (args.IsArray() && !args.Empty()) {
        for (const auto& r : list(s, slice, name).GetArray()) {
          const json::Value* id = json::member(r, "id");
          if (id && id->IsString())
            index.emplace(std::string_view(id->GetString(), id->GetStringLength()), &r);
        }
      }
      json::Writer w;
      w.StartArray();
      if (args.IsArray()) {
        for (const auto& id : args.GetArray()) {
          // Only string ids take part, on this side as in the index. An id asked twice is written
          // twice.
          if (!id.IsString()) continue;
          auto it = index.find(std::string_view(id.GetString(), id.GetStringLength()));
          if (it != index.end()) w.value(*it->second);
        }
      }
      w.EndArray();
      return w.str();
    };
  };
  registry.add("getNodesByIds", {"nodes"}, byIds("nodes", "nodes"));
  registry.add("getAreasByIds", {"areas"}, byIds("areas", "areas"));

  // The related areas as the area sidebar shows them: the first three as
  // cards (all of them once `all` is asked), the rest summed up in one card
  // with their number and their common items.
  registry.add("getRelatedAreaCards", {"areas", "nodes", "knowledgeBases", "filters"},
               [reg](const Store& s, const json::Value& args) {
                 const std::string areaId = textArg(args, "areaId");
                 const bool all = json::getBool(args, "all");
                 // The argument text holds the area id alone, so it is the same whether or not
                 // `all` is set.
                 auto related = json::parse(reg->select("getRelatedAreas", args, quoted(areaId)));
                 json::Writer w;
                 w.StartObject();
                 w.Key("shown");
                 w.StartArray();
                 size_t restAreas = 0, restCommon = 0, index = 0;
                 if (related.isOk() && related.value().IsArray()) {
                   for (const auto& a : related.value().GetArray()) {
                     const json::Value* ms = json::member(a, "nodeMappings");
                     // The number of memberships on the record as getRelatedAreas returned it; one
                     // without a list counts 0.
                     const size_t common = ms && ms->IsArray() ? ms->Size() : 0;
                     // With `all` set the counter is never reached and every area becomes a card.
                     // Otherwise five related areas give three cards, and the other two fall into
                     // the summary.
                     if (all || index++ < kRelatedAreasShown) {
                       w.StartObject();
                       w.Key("id");
                       w.String(idOf(a));
                       w.Key("name");
                       const std::string_view name = text(a, "name");
                       w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
                       w.Key("color");
                       const std::string_view color = text(a, "color");
                       if (color.empty()) {
                         w.Null();
                       } else {
                         w.String(color.data(), static_cast<rapidjson::SizeType>(color.size()));
                       }
                       w.Key("common");
                       w.Uint64(common);
                       w.EndObject();
                     } else {
                       ++restAreas;
                       // A plain sum over areas, so an item shared with two of them counts twice:
                       // areas with 4 and 2 common items give 6.
                       restCommon += common;
                     }
                   }
                 }
                 w.EndArray();
                 w.Key("more");
                 if (restAreas == 0) {
                   w.Null();
                 } else {
                   w.StartObject();
                   w.Key("areas");
                   w.Uint64(restAreas);
                   w.Key("common");
                   w.Uint64(restCommon);
                   w.EndObject();
                 }
                 w.EndObject();
                 return w.str();
               });

  // The uncategorised items whose name holds `search`, in their order.
  registry.add(
      "searchUncategorisedNodes", {"nodes"}, [reg](const Store& s, const json::Value& args) {
        const std::string needle = searchNeedle(args);
        std::vector<std::string> ids = idsOf(*reg, "getUncategorisedNodes", "");
        // Without a search the ids pass through untouched, and the cost of indexing the names is
        // saved.
        if (!needle.empty()) {
          std::unordered_map<std::string_view, std::string> names;
          for (const auto& n : list(s, "nodes", "nodes").GetArray()) {
            const json::Value* id = json::member(n, "id");
            if (id && id->IsString())
              names.emplace(std::string_view(id->GetString(), id->GetStringLength()),
                            lowerCase(text(n, "name")));
          }
          ids.erase(std::remove_if(ids.begin(), ids.end(),
                                   [&](const std::string& id) {
                                     auto it = names.find(id);
                                     // An id without a name in the index cannot match and is left
                                     // out.
                                     return it == names.end() || !contains(it->second, needle);
                                   }),
                    ids.end());
        }
        json::Writer w;
        writeIds(w, ids);
        return w.str();
      });

  registry.add("getPickerIcons", {"knowledgeBases"}, [](const Store&, const json::Value& args) {
    const std::string needle = lowerCase(textArg(args, "search"));
    json::Writer w;
    w.StartArray();
    for (std::string_view name : icons()) {
      // "Prohibit" is never offered, not even when the search text matches it. An empty search
      // lists all the other icons.
      if (name == "Prohibit" || !contains(lowerCase(name), needle)) continue;
      w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    }
    w.EndArray();
    return w.str();
  });

  registry.add("searchChooserAreas", {"areas"}, [](const Store& s, const json::Value& args) {
    const std::string typed = textArg(args, "search");
    const std::string needle = lowerCase(typed);
    std::vector<std::string> ids;
    for (const auto& a : list(s, "areas", "areas").GetArray()) {
      // Suggested areas that are still pending cannot be chosen, nor can rejected ones.
      if (!flag(a, "applied") || flag(a, "rejected")) continue;
      if (contains(lowerCase(text(a, "name")), needle)) ids.push_back(idOf(a));
    }
    json::Writer w;
    w.StartObject();
    w.Key("ids");
    writeIds(w, ids);
    w.Key("canCreate");
    // Creating is offered only when no area matches and the text has something besides white
    // space. With an area "Roadmap", typing "road" finds it and so offers no creation.
    w.Bool(ids.empty() && !utf8::trim(utf8::decode(typed)).empty());
    w.EndObject();
    return w.str();
  });

  registry.add("getUncategorisedSuggestedFor", {"areas", "nodes"},
               [reg, memo](const Store& s, const json::Value& args) {
                 const std::string areaId = textArg(args, "areaId");
                 const Memberships& ms = memo->get(s);
                 std::vector<std::string> out;
                 // A membership without an area id is stored under the empty key, so an empty
                 // `areaId` could match it; the answer is the empty list instead.
                 if (!areaId.empty()) {
                   for (const std::string& id : idsOf(*reg, "getUncategorisedNodes", "")) {
                     // The pair only views the two strings, which is enough for a lookup because
                     // nothing is stored.
                     auto it = ms.byKey.find(IdPair(areaId, id));
                     if (it != ms.byKey.end() && isPending(*it->second)) out.push_back(id);
                   }
                 }
                 json::Writer w;
                 writeIds(w, out);
                 return w.str();
               });

  registry.add("getExplorerFrame", {"areas", "user"}, [](const Store& s, const json::Value&) {
    bool anyArea = false, anyApplied = false;
    for (const auto& a : list(s, "areas", "areas").GetArray()) {
      // Rejected areas count for nothing here. A pending suggestion is enough to make the explorer
      // non-empty, but not to show the insights.
      if (flag(a, "rejected")) continue;
      anyArea = true;
      if (flag(a, "applied")) anyApplied = true;
    }
    const char* popup = nullptr;
    // The order of the keys is their priority: the first pending step gives the popup, so at most
    // one is named.
    for (const char* key :
         {"SMART_AREA_SUGGESTIONS_POPUP", "AREA_INSIGHT_PANEL_POPUP", "INTRODUCING_AREAS_POPUP"}) {
      if (stepPending(s, key)) {
        popup = key;
        break;
      }
    }
    json::Writer w;
    w.StartObject();
    w.Key("empty");
    w.Bool(!anyArea);
    w.Key("showInsights");
    // The insights wait until the suggestions popup is done with, so the two are not asked for
    // together.
    w.Bool(anyApplied && !stepPending(s, "SMART_AREA_SUGGESTIONS_POPUP"));
    w.Key("popup");
    if (popup) {
      w.String(popup);
    } else {
      w.Null();
    }
    w.EndObject();
    return w.str();
  });

  registry.add("getExplorerClick", {"knowledgeBases"}, [](const Store&, const json::Value& args) {
    const std::string slug = textArg(args, "slug");
    const std::string areaId = textArg(args, "areaId");
    const std::string vertexId = textArg(args, "vertexId");
    const json::Value* type = json::member(args, "vizNodeType");
    // A type that is missing or not a number counts as no circle.
    const bool circle = type && type->IsNumber() && type->GetDouble() == 0;
    const bool uncategorizedView = json::getBool(args, "uncategorized");
    json::Writer w;
    w.StartObject();
    if (uncategorizedView) {
      // On the "Uncategorized" map an area is picked and the centre clears
      // it; items and "+N" vertices do nothing there.
      if (!circle && !vertexId.empty()) {
        w.Key("suggestedArea");
        if (vertexId == "uncategorized") {
          w.Null();
        } else {
          w.String(vertexId.data(), static_cast<rapidjson::SizeType>(vertexId.size()));
        }
      }
    } else {
      std::string path = "/" + slug + "/explorer/";
      // Item vertices carry the prefix "node-", which is cut off here. With slug s and area a1,
      // the circle "node-42" leads to /s/explorer/a1/42, while the rectangle "a2" leads to
      // /s/explorer/a2.
      if (circle && vertexId.rfind("node-", 0) == 0) {
        path += areaId + "/" + vertexId.substr(5);
      } else if (circle && vertexId.rfind("node", 0) != 0) {
        path += areaId;  // a "+N" vertex: back to the area itself
      } else {
        path += vertexId;
      }
      w.Key("path");
      w.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
    }
    w.EndObject();
    return w.str();
  });
}

}  // namespace corvexa::engine
