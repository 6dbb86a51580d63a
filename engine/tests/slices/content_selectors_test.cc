// The selectors of a mind's content: which nodes and areas each list holds
// and in what order, and that each gives the same value, computed once,
// until a slice it reads changes.
#include "corvexa/engine/store/content_selectors.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/model/time/timestamp.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::parseJson;

// A selector's list of ids, joined.
std::string ids(Client& c, const std::string& selector, const std::string& args = "") {
  auto value = parseJson(c.engine.select(selector, args));
  // A result that is not an array is returned as its JSON text, so a selector that gives null
  // shows up as "null" and cannot be mistaken for an empty list.
  if (!value.IsArray()) return json::stringify(value);
  std::string out;
  for (const auto& v : value.GetArray())
    out += (out.empty() ? "" : ",") + std::string(v.IsString() ? v.GetString() : "?");
  return out;
}

void setNodes(Client& c, const std::string& list) {
  c.engine.dispatch("nodes/setNodes", R"({"nodes":)" + list + "}");
}

// A node is applied if it is no suggestion, or if it is one that was applied and not rejected. So
// "open" and "declined" drop out, while "notSugg" stays in spite of its rejected flag, which
// counts only for suggestions.
TEST(NodeSelectors, AppliedNodesAndTheirKinds) {
  Client c;
  setNodes(
      c,
      R"([{"id":"plain","type":"Note"},{"id":"open","suggestion":true},{"id":"accepted","suggestion":true,"applied":true},)"
      R"({"id":"declined","suggestion":true,"applied":true,"rejected":true},{"id":"notSugg","suggestion":false,"rejected":true}])");
  EXPECT_EQ(ids(c, "getAppliedNodes"), "plain,accepted,notSugg");
  EXPECT_EQ(c.engine.select("getNode", R"("accepted")"),
            R"({"id":"accepted","suggestion":true,"applied":true})");
  // The node exists in the slice, but a lookup by id gives null while its suggestion is still
  // open.
  EXPECT_EQ(c.engine.select("getNode", R"("open")"), "null");
  EXPECT_EQ(c.engine.select("getNode", R"("")"), "null");
  // Fewer than two kinds present: no filters to offer.
  EXPECT_EQ(c.engine.select("getUniqueNodeTypes", ""), "[]");
  // A Resource without a resource type matches every filter of resources.
  setNodes(
      c,
      R"([{"id":"n","type":"Note"},{"id":"v","type":"Resource","resource":{"type":"YoutubeLink"}},{"id":"r","type":"Resource"}])");
  EXPECT_EQ(c.engine.select("getUniqueNodeTypes", ""),
            R"(["notes","images","videos","audio","links","files"])");
  setNodes(
      c,
      R"([{"id":"n","type":"Note"},{"id":"v","type":"Resource","resource":{"type":"YoutubeLink"}}])");
  // Without the untyped resource only the kinds really present are offered: the note, and the
  // YoutubeLink counted as a video.
  EXPECT_EQ(c.engine.select("getUniqueNodeTypes", ""), R"(["notes","videos"])");
}

