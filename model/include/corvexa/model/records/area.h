// IArea: an area, a named group of a mind's nodes (ICommonApiData plus):
//
//   name          string   up to 50 characters as entered by the user
//   description   string   up to 255 characters
//   color         Color?   absent: drawn as `accent`
//   icon          IconType or null; null or absent: no icon
//   iconRef       IKnowledgeBaseIconLib?  the definition of `icon`, returned
//                          by an update that set it
//   suggestion    boolean  proposed by the assistant
//   applied       boolean  in use (accepted, or created by the user)
//   rejected      boolean  the user declined the proposal
//   nodeMappings  list of IAreaMapping?  the area's memberships; present in
//                          the compact mind and a single-area read
//   lastActivity  string?  time of the latest activity in the area
//
// Members a record does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/area_mapping.h"
#include "corvexa/model/records/common_api_data.h"
#include "corvexa/model/records/knowledge_base_icon_lib.h"
#include "corvexa/model/status.h"
#include "corvexa/model/vocab/color.h"

namespace corvexa {

inline constexpr size_t kAreaNameMaxLength = 50;          // characters
inline constexpr size_t kAreaDescriptionMaxLength = 255;  // characters

struct IArea : ICommonApiData {
  std::string name;
  std::string description;
  std::optional<Color> color;
  std::optional<std::string> icon;  // nullopt: no icon (written as null)
  std::optional<IKnowledgeBaseIconLib> iconRef;
  bool suggestion = false;
  bool applied = false;
  bool rejected = false;
  std::optional<std::vector<IAreaMapping>> nodeMappings;
  std::optional<std::string> lastActivity;
};

Result<IArea> areaFromJson(const json::Value& value);
void writeArea(json::Writer& w, const IArea& area);

// What the user may store: a name of 1 to 50 characters and a description
// of at most 255 (counted in Unicode code points), and an icon that is an
// IconType. kInvalidArgument naming the first rule broken.
Status validateArea(const IArea& area);

// The colour an area is drawn in: its own, else `accent`.
Color areaColor(const IArea& area);

// Applied: `applied` and not `rejected`. Pending suggestion: `suggestion`,
// neither applied nor rejected. Also for areas given as JSON.
bool isAppliedArea(const IArea& area);
bool isAppliedArea(const json::Value& area);
bool isPendingAreaSuggestion(const IArea& area);
bool isPendingAreaSuggestion(const json::Value& area);

}  // namespace corvexa
