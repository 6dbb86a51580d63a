/*
 * Checks the font size worked out from line widths measured at size 16, together with the first
 * line's width at the resulting size.
 */
#include "corvexa/engine/graph/label_fitting.h"

#include <gtest/gtest.h>

namespace corvexa::graph {
namespace {

TEST(LabelFitting, Table) {
  const auto node = LabelVariant::kNodeMap;
  const auto mosaic = LabelVariant::kMosaic;
  // Worked rows: 90 % of 160 is 144, so a width of 288 gives 16 × 144 / 288 = 8. With an icon,
  // 9.984 is 16 × 124.8 / 200, which is 19.2 less room; on a shape 17.98 wide that leaves 16.182 -
  // 19.2, below 0, hence size 0. Two lines at size 16 are 48 high against half of 20, so they
  // scale by 10 / 48.
  struct Case {
    const char* what;
    LabelVariant variant;
    double w, h;
    bool icon;
    std::vector<double> widths16;
    bool addButton;
    double size, firstLineWidth;
  } cases[] = {
      {"fits at the cap", node, 160, 160, false, {100}, false, 16, 100},
      {"too wide: shrinks to 90 %", node, 160, 160, false, {288}, false, 8, 144},
      {"icon allowance, still capped", node, 160, 160, true, {100}, false, 16, 100},
      {"icon allowance", node, 160, 160, true, {200}, false, 9.984, 124.8},
      {"two lines too tall for half the height",
       node,
       160,
       20,
       false,
       {50, 50},
       false,
       16 * 10.0 / 48,
       50 * (10.0 / 48)},
      {"node map: the smallest line's size", node, 160, 160, false, {100, 288}, false, 8, 50},
      {"mosaic: line 0 decides", mosaic, 200, 100, false, {100, 400}, false, 16, 100},
      {"mosaic: 75 % of the width", mosaic, 200, 100, false, {300}, false, 8, 150},
      {"measured 0 wide: the cap", node, 160, 160, false, {0}, false, 16, 0},
      {"add button: doubled", node, 160, 160, false, {10}, true, 32, 20},
      {"icon wider than the shape: 0, not negative", node, 17.98, 17.98, true, {10}, false, 0, 0},
  };
  for (const auto& c : cases) {
    LabelFit fit = fitLabel(c.variant, c.w, c.h, c.icon, c.widths16, c.addButton);
    EXPECT_NEAR(fit.fontSize, c.size, 1e-9) << c.what;
    EXPECT_NEAR(fit.firstLineWidth, c.firstLineWidth, 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace corvexa::graph
