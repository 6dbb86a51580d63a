// The `quillarion` slice: the assistant's conversations, with the setters
// that opening a mind and signing out use.
#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/json_slice.h"

namespace corvexa::engine {
namespace {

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
      return payload.IsNull() ? unset("conversation") : set("conversation", payload);
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Slice> makeQuillarionSlice() { return std::make_unique<QuillarionSlice>(); }

}  // namespace corvexa::engine
