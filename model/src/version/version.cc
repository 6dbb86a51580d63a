/*
 * Compares version strings by precedence and cuts release names down to three numbers.
 * comparePrecedence parses both sides into digit strings and a pre-release text, compares the
 * numbers from left to right, and looks at the pre-release only when they are equal. Numbers stay
 * strings throughout, so their length is not limited by an integer type.
 */
#include "corvexa/model/version/version.h"

#include <algorithm>
#include <vector>

namespace corvexa::version {
namespace {

struct Parsed {
  std::vector<std::string> numbers;  // digit strings, leading zeros kept
  std::string preRelease;
};

Parsed parse(std::string_view text) {
  Parsed p;
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Whichever sign comes first decides: in "1.0+a-b" the dash belongs to the part after the plus,
  // so there is no pre-release.
  size_t cut = text.find_first_of("-+");
  std::string_view core = text.substr(0, cut);
  if (cut != std::string_view::npos && text[cut] == '-') {
    std::string_view pre = text.substr(cut + 1);
    p.preRelease = std::string(pre.substr(0, pre.find('+')));
  }
  std::string part;
  for (char c : core) {
    if (c == '.') {
      p.numbers.push_back(part);
      part.clear();
    } else if (c >= '0' && c <= '9') {
      part += c;
    }
  }
  p.numbers.push_back(part);
  return p;
}

// Compares digit strings as numbers of any length.
int compareNumber(std::string a, std::string b) {
  // Zero becomes the empty string, so "0", "00" and an empty part compare equal.
  a.erase(0, a.find_first_not_of('0'));
  b.erase(0, b.find_first_not_of('0'));
  // Without leading zeros the longer number is the larger one; at equal length, text order is
  // number order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

}  // namespace

std::string reduceToMajorMinorPatch(std::string_view release) {
  std::vector<std::string> parts(1);
  for (char c : release) {
    if (c == '.') {
      parts.emplace_back();
    } else if (c >= '0' && c <= '9') {
      parts.back() += c;
    }
  }
  std::string out;
  for (size_t i = 0; i < 3; ++i) {
    if (i) out += '.';
    out += i < parts.size() && !parts[i].empty() ? parts[i] : "0";
  }
  return out;
}

int comparePrecedence(std::string_view a, std::string_view b) {
  Parsed pa = parse(a);
  Parsed pb = parse(b);
  size_t n = std::max(pa.numbers.size(), pb.numbers.size());
  for (size_t i = 0; i < n; ++i) {
    // Missing parts count as zero, which makes "1.2" equal to "1.2.0".
    std::string x = i < pa.numbers.size() ? pa.numbers[i] : "0";
    std::string y = i < pb.numbers.size() ? pb.numbers[i] : "0";
    int c = compareNumber(x, y);
    if (c) return c;
  }
  if (pa.preRelease == pb.preRelease) return 0;
  // A version with a pre-release comes before the same one without: "1.0.0-rc" < "1.0.0".
  if (pa.preRelease.empty()) return 1;
  if (pb.preRelease.empty()) return -1;
  return pa.preRelease < pb.preRelease ? -1 : 1;
}

}  // namespace corvexa::version
