/*
 * Converts the kinds of search entities and search results to names and back. Each table is
 * indexed by its enum value, so its order must follow the enum. Names match exactly, letter case
 * included, and an unknown name gives no value.
 */
#include "corvexa/model/vocab/search_kinds.h"

#include <iterator>

namespace corvexa {
namespace {

constexpr std::string_view kEntityNames[] = {"NODE", "RESOURCE_CONTENT", "AREA"};
constexpr std::string_view kResultNames[] = {"Area", "Entity",   "Goal", "Label",
                                             "Note", "Resource", "Todo"};

}  // namespace

std::string_view searchEntityTypeName(SearchEntityType type) {
  return kEntityNames[static_cast<size_t>(type)];
}

std::optional<SearchEntityType> searchEntityTypeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kEntityNames); ++i) {
    if (kEntityNames[i] == name) return static_cast<SearchEntityType>(i);
  }
  return std::nullopt;
}

std::string_view searchResultTypeName(SearchResultType type) {
  return kResultNames[static_cast<size_t>(type)];
}

std::optional<SearchResultType> searchResultTypeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kResultNames); ++i) {
    if (kResultNames[i] == name) return static_cast<SearchResultType>(i);
  }
  // Two lower-case names are accepted as well when reading: "node" becomes kNote. Writing uses the
  // table, so they do not survive a round trip.
  if (name == "node") return SearchResultType::kNote;
  if (name == "resource") return SearchResultType::kResource;
  return std::nullopt;
}

bool isSearchResultTypeNode(SearchResultType type) {
  // Areas, entities and labels are the kinds left out; a new kind counts as no node until it is
  // added here.
  return type == SearchResultType::kGoal || type == SearchResultType::kNote ||
         type == SearchResultType::kResource || type == SearchResultType::kTodo;
}

}  // namespace corvexa
