// The content slices: merge and order rules of the node, area and relation
// actions, the filters and their stored form with its upgrades.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;

// Checks the nodes, areas, relations and filters slices by dispatching actions with JSON payloads
// and comparing the resulting state as JSON text, so key order counts as well as values. The
// action tests list steps: an action without its slice prefix, the payload, whether dispatch must
// report a change, and where useful the state afterwards. runSteps plays them in order on one
// Client, so each step starts from what the earlier ones left, and moving one alters later
// expectations. The stored-form tests build an Engine on a MemoryStorage and a VirtualScheduler,
// and run the queued work by hand before they read results.
struct Step {
  const char* action;
  std::string payload;
  bool changes;
  std::string state;  // empty: not checked
};

// Failed checks here are EXPECTs, so the run goes on after one. The action and payload are printed
// to tell which row failed; rows after it may then fail only as a result.
void runSteps(Client& c, const char* slice, const std::vector<Step>& steps) {
  for (const auto& s : steps) {
    std::string before = c.state(slice);
    EXPECT_EQ(c.engine.dispatch(std::string(slice) + "/" + s.action, s.payload), s.changes)
        << s.action << " " << s.payload;
    // A dispatch that reports no change must leave the text exactly as it was; this catches a
    // slice that alters its state and still returns false.
    if (!s.changes) {
      EXPECT_EQ(c.state(slice), before) << s.action << " " << s.payload;
    }
    // A step without a state is checked here only by its return value; its effect shows up in the
    // next full state, if it has not been undone by then.
    if (!s.state.empty()) {
      EXPECT_EQ(c.state(slice), s.state) << s.action << " " << s.payload;
    }
  }
}

// Takes JSON text and does no escaping. The setNodes payload has this same shape.
std::string nodes(const std::string& list) { return R"({"nodes":)" + list + "}"; }

// The doubled d in addNodes shows both merges: the first entry is new and brings updatedAt
// 2024-01-01, the second finds it and adds the name D, giving one node. The sort then yields e
// (February), c and a (both 2024-01-03, in the order they had) and d. A merged key keeps its place
// and a new one goes last, which is why name follows resource in a.
TEST(NodesSlice, ActionsKeepOneNodePerIdNewestFirst) {
  Client c;
  // addNode puts f first in spite of its date in 2000, and no step sorts again until updateNode
  // gives f 2025-01-01. That sort covers the whole list, so g, which has no updatedAt, falls from
  // first to last. removeNodes drops c and e and ignores nope: one known id is enough for a
  // change.
  runSteps(
      c, "nodes",
      {
          {"setNodes",
           R"({"nodes":[{"id":"a","updatedAt":"2024-01-02","resource":{"type":"Link","url":"u","previewUrl":"p"}},{"id":"b","updatedAt":"2024-01-01"}]})",
           true, ""},
          // A partial resource keeps the stored resource's other fields; a node
          // not in the payload is dropped; equal times put new nodes first.
          {"setNodes",
           R"({"nodes":[{"id":"a","updatedAt":"2024-01-03","resource":{"type":"Image"}},{"id":"c","updatedAt":"2024-01-03"}]})",
           true,
           nodes(
               R"([{"id":"c","updatedAt":"2024-01-03"},{"id":"a","updatedAt":"2024-01-03","resource":{"type":"Image","url":"u","previewUrl":"p"}}])")},
          // addNodes merges a known id in place and stores it once; new nodes go
          // first, then all are sorted.
          {"addNodes",
           R"([{"id":"a","name":"A"},{"id":"d","updatedAt":"2024-01-01"},{"id":"d","name":"D"},{"id":"e","updatedAt":"2024-02-01"}])",
           true,
           nodes(
               R"([{"id":"e","updatedAt":"2024-02-01"},{"id":"c","updatedAt":"2024-01-03"},{"id":"a","updatedAt":"2024-01-03","resource":{"type":"Image","url":"u","previewUrl":"p"},"name":"A"},{"id":"d","updatedAt":"2024-01-01","name":"D"}])")},
          {"addNodes", R"([{"id":"a","name":"A"}])", false, ""},
          {"addNodes", R"({"id":"a"})", false, ""},
          // addNode puts first without sorting.
          {"addNode", R"({"id":"f","updatedAt":"2000-01-01"})", true, ""},
          {"addNode", R"("f")", false, ""},
          // addOrUpdateNode merges in place, or puts first.
          {"addOrUpdateNode", R"({"id":"d","name":"D2"})", true, ""},
          {"addOrUpdateNode", R"({"id":"g"})", true,
           nodes(
               R"([{"id":"g"},{"id":"f","updatedAt":"2000-01-01"},{"id":"e","updatedAt":"2024-02-01"},{"id":"c","updatedAt":"2024-01-03"},{"id":"a","updatedAt":"2024-01-03","resource":{"type":"Image","url":"u","previewUrl":"p"},"name":"A"},{"id":"d","updatedAt":"2024-01-01","name":"D2"}])")},
          // updateNode merges and sorts; an unknown id changes nothing.
          {"updateNode", R"({"id":"f","updatedAt":"2025-01-01","contents":[]})", true,
           nodes(
               R"([{"id":"f","updatedAt":"2025-01-01","contents":[]},{"id":"e","updatedAt":"2024-02-01"},{"id":"c","updatedAt":"2024-01-03"},{"id":"a","updatedAt":"2024-01-03","resource":{"type":"Image","url":"u","previewUrl":"p"},"name":"A"},{"id":"d","updatedAt":"2024-01-01","name":"D2"},{"id":"g"}])")},
          {"updateNode", R"({"id":"zz","name":"x"})", false, ""},
          {"updateNode", R"({"name":"no id"})", false, ""},
          {"removeNode", R"("g")", true, ""},
          {"removeNode", R"("g")", false, ""},
          {"removeNodes", R"(["c","e","nope"])", true,
           nodes(
               R"([{"id":"f","updatedAt":"2025-01-01","contents":[]},{"id":"a","updatedAt":"2024-01-03","resource":{"type":"Image","url":"u","previewUrl":"p"},"name":"A"},{"id":"d","updatedAt":"2024-01-01","name":"D2"}])")},
      });
}

