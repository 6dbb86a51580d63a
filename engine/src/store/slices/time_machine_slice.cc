// The `timeMachine` slice, stored as "time_machine".
#include "corvexa/engine/slices/account_slices.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/merge.h"

namespace corvexa::engine {
namespace {

class TimeMachineSlice : public JsonSlice {
 public:
  TimeMachineSlice()
      : JsonSlice("timeMachine", "time_machine", 0,
                  {
                      {"domains", "[]", true, checks::isArray},
                      {"selectedDomainUUIDs", "[]", true, checks::isArray},
                      {"mergeDomains", "true", true, checks::isBool},
                      {"jobIds", "[]", true, checks::isArray},
                      // How far the transfer page's watch has got; not
                      // stored, a reload starts the watch afresh.
                      {"endedJobIds", "[]", false, checks::isArray},
                      {"transferCheck", "\"idle\"", false, checks::isString},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setDomains") return set("domains", listOrEmpty(payload));
    if (action == "setMergeDomain") return set("mergeDomains", payload);
    if (action == "setJobIds") return set("jobIds", listOrEmpty(payload));
    if (action == "setEndedJobIds") return set("endedJobIds", listOrEmpty(payload));
    if (action == "setTransferCheck") return set("transferCheck", payload);
    if (action == "selectDomains") {
      if (!payload.IsArray() && !payload.IsNull()) return false;
      json::Document ids(rapidjson::kArrayType);
      if (payload.IsArray()) {
        for (const auto& id : payload.GetArray()) {
          std::string text = idText(&id);
          if (!text.empty())
            ids.PushBack(json::makeString(text, ids.GetAllocator()), ids.GetAllocator());
        }
      }
      return set("selectedDomainUUIDs", ids);
    }
    if (action == "toggleSelectDomain") return toggle(idText(&payload));
    return false;
  }

 private:
  static const json::Value& listOrEmpty(const json::Value& payload) {
    // Static because a reference to it is returned and must outlive the call.
    static const json::Value kEmpty(rapidjson::kArrayType);
    return payload.IsNull() ? kEmpty : payload;
  }

  // With ["a","b"] stored, toggling "b" gives ["a"], and toggling it again appends it. Every copy
  // of a repeated id goes at once.
  bool toggle(const std::string& id) {
    if (id.empty()) return false;
    json::Document ids(rapidjson::kArrayType);
    bool removed = false;
    if (const json::Value* current = get("selectedDomainUUIDs")) {
      for (const auto& v : current->GetArray()) {
        if (idText(&v) == id) {
          removed = true;
          continue;
        }
        ids.PushBack(json::Value(v, ids.GetAllocator()), ids.GetAllocator());
      }
    }
    if (!removed) ids.PushBack(json::makeString(id, ids.GetAllocator()), ids.GetAllocator());
    return set("selectedDomainUUIDs", ids);
  }
};

}  // namespace

std::unique_ptr<Slice> makeTimeMachineSlice() { return std::make_unique<TimeMachineSlice>(); }

}  // namespace corvexa::engine