// Node n4 is an open suggestion. Its name contains an "i" and would match that search, so its
// absence shows that filters work on applied nodes only.
TEST(NodeSelectors, FilterNodesBySearchAreasAndKinds) {
  Client c;
  setNodes(
      c,
      R"([{"id":"n1","name":"Élan vital","type":"Note","updatedAt":"5"},)"
      R"({"id":"n2","name":"Cat pictures","type":"Resource","resource":{"type":"Image"},"updatedAt":"4"},)"
      R"({"id":"n3","name":"Some link","type":"Resource","resource":{"type":"Link"},"updatedAt":"3","areaMappings":[{"areaId":"a2","nodeId":"n3","rejected":true}]},)"
      R"({"id":"n4","name":"hidden","suggestion":true,"updatedAt":"2"}])");
  // The memberships lie on different sides: n2 is in a1 through the area's list, as a suggestion,
  // and n3 is in a2 through its own list, as rejected. The area filter has to read both.
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n2","suggestion":true}]},{"id":"a2"}])");
  // Filters of different sorts narrow each other. In the last case the kinds leave n2 and n3, area
  // a2 leaves n3, and "LINK" matches its name. Values within one filter are alternatives, as with
  // a1 and a2 giving both nodes.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> actions;
    const char* ids;
  } cases[] = {
      {"no filter", {}, "n1,n2,n3"},
      {"search ignores case, also beyond ASCII", {{"setFilterSearch", R"("éLAN")"}}, "n1"},
      {"search", {{"setFilterSearch", R"("i")"}}, "n1,n2,n3"},
      {"areas: a membership in any state counts", {{"setFilterArea", R"(["a1","a2"])"}}, "n2,n3"},
      {"areas that do not exist filter nothing", {{"setFilterArea", R"(["gone"])"}}, "n1,n2,n3"},
      {"an existing area among gone ones", {{"setFilterArea", R"(["gone","a1"])"}}, "n2"},
      {"kinds", {{"setFilterNodeType", R"(["notes","links"])"}}, "n1,n3"},
      {"kinds not present are ignored", {{"setFilterNodeType", R"(["audio"])"}}, "n1,n2,n3"},
      {"all together",
       {{"setFilterNodeType", R"(["images","links"])"},
        {"setFilterArea", R"(["a2"])"},
        {"setFilterSearch", R"("LINK")"}},
       "n3"},
  };
  for (const auto& k : cases) {
    // The filters are cleared before each case, since a value left over from the case before would
    // narrow the next result.
    c.engine.dispatch("filters/clearFilter", "");
    for (const auto& [action, payload] : k.actions)
      c.engine.dispatch(std::string("filters/") + action, payload);
    EXPECT_EQ(ids(c, "filterNodes"), k.ids) << k.name;
  }
  // With only notes in the mind, the images filter is ignored.
  setNodes(c, R"([{"id":"x","type":"Note"},{"id":"y","type":"Note"}])");
  // The cleared filters make sure that the kind filter set next is the only one that could empty
  // the list.
  c.engine.dispatch("filters/clearFilter", "");
  c.engine.dispatch("filters/setFilterNodeType", R"(["images"])");
  EXPECT_EQ(ids(c, "filterNodes"), "x,y");
}

// The open suggestion z never appears, though Zebra would sort last by name. In the name order
// "apple" comes before "Apple", as case only breaks a tie, and "Émile" before "emu", as i precedes
// u once the accent is set aside.
TEST(NodeSelectors, SortNodesByTheChosenField) {
  Client c;
  setNodes(
      c,
      R"([{"id":"b","name":"b","createdAt":"2024-03","updatedAt":"2024-09"},{"id":"E","name":"Émile","createdAt":"2024-01","updatedAt":"2024-08"},)"
      R"({"id":"A","name":"Apple","createdAt":"2024-02","updatedAt":"2024-07"},{"id":"a","name":"apple","createdAt":"2024-05","updatedAt":"2024-06"},)"
      R"({"id":"e","name":"emu","createdAt":"2024-04","updatedAt":"2024-05"},{"id":"z","name":"Zebra","suggestion":true}])");
  struct Case {
    const char* sort;
    const char* ids;
  } cases[] = {
      {R"({"field":"updatedAt","asc":false})", "b,E,A,a,e"},
      {R"({"field":"updatedAt","asc":true})", "e,a,A,E,b"},
      {R"({"field":"createdAt","asc":true})", "E,A,b,e,a"},
      // The locale's order: letters before case and accents.
      {R"({"field":"name","asc":true})", "a,A,b,E,e"},
      {R"({"field":"name","asc":false})", "e,E,b,A,a"},
  };
  for (const auto& k : cases) {
    c.engine.dispatch("filters/setFilterSort", k.sort);
    EXPECT_EQ(ids(c, "sortNodes"), k.ids) << k.sort;
  }
  // A new name takes its place; a change that keeps the names keeps the order.
  c.engine.dispatch("filters/setFilterSort", R"({"field":"name","asc":true})");
  // Node a moves from first to last place, which shows that the order follows a changed name and
  // is not kept from the earlier sort.
  c.engine.dispatch("nodes/updateNode", R"({"id":"a","name":"zoo"})");
  EXPECT_EQ(ids(c, "sortNodes"), "A,b,E,e,a");
  // Equal names keep the store's order (b moved first, being newest).
  c.engine.dispatch("nodes/updateNode", R"({"id":"b","name":"Apple","updatedAt":"2030"})");
  EXPECT_EQ(ids(c, "sortNodes"), "b,A,E,e,a");
  // The description plays no part in the order, so the result has to match the one before,
  // including the tie between b and A.
  c.engine.dispatch("nodes/updateNode", R"({"id":"e","description":"x"})");
  EXPECT_EQ(ids(c, "sortNodes"), "b,A,E,e,a");
}

