#include "corvexa/model/text/split_name.h"

#include <cmath>

#include "corvexa/model/text/hyphenation.h"
#include "corvexa/model/text/utf8.h"

namespace corvexa {
namespace {

constexpr size_t kShortName = 8;        // fewer characters: always one line
constexpr size_t kPrefix = 40;          // characters a label shows at most
constexpr size_t kOneWordLimit = 27;    // a single word shorter than this stays whole
constexpr size_t kUnbrokenShown = 20;   // characters shown of an unbreakable word
constexpr size_t kHyphenatedWord = 16;  // shortest word that is hyphenated

std::string text(std::u32string_view points) { return utf8::encode(points); }

}  // namespace

std::vector<NameLine> splitName(std::string_view name) {
  const std::u32string all = utf8::decode(name);
  const std::u32string_view trimmed = utf8::trim(all);
  if (trimmed.size() < kShortName) return {{text(trimmed), 1}};

  const std::u32string_view prefix = trimmed.substr(0, kPrefix);
  const double middle = static_cast<double>(prefix.size()) / 2;
  size_t best = std::u32string_view::npos;
  double bestDistance = 0;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] != ' ') continue;
    double distance = std::fabs(static_cast<double>(i) - middle);
    if (best == std::u32string_view::npos || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (best != std::u32string_view::npos) {
    return {{text(prefix.substr(0, best)), 2}, {text(prefix.substr(best + 1)), 2}};
  }
  if (trimmed.size() < kOneWordLimit) return {{text(trimmed), 1}};

  hyphenation::Options options;
  options.minWordLength = kHyphenatedWord;
  options.leftMin = 2;
  options.rightMin = 2;
  const std::vector<size_t> breaks = hyphenation::textBreaks(trimmed, options);
  if (breaks.empty()) return {{text(trimmed.substr(0, kUnbrokenShown)), 1}};

  // Pieces between break points, merged greedily into lines.
  const size_t limit2 = prefix.size();  // twice the longest line, to stay in integers
  std::vector<std::u32string_view> lines;
  size_t pieceStart = 0;
  size_t lineStart = 0;
  for (size_t k = 0; k <= breaks.size(); ++k) {
    size_t pieceEnd = k < breaks.size() ? breaks[k] : trimmed.size();
    if (k > 0) {
      size_t lineLength = pieceStart - lineStart;
      size_t pieceLength = pieceEnd - pieceStart;
      if (2 * (lineLength + pieceLength) > limit2) {
        lines.push_back(trimmed.substr(lineStart, pieceStart - lineStart));
        lineStart = pieceStart;
      }
    }
    pieceStart = pieceEnd;
  }
  lines.push_back(trimmed.substr(lineStart));

  std::vector<NameLine> result;
  for (size_t i = 0; i < lines.size() && i < 2; ++i) result.push_back({text(lines[i]), 2});
  return result;
}

}  // namespace corvexa
