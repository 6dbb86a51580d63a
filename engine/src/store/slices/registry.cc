// The registry: the eleven slices of the client's store, in their fixed order.
#include "corvexa/engine/store/slices/registry.h"

#include "corvexa/engine/assistant/chat_slice.h"
#include "corvexa/engine/slices/account_slices.h"
#include "corvexa/engine/slices/mind_slices.h"

namespace corvexa::engine {

std::vector<std::unique_ptr<Slice>> makeRegisteredSlices() {
  std::vector<std::unique_ptr<Slice>> slices;
  slices.push_back(makeThemeSlice());
  slices.push_back(makeSessionSlice());
  slices.push_back(makeKnowledgeBasesSlice());
  slices.push_back(makeAreasSlice());
  slices.push_back(makeNodesSlice());
  slices.push_back(makeFiltersSlice());
  slices.push_back(makeRelationsSlice());
  slices.push_back(makeQuillarionSlice());
  slices.push_back(makeUserSlice());
  slices.push_back(makeTimeMachineSlice());
  // The streamed chat's session; never stored.
  slices.push_back(makeChatSlice());
  // The operations' busy flags; never stored.
  slices.push_back(makeBusySlice());
  return slices;
}

}  // namespace corvexa::engine