// A membership is found by its area within the node's areaMappings. The second call for area A
// names no mapping id, yet it turns applied from false to true on m1 and leaves id and suggestion
// as they were. B is a second area and is appended.
TEST(NodesSlice, MembershipsOnTheNodeSide) {
  Client c;
  // n1 starts without an areaMappings key, so the first addNodeArea has to create the list. n2
  // already belongs to A and must stay as it is until removeAreaFromNodes, which takes A out of
  // both nodes.
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"n1"},{"id":"n2","areaMappings":[{"areaId":"A","nodeId":"n2","applied":true}]}]})");
  // Updating does not add: area C, which n1 lacks, gives no change. Removing the last membership
  // leaves an empty list, not a missing key. The rejected flag put on m2 appears in no expected
  // state, because the next checked state comes after B is removed.
  runSteps(
      c, "nodes",
      {
          // Starts the list; the same area again changes that membership.
          {"addNodeArea",
           R"({"areaMapping":{"id":"m1","areaId":"A","nodeId":"n1","applied":false,"suggestion":true},"node":{"id":"n1"}})",
           true, ""},
          {"addNodeArea",
           R"({"areaMapping":{"areaId":"A","nodeId":"n1","applied":true},"node":{"id":"n1"},"area":{"id":"A"}})",
           true, ""},
          {"addNodeArea",
           R"({"areaMapping":{"id":"m2","areaId":"B","nodeId":"n1","applied":true},"node":{"id":"n1"}})",
           true,
           nodes(
               R"([{"id":"n1","areaMappings":[{"id":"m1","areaId":"A","nodeId":"n1","applied":true,"suggestion":true},{"id":"m2","areaId":"B","nodeId":"n1","applied":true}]},{"id":"n2","areaMappings":[{"areaId":"A","nodeId":"n2","applied":true}]}])")},
          {"addNodeArea", R"({"areaMapping":{"areaId":"A"},"node":{"id":"unknown"}})", false, ""},
          {"updateNodeAreaMapping",
           R"({"areaMapping":{"id":"m2","areaId":"B","nodeId":"n1","rejected":true},"node":{"id":"n1"}})",
           true, ""},
          {"updateNodeAreaMapping",
           R"({"areaMapping":{"areaId":"C","nodeId":"n1"},"node":{"id":"n1"}})", false, ""},
          {"removeNodeArea", R"({"nodeId":"n1","areaId":"B"})", true,
           nodes(
               R"([{"id":"n1","areaMappings":[{"id":"m1","areaId":"A","nodeId":"n1","applied":true,"suggestion":true}]},{"id":"n2","areaMappings":[{"areaId":"A","nodeId":"n2","applied":true}]}])")},
          {"removeNodeArea", R"({"nodeId":"n1","areaId":"B"})", false, ""},
          {"removeAreaFromNodes", R"("A")", true,
           nodes(R"([{"id":"n1","areaMappings":[]},{"id":"n2","areaMappings":[]}])")},
          {"removeAreaFromNodes", R"("A")", false, ""},
      });
}

