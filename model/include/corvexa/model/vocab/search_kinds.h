// The kinds of search, autocomplete and mention hits.
//
//   SearchEntityType  the coarse kind: NODE, RESOURCE_CONTENT (a passage of
//                     a resource's extracted text), AREA
//   SearchResultType  the fine kind: Area, Entity, Goal, Label, Note,
//                     Resource, Todo; Goal, Note, Resource and Todo name a
//                     node (SearchResultTypeNode), Area an area, Label a
//                     label
//   LegacySearchResultType  values of older stored documents: "node" (read
//                     as Note) and "resource" (read as Resource)
//
// Constant tables; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace corvexa {

enum class SearchEntityType { kNode, kResourceContent, kArea };
std::string_view searchEntityTypeName(SearchEntityType type);  // "NODE", …
std::optional<SearchEntityType> searchEntityTypeFromName(std::string_view name);

enum class SearchResultType { kArea, kEntity, kGoal, kLabel, kNote, kResource, kTodo };
std::string_view searchResultTypeName(SearchResultType type);  // "Area", …
// The fine kind of a stored value, the legacy "node" and "resource"
// included; nullopt for anything else.
std::optional<SearchResultType> searchResultTypeFromName(std::string_view name);

// Goal, Note, Resource and Todo: the hit names a node.
bool isSearchResultTypeNode(SearchResultType type);

}  // namespace corvexa
