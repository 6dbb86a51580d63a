// The registry and the slices whose actions arrive with their own features:
// until then they hold their initial state, are stored and restored, and
// accept no action.
#include "corvexa/engine/registry.h"

#include "corvexa/engine/json_slice.h"
#include "corvexa/engine/slices/account_slices.h"

namespace corvexa::engine {
namespace {

std::unique_ptr<Slice> plain(std::string key, std::string persistKey, int version,
                             std::vector<FieldSpec> fields) {
  return std::make_unique<JsonSlice>(std::move(key), std::move(persistKey), version,
                                     std::move(fields));
}

}  // namespace

std::vector<std::unique_ptr<Slice>> makeRegisteredSlices() {
  std::vector<std::unique_ptr<Slice>> slices;
  slices.push_back(makeThemeSlice());
  slices.push_back(makeSessionSlice());
  slices.push_back(plain("knowledgeBases", "knowledge-bases", 0,
                         {
                             {"knowledgeBases", "[]", true, checks::isArray},
                             {"knowledgeBase", "", true, checks::isObject},
                             {"knowledgeBasePermission", "", true, checks::isObject},
                             {"knowledgeBaseIconLibs", "[]", true, checks::isArray},
                             {"synchronizing", "true", false, checks::isBool},
                             {"lastUpdate", "", true, checks::isNumber},
                             {"staticImages", "[]", true, checks::isArray},
                         }));
  slices.push_back(plain("areas", "areas", 0,
                         {
                             {"areas", "[]", true, checks::isArray},
                             {"areaGraph", "", true, checks::isObject},
                         }));
  slices.push_back(plain("nodes", "nodes", 0, {{"nodes", "[]", true, checks::isArray}}));
  slices.push_back(plain("filters", "filters", 2,
                         {
                             {"areaIds", "[]", true, checks::isArray},
                             {"labelIds", "[]", true, checks::isArray},
                             {"nodeTypes", "[]", true, checks::isArray},
                             {"nodeOverviewSort", R"({"field":"updatedAt","asc":false})", true,
                              checks::isObject},
                             {"search", R"("")", true, checks::isString},
                             {"showOnlyExclusiveAreaItems", "false", true, checks::isBool},
                         }));
  slices.push_back(
      plain("relations", "relations", 0, {{"relations", "[]", true, checks::isArray}}));
  slices.push_back(plain("quillarion", "quillarion", 0,
                         {
                             {"conversations", "[]", true, checks::isArray},
                             {"conversation", "", true, checks::isObject},
                         }));
  slices.push_back(makeUserSlice());
  slices.push_back(makeTimeMachineSlice());
  return slices;
}

}  // namespace corvexa::engine
