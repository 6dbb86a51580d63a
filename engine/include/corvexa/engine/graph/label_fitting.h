// Label fitting: the font size of a map label from text widths that the web
// layer measured at 16 px.
//
// A text's width grows linearly with its font size, so one measurement per
// line at 16 px gives its width at any size. Pure functions.
#pragma once

#include <vector>

namespace corvexa::graph {

enum class LabelVariant {
  kNodeMap,  // 90 % of the width; the smallest of the lines' sizes
  kMosaic,   // 75 % of the width; the size of line 0
};

struct LabelFit {
  double fontSize = 0;
  double firstLineWidth = 0;  // width of line 0 at fontSize
};

// The size for one line measured `width16` wide at 16 px, on a shape `w` by
// `h` holding `lines` lines: min(16, 16 × (w × share − icon allowance) ÷
// width16), scaled down when the block would pass half the height. A line
// measured 0 wide gets 16. Never below 0.
double calculateFontSize(LabelVariant variant, double w, double h, bool hasIcon, double width16,
                         int lines);

// The size of a whole label and the width of its line 0 at that size. An add
// button's size is doubled after fitting.
LabelFit fitLabel(LabelVariant variant, double w, double h, bool hasIcon,
                  const std::vector<double>& widths16, bool addButton = false);

}  // namespace corvexa::graph