// Fits only a state without an areaGraph, which the slice writes after areas once one is set.
std::string areas(const std::string& list) { return R"({"areas":)" + list + "}"; }

// Here the memberships sit on the area and are matched by areaId together with nodeId, so n1 in A
// and n1 in another area would be separate entries.
TEST(AreasSlice, ActionsOnAreasAndTheirMemberships) {
  Client c;
  // setAreas takes a bare array, where setNodes wants an object around its list. A holds n1 before
  // n2 and B has no nodeMappings, so the first change shows both n1 moving behind n2 and a list
  // being created.
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"n1","applied":false},{"areaId":"A","nodeId":"n2"}]},{"id":"B"}])");
  // The unknown area Z is passed over: beside A and B the action still changes something, alone it
  // gives false. removeNodeMappingsByNodeIds looks in both areas, taking n1 from A and n4 from B,
  // whose list stays as []. In setAreasActivity only A has a time to store; B's empty one and C's
  // missing one add no lastActivity key, and sending A's again changes nothing.
  runSteps(
      c, "areas",
      {
          {"addOrUpdateAreaMappings", "[]", false, ""},
          // Known keys leave their place and the list's come after, in list order.
          {"addOrUpdateAreaMappings",
           R"([{"areaId":"A","nodeId":"n1","applied":true},{"areaId":"B","nodeId":"n3"},{"areaId":"Z","nodeId":"n1"}])",
           true,
           areas(
               R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"n2"},{"areaId":"A","nodeId":"n1","applied":true}]},{"id":"B","nodeMappings":[{"areaId":"B","nodeId":"n3"}]}])")},
          {"addAreaNodeMappings", R"([{"areaId":"B","nodeId":"n4"}])", true, ""},
          {"addAreaNodeMappings", R"([{"areaId":"Z","nodeId":"n4"}])", false, ""},
          {"updateAreaNodeMapping", R"({"areaId":"B","nodeId":"n4","applied":true})", true, ""},
          {"updateAreaNodeMapping", R"({"areaId":"B","nodeId":"n9"})", false, ""},
          // Memberships of n3 go from B only: A, which is not named, keeps its own.
          {"removeAreaNodeMappings", R"([{"areaId":"B","nodeId":"n3"}])", true,
           areas(
               R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"n2"},{"areaId":"A","nodeId":"n1","applied":true}]},{"id":"B","nodeMappings":[{"areaId":"B","nodeId":"n4","applied":true}]}])")},
          {"removeNodeMappingsByNodeIds", R"(["n1","n4"])", true,
           areas(
               R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"n2"}]},{"id":"B","nodeMappings":[]}])")},
          {"updateArea", R"({"id":"B","name":"Bee"})", true, ""},
          {"updateArea", R"({"id":"B","name":"Bee"})", false, ""},
          {"updateArea", R"({"id":"Q","name":"x"})", false, ""},
          {"addArea", R"({"id":"C","updatedAt":"t"})", true, ""},
          {"addArea", R"(["C"])", false, ""},
          {"setAreasActivity",
           R"([{"id":"A","lastActivity":"2024-05-01T00:00:00.000Z"},{"id":"B","lastActivity":""},{"id":"C"}])",
           true,
           areas(
               R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"n2"}],"lastActivity":"2024-05-01T00:00:00.000Z"},{"id":"B","nodeMappings":[],"name":"Bee"},{"id":"C","updatedAt":"t"}])")},
          {"setAreasActivity", R"([{"id":"A","lastActivity":"2024-05-01T00:00:00.000Z"}])", false,
           ""},
          {"removeArea", R"("B")", true, ""},
          {"removeArea", R"("B")", false, ""},
      });
}

