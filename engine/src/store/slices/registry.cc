// The registry: the ten slices of the client's store, in their fixed order.
#include "corvexa/engine/registry.h"

#include "corvexa/engine/json_slice.h"
#include "corvexa/engine/slices/account_slices.h"
#include "corvexa/engine/slices/mind_slices.h"

namespace corvexa::engine {
namespace {

// A slice whose actions arrive with its own feature: until then it holds its
// initial state, is stored and restored, and accepts no action.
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
  slices.push_back(makeKnowledgeBasesSlice());
  slices.push_back(makeAreasSlice());
  slices.push_back(makeNodesSlice());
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
  slices.push_back(makeRelationsSlice());
  slices.push_back(makeQuillarionSlice());
  slices.push_back(makeUserSlice());
  slices.push_back(makeTimeMachineSlice());
  return slices;
}

}  // namespace corvexa::engine