// Starting from a, r1 and r2 both lead to b, which is listed once, and r3 leads to c against its
// direction. The missing node (r4), the open suggestion (r5) and the relation from a to itself
// (r6) add nothing.
TEST(NodeSelectors, ConnectedNodesIgnoreDirectionAndMissingNodes) {
  Client c;
  setNodes(
      c,
      R"([{"id":"a","name":"x"},{"id":"b","name":"y"},{"id":"c","name":"x"},{"id":"s","suggestion":true}])");
  c.engine.dispatch(
      "relations/setRelations",
      R"([{"id":"r1","sourceNodeId":"a","targetNodeId":"b"},{"id":"r2","sourceNodeId":"b","targetNodeId":"a"},)"
      R"({"id":"r3","sourceNodeId":"c","targetNodeId":"a"},{"id":"r4","sourceNodeId":"a","targetNodeId":"gone"},)"
      R"({"id":"r5","sourceNodeId":"a","targetNodeId":"s"},{"id":"r6","sourceNodeId":"a","targetNodeId":"a"}])");
  EXPECT_EQ(ids(c, "getConnectedNodes", R"("a")"), "b,c");
  // The argument may also be an object with an id. Both relations between the two nodes lead back
  // to a, again listed once.
  EXPECT_EQ(ids(c, "getConnectedNodes", R"({"id":"b"})"), "a");
  c.engine.dispatch("filters/setFilterSearch", R"("x")");
  // Of the connected nodes b and c only c is named "x". Node a matches the search as well but is
  // not its own neighbour.
  EXPECT_EQ(ids(c, "getFilteredConnectedNodes", R"("a")"), "c");
  // The first twelve characters are enough to see that the selector returns whole relations, with
  // r1 still in first place.
  EXPECT_EQ(c.engine.select("getRelations", "").substr(0, 12), R"([{"id":"r1",)");
}

// The nodes cover each state of a membership: applied on either side, applied in two areas, open,
// declined, an empty list and no list at all.
TEST(NodeSelectors, NodesByAreaSuggestedAndUncategorised) {
  Client c;
  setNodes(
      c,
      R"([{"id":"only","areaMappings":[{"areaId":"A","nodeId":"only","applied":true}]},)"
      R"({"id":"both","areaMappings":[{"areaId":"A","nodeId":"both","applied":true},{"areaId":"B","nodeId":"both","applied":true}]},)"
      R"({"id":"areaSide"},)"
      R"({"id":"pending","areaMappings":[{"areaId":"A","nodeId":"pending","suggestion":true,"applied":false,"rejected":false}]},)"
      R"({"id":"declined","areaMappings":[{"areaId":"A","nodeId":"declined","suggestion":true,"rejected":true}]},)"
      R"({"id":"empty","areaMappings":[]},{"id":"none"}])");
  // "areaSide" is in A through the area's own list only.
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"A","nodeMappings":[{"areaId":"A","nodeId":"areaSide","applied":true}]},{"id":"B"}])");
  EXPECT_EQ(ids(c, "getNodesByArea", R"("A")"), "only,both,areaSide");
  EXPECT_EQ(ids(c, "getNodesByArea", R"("")"), "");
  // With this setting a node that is also applied in another area is dropped. "both" belongs to A
  // and B and disappears, while "only" and "areaSide" remain.
  c.engine.dispatch("filters/setShowOnlyExclusiveAreaItems", "true");
  EXPECT_EQ(ids(c, "getNodesByArea", R"({"areaId":"A"})"), "only,areaSide");
  // Only undecided memberships count here; "declined" is a suggestion too, but its rejected flag
  // keeps it out.
  EXPECT_EQ(ids(c, "getSuggestedNodesByArea", R"("A")"), "pending");
  // Only suggestions, declined ones too, count as no area.
  EXPECT_EQ(ids(c, "getUncategorisedNodes"), "areaSide,pending,declined,empty,none");
}