// The second setRelations clears the doubled r1 before the merge rows. addOrUpdateRelations then
// gets r3 ahead of r1, but r1 is merged where it stands and r3 goes to the end, giving r1, r2, r3.
TEST(RelationsSlice, AppendUpdateInPlaceAndRemove) {
  Client c;
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","sourceNodeId":"a","targetNodeId":"b"}])");
  // removeRelations wants an array: the bare string r2 is refused although r2 is stored.
  runSteps(
      c, "relations",
      {
          // Appended as they are, an id already stored included.
          {"addRelations", R"([{"id":"r1","sourceNodeId":"a","targetNodeId":"b"}])", true,
           R"({"relations":[{"id":"r1","sourceNodeId":"a","targetNodeId":"b"},{"id":"r1","sourceNodeId":"a","targetNodeId":"b"}]})"},
          {"setRelations", R"([{"id":"r1","sourceNodeId":"a","targetNodeId":"b"},{"id":"r2"}])",
           true, ""},
          {"addOrUpdateRelations", R"([{"id":"r3"},{"id":"r1","name":"mention"}])", true,
           R"({"relations":[{"id":"r1","sourceNodeId":"a","targetNodeId":"b","name":"mention"},{"id":"r2"},{"id":"r3"}]})"},
          {"addOrUpdateRelations", R"([{"id":"r3"}])", false, ""},
          {"removeRelations", R"(["r1","r3"])", true, R"({"relations":[{"id":"r2"}]})"},
          {"removeRelations", R"(["r9"])", false, ""},
          {"removeRelations", R"("r2")", false, ""},
      });
}

// Labels are fixed as empty, so a state with labels has to be written out in full, as the next
// test does for l1. The string arguments are inserted as they are, so callers pass JSON text; the
// default search is therefore a pair of quotes.
std::string filters(const std::string& areaIds, const std::string& nodeTypes,
                    const std::string& sort, const std::string& search = R"("")",
                    bool exclusive = false) {
  return R"({"areaIds":)" + areaIds + R"(,"labelIds":[],"nodeTypes":)" + nodeTypes +
         R"(,"nodeOverviewSort":)" + sort + R"(,"search":)" + search +
         R"(,"showOnlyExclusiveAreaItems":)" + (exclusive ? "true" : "false") + "}";
}

// A bad payload is refused as a whole: notes with bogus stores neither, as the later state still
// has notes and links. setFilterNodeType replaces the list, which is why images, toggled on
// earlier, is gone by then.
TEST(FiltersSlice, TogglesSortAndClear) {
  Client c;
  // The sort of a new engine, seen before any setFilterSort has run.
  const std::string updDesc = R"({"field":"updatedAt","asc":false})";
  // The sort starts at updatedAt descending. Three payloads without a direction flip it to
  // ascending, descending and ascending; name then starts descending, so naming that direction
  // outright changes nothing. A direction without a field is refused, and so is the unknown field
  // title.
  runSteps(
      c, "filters",
      {
          {"addOrRemoveFilterAreaIds", R"("a1")", true, ""},
          {"addOrRemoveFilterAreaIds", R"("a2")", true, filters(R"(["a1","a2"])", "[]", updDesc)},
          // An id already chosen is removed.
          {"addOrRemoveFilterAreaIds", R"("a1")", true, filters(R"(["a2"])", "[]", updDesc)},
          {"addOrRemoveFilterAreaIds", "[1]", false, ""},
          {"addOrRemoveFilterNodeType", R"("images")", true, ""},
          {"addOrRemoveFilterNodeType", R"("pictures")", false, ""},
          {"setFilterNodeType", R"(["notes","links"])", true, ""},
          {"setFilterNodeType", R"(["notes","bogus"])", false, ""},
          {"addOrRemoveFilterLabelIds", R"("l1")", true, ""},
          {"setFilterSearch", R"("Foo")", true, ""},
          {"setFilterSearch", "3", false, ""},
          {"setShowOnlyExclusiveAreaItems", "true", true, ""},
          {"setShowOnlyExclusiveAreaItems", R"("yes")", false, ""},
          // The current field without a direction flips it; another field
          // without one sorts descending; a given direction is kept.
          {"setFilterSort", R"({"field":"updatedAt"})", true, ""},
          {"setFilterSort", R"({"field":"updatedAt"})", true, ""},
          {"setFilterSort", R"({"field":"updatedAt"})", true, ""},
          {"setFilterSort", R"({"field":"name"})", true, ""},
          {"setFilterSort", R"({"field":"name","asc":false})", false, ""},
          {"setFilterSort", R"({"asc":true})", false, ""},
          {"setFilterSort", R"({"field":"title"})", false, ""},
          {"setFilterSort", R"({"field":"createdAt","asc":true})", true,
           R"({"areaIds":["a2"],"labelIds":["l1"],"nodeTypes":["notes","links"],"nodeOverviewSort":{"field":"createdAt","asc":true},"search":"Foo","showOnlyExclusiveAreaItems":true})"},
          // clearFilter keeps the sort and the exclusive flag.
          {"clearFilter", "", true,
           filters("[]", "[]", R"({"field":"createdAt","asc":true})", R"("")", true)},
          {"clearFilter", "", false, ""},
      });
}

