/*
 * Serves the icon names included from icon_types.inc as a list in source order and as a hash set
 * built from that list for membership tests, both created on first use. System icon names are
 * checked separately, by a scan of their own list.
 */
#include "corvexa/model/vocab/icon_type.h"

#include <string>
#include <unordered_set>

namespace corvexa {
namespace {

const char* const kIconNames[] = {
#include "icon_types.inc"
};

}  // namespace

const std::vector<std::string_view>& icons() {
  static const std::vector<std::string_view> kIcons(std::begin(kIconNames), std::end(kIconNames));
  return kIcons;
}

bool isIconType(std::string_view name) {
  static const std::unordered_set<std::string_view> kSet(icons().begin(), icons().end());
  return kSet.count(name) > 0;
}

bool isSystemIcon(std::string_view name) {
  for (auto own : kSystemIconNames) {
    if (own == name) return true;
  }
  return false;
}

}  // namespace corvexa
