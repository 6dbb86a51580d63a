// IAreaMapping: the membership of one node in one area, and
// AreaActivityResponse, one entry of an area activity read.
//
// IAreaMapping
//   id          string   identifier of the membership
//   areaId      string   the area
//   nodeId      string   the node
//   applied     boolean  the membership is in force
//   suggestion  boolean  proposed by the assistant
//   rejected    boolean  the user declined the proposal
//   data        object   { appliedFrom: application name } when the client
//                        applied it
//
// At most one membership per area and node; the client keys them by
// areaMappingKey(). States: in force (applied), pending suggestion
// (suggestion, neither applied nor rejected), declined (rejected). Accepting
// writes applied true and rejected false; declining the reverse.
//
// AreaActivityResponse
//   id            string   the area's id
//   lastActivity  string?  latest activity; empty or absent when none
//
// Members a record does not know are kept in `extra` and written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IAreaMapping {
  std::string id;
  std::string areaId;
  std::string nodeId;
  bool applied = false;
  bool suggestion = false;
  bool rejected = false;
  std::optional<json::Document> data;
  json::Document extra;
};

Result<IAreaMapping> areaMappingFromJson(const json::Value& value);
void writeAreaMapping(json::Writer& w, const IAreaMapping& mapping);

// areaId + "-" + nodeId.
std::string areaMappingKey(std::string_view areaId, std::string_view nodeId);
// The key of a membership given as JSON (empty texts for missing ids).
std::string areaMappingKey(const json::Value& mapping);

bool isPendingSuggestion(const IAreaMapping& m);  // suggestion, neither applied nor rejected

// The `data` the client writes when it applies a membership:
// {"appliedFrom": applicationName}.
std::string appliedFromData(std::string_view applicationName);

struct AreaActivityResponse {
  std::string id;
  std::optional<std::string> lastActivity;
  json::Document extra;
};

Result<AreaActivityResponse> areaActivityFromJson(const json::Value& value);
void writeAreaActivity(json::Writer& w, const AreaActivityResponse& activity);

}  // namespace corvexa