TEST(FiltersSlice, SortFlipTable) {
  // start goes in as a first setFilterSort and payload as a second; sort is the expected text of
  // nodeOverviewSort after both.
  struct Case {
    const char* start;
    const char* payload;
    const char* sort;
  } cases[] = {
      {R"({"field":"updatedAt","asc":false})", R"({"field":"updatedAt"})",
       R"({"field":"updatedAt","asc":true})"},
      {R"({"field":"updatedAt","asc":true})", R"({"field":"updatedAt"})",
       R"({"field":"updatedAt","asc":false})"},
      {R"({"field":"updatedAt","asc":true})", R"({"field":"name"})",
       R"({"field":"name","asc":false})"},
      {R"({"field":"updatedAt","asc":false})", R"({"field":"updatedAt","asc":false})",
       R"({"field":"updatedAt","asc":false})"},
      {R"({"field":"name","asc":false})", R"({"field":"createdAt","asc":true})",
       R"({"field":"createdAt","asc":true})"},
  };
  for (const auto& k : cases) {
    // A new Client for each row keeps the sort of one row from deciding the flip in the next.
    Client c;
    auto start = testing::parseJson(k.start);
    // start names a direction, so it is stored as given and not flipped. Where it equals the
    // initial updatedAt descending there is nothing to change, so the return value says nothing
    // about the row.
    c.engine.dispatch("filters/setFilterSort", k.start);
    // In the first row updatedAt descending, sent again without asc, becomes ascending. The fourth
    // row sends the same field with asc false and stays as it is.
    c.engine.dispatch("filters/setFilterSort", k.payload);
    auto state = testing::parseJson(c.state("filters"));
    // Only this part is turned back into text, so the other filter fields cannot break a row.
    EXPECT_EQ(json::stringify(state["nodeOverviewSort"]), k.sort) << k.start << " + " << k.payload;
  }
}

