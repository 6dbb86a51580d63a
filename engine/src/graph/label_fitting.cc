/*
 * Shrinks a label's font from 16 px until its lines, measured beforehand at 16 px, fit the shape's
 * usable width and half its height.
 */
#include "corvexa/engine/graph/label_fitting.h"

#include <algorithm>

namespace corvexa::graph {
namespace {

constexpr double kMaxSize = 16;
constexpr double kIconAllowance = 1.2 * 16;  // 19.2 px
constexpr double kLineHeight = 1.5;

double share(LabelVariant variant) { return variant == LabelVariant::kNodeMap ? 0.9 : 0.75; }

}  // namespace

double calculateFontSize(LabelVariant variant, double w, double h, bool hasIcon, double width16,
                         int lines) {
  double usable = w * share(variant) - (hasIcon ? kIconAllowance : 0);
  double size = width16 > 0 ? std::min(kMaxSize, kMaxSize * usable / width16) : kMaxSize;
  double block = lines > 1 ? size * lines * kLineHeight : size;
  if (block > h * 0.5 && block > 0) size *= (h * 0.5) / block;
  // A shape too small for its icon would give a negative size, which a
  // drawing surface ignores (drawing at its default size instead).
  return std::max(0.0, size);
}

LabelFit fitLabel(LabelVariant variant, double w, double h, bool hasIcon,
                  const std::vector<double>& widths16, bool addButton) {
  LabelFit fit;
  if (widths16.empty()) return fit;
  const int lines = static_cast<int>(widths16.size());
  // A mosaic label is sized by its first line alone, while a node map label takes the size its
  // widest line needs.
  if (variant == LabelVariant::kMosaic) {
    fit.fontSize = calculateFontSize(variant, w, h, hasIcon, widths16[0], lines);
  } else {
    fit.fontSize = kMaxSize;
    for (double width16 : widths16) {
      fit.fontSize =
          std::min(fit.fontSize, calculateFontSize(variant, w, h, hasIcon, width16, lines));
    }
  }
  // Doubling comes after the fitting, so this size can reach 32 px.
  if (addButton) fit.fontSize *= 2;
  fit.firstLineWidth = widths16[0] * fit.fontSize / kMaxSize;
  return fit;
}

}  // namespace corvexa::graph
