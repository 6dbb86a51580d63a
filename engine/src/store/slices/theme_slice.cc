// The `theme` slice: widths of the three-column layout's side panels and the
// display choices of the library and the item detail panel. Enumerations are
// held as their numbers, which is also how they are stored.
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {
namespace {

class ThemeSlice : public JsonSlice {
 public:
  ThemeSlice()
      : JsonSlice("theme", "theme", 0,
                  {
                      {"leftWidth", "320", true, checks::isNumber},
                      {"rightWidth", "320", true, checks::isNumber},
                      {"activeDetailTab", "1", true, checks::isIntIn(0, 1)},
                      {"activeOverviewDisplay", "1", true, checks::isIntIn(0, 2)},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setLeftWidth") return set("leftWidth", payload);
    if (action == "setRightWidth") return set("rightWidth", payload);
    if (action == "setActiveDetailTab") return set("activeDetailTab", payload);
    if (action == "setActiveOverviewDisplay") return set("activeOverviewDisplay", payload);
    return false;
  }
};

}  // namespace

std::unique_ptr<Slice> makeThemeSlice() { return std::make_unique<ThemeSlice>(); }

}  // namespace corvexa::engine
