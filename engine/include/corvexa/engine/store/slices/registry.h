// The slice registry: the eleven slices of the client's store, in their
// fixed order, each with its stored key and version.
//
//   state key       stored key        version  not stored
//   theme           theme             0
//   session         session           1
//   knowledgeBases  knowledge-bases   0        synchronizing
//   areas           areas             0
//   nodes           nodes             0
//   filters         filters           2
//   relations       relations         0
//   quillarion      quillarion        0
//   user            user              0        user, onboardingSteps
//   timeMachine     time_machine      0
//   busy            (none)            0        all (the operations' busy flags)
#pragma once

#include <memory>
#include <vector>

#include "corvexa/engine/store/slice.h"

namespace corvexa::engine {

// Builds every slice in registry order, each at its initial state.
std::vector<std::unique_ptr<Slice>> makeRegisteredSlices();

// The panel widths and display choices.
enum class ActiveOverviewDisplayType { kList = 0, kGrid = 1, kVisualisation = 2 };
enum class ActiveDetailTabType { kProperties = 0, kConnection = 1 };

std::unique_ptr<Slice> makeThemeSlice();
std::unique_ptr<Slice> makeSessionSlice();
// The busy flags of the operation groups, written by BusyState.
std::unique_ptr<Slice> makeBusySlice();

}  // namespace corvexa::engine
