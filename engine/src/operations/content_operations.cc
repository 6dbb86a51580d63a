// The names under which the content operations are registered.
#include "corvexa/engine/operations/content_operations.h"

namespace corvexa::engine::operations {

// Builds the table that pairs each operation's text name with its function, so that an operation
// can be looked up by name and run. The static list is filled on the first call, which the
// language makes thread-safe, and later calls return a reference to the same vector. A new
// operation can be reached through this table only once it has an entry here; the string, not the
// function's name, is what a lookup matches.
const std::vector<NamedStoreOperation>& contentOperations() {
  static const std::vector<NamedStoreOperation> list = {
      {"getNode", getNode},
      {"createNode", createNode},
      {"createNodeAndApplyAreas", createNodeAndApplyAreas},
      {"updateNodeField", updateNodeField},
      {"deleteNode", deleteNode},
      {"deleteNodes", deleteNodes},
      {"applyNodeArea", applyNodeArea},
      {"updateNodeAreaMapping", updateNodeAreaMapping},
      {"applyAreaToNodes", applyAreaToNodes},
      {"removeNodeArea", removeNodeArea},
      {"removeAreaFromNodes", removeAreaFromNodes},
      {"createAndApplyNodeArea", createAndApplyNodeArea},
      {"createAndApplyNodesArea", createAndApplyNodesArea},
      {"createArea", createArea},
      {"updateArea", updateArea},
      {"getArea", getArea},
      {"deleteArea", deleteArea},
      {"getAreaGraph", getAreaGraph},
      {"generateAreaGraph", generateAreaGraph},
      {"applyArea", applyArea},
      {"rejectArea", rejectArea},
      {"getAreasActivity", getAreasActivity},
      {"createRelations", createRelations},
      {"removeRelations", removeRelations},
      {"connectNodes", connectNodes},
      {"disconnectNodes", disconnectNodes},
  };
  return list;
}

}  // namespace corvexa::engine::operations