// Node n1 is listed on both sides with different flags, n3 only on the area's side and n2 only on
// its own. The membership of "hidden" in B must not appear, because that node is an open
// suggestion.
TEST(AreaSelectors, MergedMembershipsAndTheAreaLists) {
  Client c;
  setNodes(
      c,
      R"([{"id":"n1","areaMappings":[{"areaId":"A","nodeId":"n1","applied":true,"suggestion":true}]},)"
      R"({"id":"n2","areaMappings":[{"areaId":"C","nodeId":"n2","rejected":true}]},)"
      R"({"id":"hidden","suggestion":true,"areaMappings":[{"areaId":"B","nodeId":"hidden","applied":true}]}])");
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"A","name":"Alpha","applied":true,"nodeMappings":[{"areaId":"A","nodeId":"n1","suggestion":true},{"areaId":"A","nodeId":"n3","suggestion":true}]},)"
      R"({"id":"B","name":"Beta","applied":true,"rejected":true},{"id":"C","name":"Gamma","applied":true},{"id":"D","name":"Delta"}])");
  // One entry per area and node: the node's, in the area's place.
  EXPECT_EQ(
      c.engine.select("getAreaMappings", ""),
      R"([{"areaId":"A","nodeId":"n1","applied":true,"suggestion":true},{"areaId":"A","nodeId":"n3","suggestion":true},{"areaId":"C","nodeId":"n2","rejected":true}])");
  // Unlike a node, an area needs the applied flag itself: D has no flags and is missing here, yet
  // it is among the areas that are not rejected. B is applied but rejected, so neither list has
  // it.
  EXPECT_EQ(ids(c, "getAppliedAreas"), "A,C");
  EXPECT_EQ(ids(c, "getNonRejectedAreas"), "A,C,D");
  // The lookup by id still finds the rejected area B, where getNode would hide an open suggestion.
  EXPECT_EQ(json::getString(parseJson(c.engine.select("getArea", R"("B")")), "name"), "Beta");
  EXPECT_EQ(c.engine.select("getArea", R"("Q")"), "null");
  EXPECT_EQ(ids(c, "getNodeAreas", R"("n1")"), "A");
  EXPECT_EQ(ids(c, "getNodeAreas", R"("n2")"), "");  // declined
  // A still has the undecided suggestion of n3. The only membership in C is declined, so it gives
  // no hint.
  EXPECT_EQ(ids(c, "getAreasWithAIHints"), "A");
  c.engine.dispatch("filters/setFilterSearch", R"("MM")");
  EXPECT_EQ(ids(c, "searchAreas"), "C");
  c.engine.dispatch("filters/setFilterArea", R"(["A","B"])");
  // The search for "MM" is still set and matches only Gamma. A is added because the area filter
  // names it, so chosen areas stay visible while searching. B is chosen too but stays out, being
  // rejected.
  EXPECT_EQ(ids(c, "searchAreas"), "A,C");
}

// An area's activity time is lastActivity if it has one, otherwise updatedAt. For "edge" that is
// exactly the threshold, which already counts as abandoned, although its updatedAt is much newer.
// The rejected area is in neither list.
TEST(AreaSelectors, RecentAndAbandonedAreasSplitAtTwoCalendarMonths) {
  // The fixture's now is 2023-11-14T22:13:20Z; the threshold 2023-09-14T22:13:20Z.
  Client c;
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"old","applied":true,"updatedAt":"2023-01-01T00:00:00.000Z"},)"
      R"({"id":"edge","applied":true,"updatedAt":"2023-11-01T00:00:00.000Z","lastActivity":"2023-09-14T22:13:20.000Z"},)"
      R"({"id":"u","applied":true,"updatedAt":"2023-11-10T00:00:00.000Z"},)"
      R"({"id":"l","applied":true,"updatedAt":"2023-01-01T00:00:00.000Z","lastActivity":"2023-11-01T00:00:00.000Z"},)"
      R"({"id":"m","applied":true,"updatedAt":"2023-11-12T00:00:00.000Z","lastActivity":"2023-10-01T00:00:00.000Z"},)"
      R"({"id":"n","applied":true,"updatedAt":"2023-11-05T00:00:00.000Z"},)"
      R"({"id":"rejected","applied":true,"rejected":true,"updatedAt":"2023-11-13T00:00:00.000Z"}])");
  // Newest activity first, each area by its own activity time.
  EXPECT_EQ(ids(c, "getLastUpdatedAreas"), "u,n,l,m");
  EXPECT_EQ(ids(c, "getAbandonedAreas"), "old,edge");

  // When the target month is shorter, the day is cut to its last one: 30 April gives 29 February
  // in 2024 and 28 February in 2023. January and February step back into the year before, and the
  // time of day is kept to the millisecond.
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {
      {"2024-04-30T10:00:00.000Z", "2024-02-29T10:00:00.000Z"},
      {"2023-04-30T10:00:00.000Z", "2023-02-28T10:00:00.000Z"},
      {"2024-03-31T00:00:00.000Z", "2024-01-31T00:00:00.000Z"},
      {"2024-01-15T23:59:59.999Z", "2023-11-15T23:59:59.999Z"},
      {"2024-02-01T00:00:00.000Z", "2023-12-01T00:00:00.000Z"},
  };
  for (const auto& k : cases) {
    // The parsed time is dereferenced without a check, so each "from" has to be a valid ISO
    // timestamp.
    EXPECT_EQ(formatIsoTimestamp(twoCalendarMonthsBefore(*parseIsoTimestamp(k.from))), k.to)
        << k.from;
  }
}

