// The `areas`, `relations` and `quillarion` slices: the setters that opening
// a mind and signing out use.
#include "corvexa/engine/json_slice.h"
#include "corvexa/engine/slices/mind_slices.h"

namespace corvexa::engine {
namespace {

// Both fields are replaced whole through JsonSlice, so a payload that fails its check or equals
// the held value reports no change.
class AreasSlice : public JsonSlice {
 public:
  AreasSlice()
      : JsonSlice("areas", "areas", 0,
                  {
                      {"areas", "[]", true, checks::isArray},
                      {"areaGraph", "", true, checks::isObject},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setAreas") return set("areas", payload);
    // Null has to be caught before set: the object check would refuse it, and the graph could not
    // be removed.
    if (action == "setAreaGraph") return payload.IsNull() ? unset("areaGraph") : set("areaGraph", payload);
    return false;
  }
};

// One list that starts empty and is replaced whole. There is no action that removes it, so a
// reader finds an array, at times an empty one.
class RelationsSlice : public JsonSlice {
 public:
  RelationsSlice() : JsonSlice("relations", "relations", 0, {{"relations", "[]", true, checks::isArray}}) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setRelations") return set("relations", payload);
    // An unknown action reports no change and leaves the state as it is.
    return false;
  }
};

// The list and the single conversation are separate fields: setting one doesn't update the other,
// so a sender that changes both needs two actions.
class QuillarionSlice : public JsonSlice {
 public:
  QuillarionSlice()
      : JsonSlice("quillarion", "quillarion", 0,
                  {
                      {"conversations", "[]", true, checks::isArray},
                      {"conversation", "", true, checks::isObject},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setConversations") return set("conversations", payload);
    if (action == "setConversation") {
      // Null removes the field, and doing so again reports no change because unset finds nothing.
      return payload.IsNull() ? unset("conversation") : set("conversation", payload);
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Slice> makeAreasSlice() { return std::make_unique<AreasSlice>(); }
std::unique_ptr<Slice> makeRelationsSlice() { return std::make_unique<RelationsSlice>(); }
std::unique_ptr<Slice> makeQuillarionSlice() { return std::make_unique<QuillarionSlice>(); }

}  // namespace corvexa::engine
