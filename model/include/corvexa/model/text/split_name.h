// Name splitting: the one or two display lines of a map label.
//
// Labels show at most two lines and at most 40 characters of a name.
// Characters are Unicode code points; lines never end inside a UTF-8 sequence.
// Pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvexa {

struct NameLine {
  std::string text;
  int totalLength = 1;  // 1 for a one-line label, 2 for each line of two

  bool operator==(const NameLine&) const = default;
};

// The lines of `name`:
//   - trimmed; fewer than 8 characters: one line, the whole name;
//   - a space among the first 40 characters: two lines, cut at the space of
//     that prefix nearest its middle (the first on a tie), the rest dropped;
//   - otherwise shorter than 27 characters: one line, the whole name;
//   - otherwise (one long word): hyphenated, words of 16 letters and more,
//     left and right minimum 2; without break points the first 20 characters
//     on one line, else the pieces merged greedily into lines of at most half
//     the first 40 characters' length, the first two lines kept.
std::vector<NameLine> splitName(std::string_view name);

}  // namespace corvexa