// The upgrade steps run from the item's own version up to 2. Without _persist the nodeTypes become
// the full five, the sort goes from name ascending to updatedAt descending, and nodeTypeList is
// added as []. Version 0 keeps its notes, version 1 keeps its sort as well, and version 2 gets no
// nodeTypeList.
TEST(FiltersSlice, StoredItemsAreUpgradedToVersionTwoAndStoredInThatForm) {
  struct Case {
    const char* name;
    // Each value in the item is itself JSON text inside a string, hence the escaped quotes. Fields
    // the item leaves out come back with their initial values, as areaIds does in the first row.
    std::string item;
    std::string state;
  } cases[] = {
      {"without _persist: every step",
       R"({"nodeTypes":"[\"notes\"]","nodeOverviewSort":"{\"field\":\"name\",\"asc\":true}","search":"\"x\""})",
       R"({"areaIds":[],"labelIds":[],"nodeTypes":["notes","images","videos","links","files"],"nodeOverviewSort":{"field":"updatedAt","asc":false},"search":"x","showOnlyExclusiveAreaItems":false,"nodeTypeList":[]})"},
      {"version 0: the sort and the new field",
       R"({"nodeTypes":"[\"notes\"]","nodeOverviewSort":"{\"field\":\"name\",\"asc\":true}","_persist":"{\"version\":0,\"rehydrated\":true}"})",
       R"({"areaIds":[],"labelIds":[],"nodeTypes":["notes"],"nodeOverviewSort":{"field":"updatedAt","asc":false},"search":"","showOnlyExclusiveAreaItems":false,"nodeTypeList":[]})"},
      {"version 1: an empty nodeTypeList",
       R"({"areaIds":"[\"a1\"]","nodeOverviewSort":"{\"field\":\"name\",\"asc\":true}","showOnlyExclusiveAreaItems":"true","_persist":"{\"version\":1,\"rehydrated\":true}"})",
       R"({"areaIds":["a1"],"labelIds":[],"nodeTypes":[],"nodeOverviewSort":{"field":"name","asc":true},"search":"","showOnlyExclusiveAreaItems":true,"nodeTypeList":[]})"},
      {"version 2: as stored",
       R"({"nodeOverviewSort":"{\"field\":\"name\",\"asc\":true}","_persist":"{\"version\":2,\"rehydrated\":true}"})",
       R"({"areaIds":[],"labelIds":[],"nodeTypes":[],"nodeOverviewSort":{"field":"name","asc":true},"search":"","showOnlyExclusiveAreaItems":false})"},
  };
  for (const auto& k : cases) {
    // Scheduler and storage are declared before the engine that is given both, so they are
    // destroyed after it.
    VirtualScheduler scheduler(testing::kNowMs);
    MemoryStorage storage;
    // The item has to be in storage before persistStore starts the load.
    storage.setItem("persist:filters", k.item);
    Engine engine(&storage, scheduler);
    engine.call("persistStore", "", nullptr);
    scheduler.runPending();
    EXPECT_EQ(engine.select("filters", ""), k.state) << k.name;
    // Written back at version 2, in the stored form.
    std::optional<std::string> written;
    // The value arrives through a callback, which fills the local variable by reference.
    storage.getItem("persist:filters",
                    [&](std::optional<std::string> v) { written = std::move(v); });
    // An ASSERT, since the next check dereferences the optional. A failure ends the whole test, so
    // later rows are not run.
    ASSERT_TRUE(written) << k.name;
    // The raw string takes the backslashes literally, as they are part of the stored text. Only
    // _persist is looked for; the upgraded fields are not compared in their stored form.
    EXPECT_NE(written->find(R"("_persist":"{\"version\":2,\"rehydrated\":true}")"),
              std::string::npos)
        << *written;
  }
}

TEST(FiltersSlice, SurviveARestart) {
  VirtualScheduler scheduler(testing::kNowMs);
  MemoryStorage storage;
  {
    // Lives only in this block, so the second engine can learn the filters from storage alone.
    Engine engine(&storage, scheduler);
    engine.call("persistStore", "", nullptr);
    scheduler.runPending();
    engine.dispatch("filters/setShowOnlyExclusiveAreaItems", "true");
    engine.dispatch("filters/setFilterSort", R"({"field":"name","asc":true})");
    // Takes an array and sets the whole list, unlike the toggle, which takes one id.
    engine.dispatch("filters/setFilterArea", R"(["a1"])");
    // The changes have to be in storage before the engine goes, so the queued work is run here.
    scheduler.runPending();
  }
  std::optional<std::string> item;
  storage.getItem("persist:filters", [&](std::optional<std::string> v) { item = std::move(v); });
  ASSERT_TRUE(item);
  // The whole item is compared, so a new field, another order or another version fails here.
  // nodeTypeList does not appear, because storage began without an item and there was nothing to
  // upgrade.
  EXPECT_EQ(
      *item,
      R"({"areaIds":"[\"a1\"]","labelIds":"[]","nodeTypes":"[]","nodeOverviewSort":"{\"field\":\"name\",\"asc\":true}","search":"\"\"","showOnlyExclusiveAreaItems":"true","_persist":"{\"version\":2,\"rehydrated\":true}"})");
  Engine again(&storage, scheduler);
  again.call("persistStore", "", nullptr);
  scheduler.runPending();
  // The flag, the sort and the area all differ from their initial values, so an engine that loaded
  // nothing could not pass.
  EXPECT_EQ(again.select("filters", ""),
            filters(R"(["a1"])", "[]", R"({"field":"name","asc":true})", R"("")", true));
}

}  // namespace
}  // namespace corvexa::engine