// Reuse is checked in three ways: by the address of the returned text, by the number of
// computations and by the stamp.
TEST(ContentSelectors, TheSameValueUntilASliceItReadsChanges) {
  Client c;
  setNodes(
      c,
      R"([{"id":"n1","name":"a","areaMappings":[{"areaId":"A","nodeId":"n1","applied":true}]},{"id":"n2","name":"b"}])");
  c.engine.dispatch("areas/setAreas", R"([{"id":"A","applied":true}])");
  auto& selectors = c.engine.selectors();
  // The addresses are kept only for comparison and are never dereferenced later, so it does not
  // matter if a cached text is replaced further down.
  const std::string* filtered = &selectors.select("filterNodes", json::Value(), "");
  const std::string* byArea = &selectors.select("getNodesByArea", json::Value("A"), R"("A")");
  // The stamp is copied, not referenced, so it still holds the old value when it is compared after
  // the filter changes.
  const std::string stamp = c.engine.stamp("filterNodes");
  // The counts are taken after the first selects, so they include the initial computation and
  // every later check is relative to them.
  int computed = selectors.computeCount("filterNodes");
  int computedByArea = selectors.computeCount("getNodesByArea");
  // Unrelated changes: the theme, the relations.
  c.engine.dispatch("theme/setLeftWidth", "400");
  c.engine.dispatch("relations/setRelations", R"([{"id":"r"}])");
  // Neither the theme nor the relations are read by these selectors, so the very same string
  // object must come back, not merely an equal one.
  EXPECT_EQ(&selectors.select("filterNodes", json::Value(), ""), filtered);
  EXPECT_EQ(&selectors.select("getNodesByArea", json::Value("A"), R"("A")"), byArea);
  EXPECT_EQ(selectors.computeCount("filterNodes"), computed);
  EXPECT_EQ(selectors.computeCount("getNodesByArea"), computedByArea);
  EXPECT_EQ(c.engine.stamp("filterNodes"), stamp);
  // An action that changes nothing keeps the value too.
  c.engine.dispatch("nodes/updateNode", R"({"id":"nope","name":"x"})");
  // The selector has to be asked again before its count is read; otherwise an unchanged count
  // could simply mean that nobody had used it.
  selectors.select("filterNodes", json::Value(), "");
  EXPECT_EQ(selectors.computeCount("filterNodes"), computed);
  // A change of what it reads computes it again.
  c.engine.dispatch("filters/setFilterSearch", R"("b")");
  EXPECT_EQ(selectors.select("filterNodes", json::Value(), ""), R"(["n2"])");
  // The filter change costs exactly one computation, though the selector was asked several times
  // in between.
  EXPECT_EQ(selectors.computeCount("filterNodes"), computed + 1);
  EXPECT_NE(c.engine.stamp("filterNodes"), stamp);
  // Removing the only member of area A changes the nodes slice, so the cached list for this
  // argument must give way to an empty one.
  c.engine.dispatch("nodes/removeNode", R"("n1")");
  EXPECT_EQ(selectors.select("getNodesByArea", json::Value("A"), R"("A")"), "[]");
}

}  // namespace
}  // namespace corvexa::engine
