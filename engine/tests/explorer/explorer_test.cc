// The explorer's lists and operations: which areas and items each sidebar
// and dialog lists, the form's rules, where a map click leads, and that every
// change is shown at once and ends with the area graph built again.
#include "corvexa/engine/explorer/explorer.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/graph/graph_selectors.h"
#include "corvexa/model/vocab/icon_type.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::parseJson;
using testing::routes;

std::string select(Client& c, const std::string& selector, const std::string& args = "") {
  return c.engine.select(selector, args);
}

// A mind of four areas: "Cooking" (applied, active a week ago), "Travel"
// (applied, idle since spring), "Garden" (a pending suggestion) and "Old"
// (declined); items n1..n5 with memberships in several states.
void seedMind(Client& c) {
  // The dates are set against the test clock, which stands at 14 November 2023: Garden's update is
  // worded "about 1 hour" and Cooking's "7 days". Moving the clock or a date changes the wording
  // that the insights test expects.
  c.engine.dispatch("areas/setAreas", R"([
    {"id":"cook","name":"Cooking","applied":true,"updatedAt":"2023-11-07T22:13:20.000Z",
     "nodeMappings":[{"areaId":"cook","nodeId":"n1","applied":true},
                     {"areaId":"cook","nodeId":"n2","applied":true},
                     {"areaId":"cook","nodeId":"n3","suggestion":true}]},
    {"id":"travel","name":"Travel","applied":true,"updatedAt":"2023-03-01T00:00:00.000Z",
     "nodeMappings":[{"areaId":"travel","nodeId":"n2","applied":true},
                     {"areaId":"travel","nodeId":"n4","suggestion":true}]},
    {"id":"garden","name":"Garden","suggestion":true,"updatedAt":"2023-11-14T21:13:20.000Z",
     "nodeMappings":[{"areaId":"garden","nodeId":"n5","suggestion":true}]},
    {"id":"old","name":"Old","applied":true,"rejected":true}
  ])");
  // Each membership is written twice, here on the item and above on its area, and both sides must
  // agree because selectors may start from either. p1 is pending and p2 declined; both have
  // "bread" in their names so that searches can show they are left out.
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[
    {"id":"n1","name":"Bread","updatedAt":"5","areaMappings":[{"areaId":"cook","nodeId":"n1","applied":true}]},
    {"id":"n2","name":"Paella in Valencia","updatedAt":"4","areaMappings":[
       {"areaId":"cook","nodeId":"n2","applied":true},{"areaId":"travel","nodeId":"n2","applied":true}]},
    {"id":"n3","name":"Soup","updatedAt":"3","areaMappings":[{"areaId":"cook","nodeId":"n3","suggestion":true}]},
    {"id":"n4","name":"Maps of Lisbon","updatedAt":"2","areaMappings":[{"areaId":"travel","nodeId":"n4","suggestion":true}]},
    {"id":"n5","name":"Tomatoes","updatedAt":"1","areaMappings":[{"areaId":"garden","nodeId":"n5","suggestion":true}]},
    {"id":"p1","name":"Pending bread","suggestion":true,"updatedAt":"0"},
    {"id":"p2","name":"Declined bread","suggestion":true,"applied":true,"rejected":true,"updatedAt":"0"}
  ]})");
}

// Hints count pending suggestions: n3, n4 and n5 give one to each area. The other two lists count
// memberships in force, so Cooking has 2 (n1, n2) and Travel 1 (n2). Old is declined and appears
// nowhere. March to mid-November is about eight and a half months, worded as "9 months".
TEST(ExplorerSelectors, InsightsCountHintsAndItemsAndWordTheTimeSince) {
  Client c;
  seedMind(c);
  EXPECT_EQ(
      select(c, "getAreaInsights"),
      R"({"aiHints":[{"id":"cook","name":"Cooking","color":null,"count":1,"elapsed":"7 days"},)"
      R"({"id":"travel","name":"Travel","color":null,"count":1,"elapsed":"9 months"},)"
      R"({"id":"garden","name":"Garden","color":null,"count":1,"elapsed":"about 1 hour"}],)"
      R"("lastUpdated":[{"id":"cook","name":"Cooking","color":null,"count":2,"elapsed":"7 days"}],)"
      R"("abandoned":[{"id":"travel","name":"Travel","color":null,"count":1,"elapsed":"9 months"}]})");
  // Joins the ids in list order, so the comparisons below check the order as well as the content.
  auto idsIn = [](const json::Value& list) {
    std::string out;
    for (const auto& e : list.GetArray())
      out += (out.empty() ? "" : ",") + json::getString(e, "id");
    return out;
  };
  // Last activity wins over the last update.
  c.engine.dispatch("areas/setAreasActivity",
                    R"([{"id":"travel","lastActivity":"2023-11-14T22:08:20.000Z"}])");
  // The new activity is five minutes before the clock's time. It takes Travel out of the abandoned
  // list and puts it ahead of Cooking, although its updatedAt is still in March.
  auto insights = parseJson(select(c, "getAreaInsights"));
  EXPECT_EQ(idsIn(insights["lastUpdated"]), "travel,cook");
  EXPECT_EQ(json::stringify(insights["lastUpdated"][0]["elapsed"]), R"("5 minutes")");
  EXPECT_EQ(json::stringify(insights["abandoned"]), "[]");
  // The hinted areas follow the memberships, as getAreasWithAIHints does: an
  // item's own accepted membership settles the area's suggestion.
  c.engine.dispatch(
      "nodes/addNodeArea",
      R"({"node":{"id":"n4"},"areaMapping":{"areaId":"travel","nodeId":"n4","applied":true}})");
  // The earlier document was a snapshot, so the selector has to be asked again after the dispatch.
  insights = parseJson(select(c, "getAreaInsights"));
  EXPECT_EQ(idsIn(insights["aiHints"]), "cook,garden");
  std::string hinted;
  // The document needs a name of its own: looping over GetArray of a temporary would read memory
  // already released.
  json::Document hintedList = parseJson(select(c, "getAreasWithAIHints"));
  for (const auto& id : hintedList.GetArray())
    hinted += (hinted.empty() ? "" : ",") + std::string(id.GetString());
  EXPECT_EQ(hinted, "cook,garden");
}

TEST(ExplorerSelectors, AreaContentsFollowTheRelatedFilterAndTheExclusiveFlag) {
  Client c;
  seedMind(c);
  // Cooking holds n1 and n2, and n2 is also in Travel. The related filter therefore leaves n2, and
  // the exclusive flag leaves n1. In exclusive mode the related filter is ignored for items but
  // still applies to suggestions, which is why n3 disappears in that row.
  struct Case {
    const char* name;
    bool exclusive;
    const char* args;
    const char* contents;
  } cases[] = {
      {"all items and suggestions", false, R"({"areaId":"cook"})",
       R"({"items":["n1","n2"],"suggested":["n3"],"hinted":[],"empty":false,"common":false})"},
      {"shared with a related area", false, R"({"areaId":"cook","related":["travel"]})",
       R"({"items":["n2"],"suggested":[],"hinted":[],"empty":false,"common":true})"},
      {"search narrows the items only", false, R"({"areaId":"cook","search":"BREAD"})",
       R"({"items":["n1"],"suggested":["n3"],"hinted":[],"empty":false,"common":false})"},
      {"exclusive items, filter ignored for items", true,
       R"({"areaId":"cook","related":["travel"]})",
       R"({"items":["n1"],"suggested":[],"hinted":[],"empty":false,"common":false})"},
      {"exclusive: suggestions with no membership in force", true, R"({"areaId":"travel"})",
       R"({"items":[],"suggested":["n4"],"hinted":[],"empty":false,"common":false})"},
      {"an area without anything", false, R"({"areaId":"old"})",
       R"({"items":[],"suggested":[],"hinted":[],"empty":true,"common":false})"},
  };
  // The flag lives in the engine's state and the rows share one client, so each row sets it, or it
  // would inherit the value of the row before.
  for (const auto& k : cases) {
    c.engine.dispatch("filters/setShowOnlyExclusiveAreaItems", k.exclusive ? "true" : "false");
    EXPECT_EQ(select(c, "getAreaContents", k.args), k.contents) << k.name;
  }
  // An item of the area with a pending suggestion elsewhere carries a hint.
  c.engine.dispatch("filters/setShowOnlyExclusiveAreaItems", "false");
  c.engine.dispatch(
      "nodes/addNodeArea",
      R"({"node":{"id":"n1"},"areaMapping":{"areaId":"garden","nodeId":"n1","suggestion":true}})");
  EXPECT_EQ(
      json::stringify(parseJson(select(c, "getAreaContents", R"({"areaId":"cook"})"))["hinted"]),
      R"(["n1"])");
}

// Entries that are unknown or not strings, such as "missing" and 7, are skipped without leaving a
// gap. The argument has to be a bare array; an object with an ids member gives nothing.
TEST(ExplorerSelectors, RecordsByIdsInTheOrderAsked) {
  Client c;
  seedMind(c);
  auto idsOf = [&](const char* selector, const char* args) {
    std::string out;
    // Kept in a local because the loop refers into it.
    json::Document records = parseJson(select(c, selector, args));
    for (const auto& r : records.GetArray())
      out += (out.empty() ? "" : ",") + json::getString(r, "id");
    return out;
  };
  EXPECT_EQ(idsOf("getNodesByIds", R"(["n3","missing","n1",7])"), "n3,n1");
  EXPECT_EQ(idsOf("getNodesByIds", "[]"), "");
  EXPECT_EQ(idsOf("getNodesByIds", R"({"ids":["n1"]})"), "");
  EXPECT_EQ(idsOf("getAreasByIds", R"(["garden","cook"])"), "garden,cook");
  // Whole records: the name comes along.
  json::Document one = parseJson(select(c, "getNodesByIds", R"(["n1"])"));
  json::Document node = parseJson(select(c, "getNode", R"("n1")"));
  // Equality alone would also hold for two missing names, so the next check makes sure that there
  // is a name.
  EXPECT_EQ(json::getString(one[0], "name"), json::getString(node, "name"));
  EXPECT_FALSE(json::getString(node, "name").empty());
}

// Area A shares items with five areas: the sidebar shows three of them and
// sums up the other two, or all five once asked.
TEST(ExplorerSelectors, RelatedAreaCardsShowThreeAndSumUpTheRest) {
  Client c;
  // Registers the graph selectors on this client with a function that returns 7 at each call, so
  // the outcome does not vary between runs.
  graph::addGraphSelectors(c.engine.selectors(), [] { return int64_t{7}; });
  auto member = [](const char* area, const char* node) {
    return std::string(R"({"areaId":")") + area + R"(","nodeId":")" + node + R"(","applied":true})";
  };
  std::string areas = "[";
  // A's items decide the "common" numbers: B shares n1 and n2, E shares n5 and n1, and C, D and F
  // share one item each. G has no items and gets no edge.
  const std::vector<std::pair<const char*, std::vector<const char*>>> spec = {
      {"A", {"n1", "n2", "n3", "n4", "n5"}},
      {"B", {"n1", "n2"}},
      {"C", {"n3"}},
      {"D", {"n4"}},
      {"E", {"n5", "n1"}},
      {"F", {"n2"}},
      {"G", {}}};
  // Edges are collected in a string of their own because they come after the node list in the
  // finished JSON, while one loop builds both.
  std::string graph = R"({"nodes":[)", edges;
  for (const auto& [id, items] : spec) {
    // The string starts with "[", so a length above one means that a record is already there and a
    // comma is due.
    if (areas.size() > 1) areas += ",";
    // The name's closing quote comes from the next literal. For C the inserted piece closes the
    // name itself and leaves "teal" open, so that same quote then closes the colour.
    areas += std::string(R"({"id":")") + id + R"(","name":"Area )" + id +
             (std::string(id) == "C" ? R"(","color":"teal)" : "") +
             R"(","applied":true,"nodeMappings":[)";
    for (size_t i = 0; i < items.size(); ++i) areas += (i ? "," : "") + member(id, items[i]);
    areas += "]}";
    graph += std::string(graph.back() == '[' ? "" : ",") + R"({"id":")" + id +
             R"(","name":"Area )" + id + R"("})";
    // Edges run only from A and carry equal weights. A itself and G are passed over, which leaves
    // G as the area without relations.
    if (std::string(id) != "A" && std::string(id) != "G") {
      edges += std::string(edges.empty() ? "" : ",") + R"({"source":"A","target":")" + id +
               R"(","weight":1})";
    }
  }
  // The closing brackets are added only here, once the loop has written its last record.
  c.engine.dispatch("areas/setAreas", areas + "]");
  c.engine.dispatch("areas/setAreaGraph", graph + R"(],"edges":[)" + edges + "]}");
  c.engine.dispatch("nodes/setNodes",
                    R"({"nodes":[{"id":"n1"},{"id":"n2"},{"id":"n3"},{"id":"n4"},{"id":"n5"}]})");

  // B, C and D are shown and E and F are summed up: 2 areas with 2 + 1 = 3 common items. E shares
  // more with A than C does and still comes later, so the cards are not sorted by that number.
  EXPECT_EQ(select(c, "getRelatedAreaCards", R"({"areaId":"A"})"),
            R"({"shown":[{"id":"B","name":"Area B","color":null,"common":2},)"
            R"({"id":"C","name":"Area C","color":"teal","common":1},)"
            R"({"id":"D","name":"Area D","color":null,"common":1}],)"
            R"("more":{"areas":2,"common":3}})");
  json::Document all = parseJson(select(c, "getRelatedAreaCards", R"({"areaId":"A","all":true})"));
  // With "all" set, the five related areas are shown and nothing is left to sum up, so "more" is
  // null.
  EXPECT_EQ(all["shown"].Size(), 5u);
  EXPECT_TRUE(all["more"].IsNull());
  // Three or fewer: no "more" card; none at all for an area without relations.
  EXPECT_EQ(select(c, "getRelatedAreaCards", R"({"areaId":"B"})"),
            R"({"shown":[{"id":"A","name":"Area A","color":null,"common":2}],"more":null})");
  // G stands in the graph without an edge, and the answer is an empty list rather than null.
  EXPECT_EQ(select(c, "getRelatedAreaCards", R"({"areaId":"G"})"), R"({"shown":[],"more":null})");
}

TEST(ExplorerSelectors, UncategorisedSearchMatchesNamesTrimmedAndInAnyCase) {
  Client c;
  seedMind(c);
  // The list without a search serves as the reference: an empty search or one of spaces only must
  // give the same text.
  const std::string all = select(c, "getUncategorisedNodes");
  EXPECT_EQ(select(c, "searchUncategorisedNodes", R"({"search":""})"), all);
  EXPECT_EQ(select(c, "searchUncategorisedNodes", R"({"search":"   "})"), all);
  json::Document ids = parseJson(all);
  // Guards the reads of ids[0] below, which need at least one entry.
  ASSERT_GT(ids.Size(), 0u);
  // Stringify puts the quotes round the id, which makes it the JSON argument that getNode takes.
  json::Document first = parseJson(select(c, "getNode", json::stringify(ids[0])));
  std::string name = json::getString(first, "name");
  // Upper case, with spaces round it, the middle of the name.
  std::string typed = "  " + name.substr(1, 3) + " ";
  // toupper is undefined for negative values, so the character is made unsigned first. If the
  // first name is "Soup", the text typed becomes "  OUP ".
  for (auto& ch : typed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  json::Document found =
      parseJson(select(c, "searchUncategorisedNodes", R"({"search":")" + typed + R"("})"));
  // Three letters could match further names, so only the first hit is pinned down.
  ASSERT_GE(found.Size(), 1u);
  EXPECT_EQ(json::stringify(found[0]), json::stringify(ids[0]));
  EXPECT_EQ(select(c, "searchUncategorisedNodes", R"({"search":"no such name"})"), "[]");
  // Applied items of an area never match.
  EXPECT_EQ(select(c, "searchUncategorisedNodes", R"({"search":"bread"})"), "[]");
}

// Items with nothing but suggested memberships, n3 to n5, can be picked, since it is the item's
// own state that counts. p1 and p2 are themselves suggestions and stay out.
TEST(ExplorerSelectors, ItemPickerListsAppliedNodesWithThePinnedOnesLast) {
  Client c;
  seedMind(c);
  // Suggested and declined items are not items yet.
  EXPECT_EQ(select(c, "getPickerNodes", R"({"search":"bread"})"), R"(["n1"])");
  // Pinned items are not added or dropped; they move from their places to the end, n1 before n3.
  EXPECT_EQ(select(c, "getPickerNodes", R"({"pinned":["n1","n3"]})"),
            R"(["n2","n4","n5","n1","n3"])");
  EXPECT_EQ(select(c, "getPickerNodes", R"({"search":"xyz"})"), "[]");
}

TEST(ExplorerSelectors, IconSearchKeepsEveryMatchAndNeverTheNoIconGlyph) {
  Client c;
  auto all = parseJson(select(c, "getPickerIcons", R"({"search":""})"));
  // Exactly one icon is missing from the full list, and the loop below shows that it is not there
  // under its name.
  EXPECT_EQ(all.Size(), icons().size() - 1);
  for (const auto& v : all.GetArray()) EXPECT_STRNE(v.GetString(), "Prohibit");
  size_t arrows = 0;
  // Counts the expected matches straight from the icon list, so the test still holds when icons
  // are added.
  for (std::string_view name : icons()) arrows += name.find("Arrow") != std::string_view::npos;
  auto found = parseJson(select(c, "getPickerIcons", R"({"search":"arrow"})"));
  // Makes sure that there are many matches, so that a cap on the number of results would be
  // noticed.
  EXPECT_GT(arrows, 50u);
  EXPECT_EQ(found.Size(), arrows);
  for (const auto& v : found.GetArray())
    EXPECT_NE(std::string_view(v.GetString()).find("Arrow"), std::string_view::npos);
  // "prohib" fits both Prohibit and ProhibitInset. Only the exact no-icon name is held back, not
  // the names that begin with it.
  EXPECT_EQ(select(c, "getPickerIcons", R"({"search":"prohib"})"), R"(["ProhibitInset"])");
}

TEST(ExplorerSelectors, AreaFormRules) {
  struct Case {
    const char* name;
    std::string areaName, description;
    bool connected;
    size_t items;
    // An empty string means that the field has no error, as in the result of validateAreaForm.
    const char *nameError, *descriptionError, *itemsError;
  } cases[] = {
      {"valid", "Cooking", "", false, 0, "", "", ""},
      {"empty name", "", "", false, 0, "Name is required", "", ""},
      {"blank name", "   ", "", false, 0, "Name is required", "", ""},
      {"50 characters beyond ASCII",
       std::string(25, 'a') + std::string(25 * 0, 'b') +
           [] {
             // Each é takes two bytes in UTF-8, so this name has 75 bytes but 50 characters. It
             // has to pass, which shows that the limit counts characters.
             std::string s;
             for (int i = 0; i < 25; ++i) s += "é";
             return s;
           }(),
       "", false, 0, "", "", ""},
      {"51 characters", std::string(51, 'a'), "", false, 0, "Name must be at most 50 characters",
       "", ""},
      {"255-character description", "A", std::string(255, 'd'), false, 0, "", "", ""},
      {"256-character description", "A", std::string(256, 'd'), false, 0, "",
       "Description must be at most 255 characters", ""},
      {"connected without items", "A", "", true, 0, "", "", "Connect at least one item"},
      {"connected with an item", "A", "", true, 1, "", "", ""},
  };
  for (const auto& k : cases) {
    // The number of items matters only when connected is true: zero items pass in the first row
    // and fail in the row "connected without items".
    AreaFormErrors e = validateAreaForm(k.areaName, k.description, k.connected, k.items);
    EXPECT_EQ(e.name, k.nameError) << k.name;
    EXPECT_EQ(e.description, k.descriptionError) << k.name;
    EXPECT_EQ(e.items, k.itemsError) << k.name;
  }
}

TEST(ExplorerSelectors, ChooserUncategorisedPicksAndTheFrame) {
  Client c;
  seedMind(c);
  // Case is ignored, and creating is offered only when a typed name matches no area, as with "Zoo"
  // below.
  EXPECT_EQ(select(c, "searchChooserAreas", R"({"search":"TRA"})"),
            R"({"ids":["travel"],"canCreate":false})");
  EXPECT_EQ(select(c, "searchChooserAreas", R"({"search":"Zoo"})"),
            R"({"ids":[],"canCreate":true})");
  // The full choice holds just the accepted areas: the pending Garden and the declined Old are
  // left out. An empty search offers no creation.
  EXPECT_EQ(select(c, "searchChooserAreas", R"({"search":""})"),
            R"({"ids":["cook","travel"],"canCreate":false})");
  // n3, n4 and n5 have only suggestions: uncategorised.
  EXPECT_EQ(select(c, "getUncategorisedSuggestedFor", R"({"areaId":"travel"})"), R"(["n4"])");
  EXPECT_EQ(select(c, "getUncategorisedSuggestedFor", R"({"areaId":"cook"})"), R"(["n3"])");
  // Without an area there is nothing to suggest for, so the answer is an empty list.
  EXPECT_EQ(select(c, "getUncategorisedSuggestedFor", R"({"areaId":""})"), "[]");

  // Before any onboarding steps are stored no popup is due, and the insights are free to show.
  EXPECT_EQ(select(c, "getExplorerFrame"), R"({"empty":false,"showInsights":true,"popup":null})");
  c.engine.dispatch(
      "user/setOnboardingSteps",
      R"([{"id":1,"key":"INTRODUCING_AREAS_POPUP","isCompleted":false},{"id":2,"key":"AREA_INSIGHT_PANEL_POPUP","isCompleted":false},)"
      R"({"id":3,"key":"SMART_AREA_SUGGESTIONS_POPUP","isCompleted":false}])");
  // The third step is chosen although the two before it are unfinished too, so the choice does not
  // follow the list order. While this popup is due the insights stay hidden.
  EXPECT_EQ(select(c, "getExplorerFrame"),
            R"({"empty":false,"showInsights":false,"popup":"SMART_AREA_SUGGESTIONS_POPUP"})");
  // Finishing step 3 lets the insight panel's popup through, and the insights return with it
  // because that popup belongs beside them.
  c.engine.dispatch("user/updateOnboardingSteps", R"({"id":3,"isCompleted":true})");
  EXPECT_EQ(select(c, "getExplorerFrame"),
            R"({"empty":false,"showInsights":true,"popup":"AREA_INSIGHT_PANEL_POPUP"})");
  // Only suggestions: the mosaic, but no insights column.
  c.engine.dispatch("areas/setAreas",
                    R"([{"id":"g","suggestion":true},{"id":"x","rejected":true}])");
  EXPECT_EQ(select(c, "getExplorerFrame"),
            R"({"empty":false,"showInsights":false,"popup":"AREA_INSIGHT_PANEL_POPUP"})");
  // Declined areas do not count as content, even with applied still true, so the explorer is empty
  // again.
  c.engine.dispatch("areas/setAreas", R"([{"id":"x","applied":true,"rejected":true}])");
  EXPECT_EQ(json::stringify(parseJson(select(c, "getExplorerFrame"))["empty"]), "true");
}

TEST(ExplorerSelectors, WhereAMapClickLeads) {
  Client c;
  // A vertex of type 1 carries an area's id as it is, while type 0 ids have a prefix: "node-n7"
  // opens item n7 within the current area and "group-travel" stays in the current area. In the
  // uncategorized view no path is given; an area is picked as suggestedArea, clicking
  // "uncategorized" clears the pick, and an item does nothing.
  struct Case {
    const char* args;
    const char* answer;
  } cases[] = {
      {R"({"slug":"m1","areaId":"cook","vertexId":"node-n7","vizNodeType":0})",
       R"({"path":"/m1/explorer/cook/n7"})"},
      {R"({"slug":"m1","areaId":"cook","vertexId":"group-travel","vizNodeType":0})",
       R"({"path":"/m1/explorer/cook"})"},
      {R"({"slug":"m1","areaId":"cook","vertexId":"travel","vizNodeType":1})",
       R"({"path":"/m1/explorer/travel"})"},
      {R"({"slug":"m1","vertexId":"uncategorized","vizNodeType":1})",
       R"({"path":"/m1/explorer/uncategorized"})"},
      {R"({"slug":"m1","areaId":"uncategorized","vertexId":"travel","vizNodeType":1,"uncategorized":true})",
       R"({"suggestedArea":"travel"})"},
      {R"({"slug":"m1","areaId":"uncategorized","vertexId":"uncategorized","vizNodeType":1,"uncategorized":true})",
       R"({"suggestedArea":null})"},
      {R"({"slug":"m1","areaId":"uncategorized","vertexId":"node-n1","vizNodeType":0,"uncategorized":true})",
       R"({})"},
  };
  for (const auto& k : cases) EXPECT_EQ(select(c, "getExplorerClick", k.args), k.answer) << k.args;
}

// ---- operations ----

struct Mind : Client {
  Mind() {
    signIn();
    access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
    seedMind(*this);
    engine.dispatch("knowledgeBases/setLastUpdate", "1");
  }
  // The method must match exactly, but the address only has to contain the part. "/areas/cook"
  // would therefore also count requests to "/areas/cook/nodes/n1"; give as much of the path as the
  // check needs.
  size_t sent(const std::string& method, const std::string& part) {
    size_t n = 0;
    for (const auto& e : transport.exchanges())
      n += e.request.method == method && e.request.url.find(part) != std::string::npos;
    return n;
  }
  // Returns the field as JSON text, so the number 1 compares as "1" and a text would keep its
  // quotes. "<undefined>" tells an absent field from one that holds null.
  std::string field(const std::string& slice, const std::string& name) {
    auto state = parseJson(this->state(slice));
    const json::Value* v = json::member(state, name);
    return v ? json::stringify(*v) : "<undefined>";
  }
  std::string graphIds() {
    auto state = parseJson(this->state("areas"));
    std::string out;
    if (!state.HasMember("areaGraph") || !state["areaGraph"].IsObject()) return "<none>";
    for (const auto& n : state["areaGraph"]["nodes"].GetArray())
      out += (out.empty() ? "" : ",") + json::getString(n, "id");
    return out;
  }
  // Gives the flags that are set, joined together, so "applied" also says that rejected is not
  // set. An area with neither gives an empty string and an unknown one "<missing>".
  std::string areaFlags(const std::string& id) {
    auto state = parseJson(this->state("areas"));
    for (const auto& a : state["areas"].GetArray()) {
      if (json::getString(a, "id") == id)
        return std::string(json::getBool(a, "applied") ? "applied" : "") +
               (json::getBool(a, "rejected") ? "rejected" : "");
    }
    return "<missing>";
  }
};

TEST(ExplorerOperations, SuggestedAreasChangeAtOnceAndStayChangedWhenTheServerFails) {
  // Both runs must end in the same state, because a failed request does not take the change back.
  for (bool serverFails : {false, true}) {
    Mind c;
    c.transport.setResponder(routes({
        {"PATCH", "/core/areas/garden/apply", serverFails ? 500 : 200,
         envelope(
             R"({"area":{"id":"garden","name":"Garden","suggestion":true,"applied":true},"suggestedNodes":[]})")},
        {"GET", "/core/areas/old/reject", serverFails ? 500 : 200,
         envelope(R"({"id":"old","rejected":true})")},
    }));
    auto accepted = c.start("acceptAreaSuggestion", R"("garden")");
    // Answered and shown before the server has said anything.
    EXPECT_TRUE(accepted->finished);
    EXPECT_EQ(accepted->result, "true");
    EXPECT_EQ(c.areaFlags("garden"), "applied");
    // The graph is already built again from the changed areas before the server has answered, with
    // the uncategorized vertex in last place.
    EXPECT_EQ(c.graphIds(), "cook,travel,garden,old,uncategorized");
    EXPECT_NE(c.field("knowledgeBases", "lastUpdate"), "1");
    c.scheduler.runPending();
    EXPECT_EQ(c.areaFlags("garden"), "applied") << (serverFails ? "failure" : "success");
    // Exactly one request in both runs: a failure is not followed by a second attempt.
    EXPECT_EQ(c.sent("PATCH", "/areas/garden/apply"), 1u);
  }
  Mind c;
  // Declining goes out as a GET, unlike accepting, which uses PATCH; a route with another method
  // would not match.
  c.transport.setResponder(routes({{"GET", "/core/areas/garden/reject", 500, "{}"}}));
  c.start("rejectAreaSuggestion", R"("garden")");
  // A suggestion declined leaves the graph at once.
  EXPECT_EQ(c.areaFlags("garden"), "rejected");
  EXPECT_EQ(c.graphIds(), "cook,travel,old,uncategorized");
  c.scheduler.runPending();
  EXPECT_EQ(c.areaFlags("garden"), "rejected");
}

TEST(ExplorerOperations, AreaFormRefusesWithoutSendingAndCreatesWithItsItems) {
  Mind c;
  // The id a9 is known only from the answer to the first route, so the request that links n1 can
  // only follow the one that creates the area.
  c.transport.setResponder(routes({
      {"POST", "/core/areas", 200,
       envelope(R"({"id":"a9","name":"Baking","color":"accent","applied":true})")},
      {"POST", "/core/areas/a9/nodes/n1", 200,
       envelope(R"({"areaId":"a9","nodeId":"n1","applied":true})")},
      {"POST", "/onboarding/steps", 200, envelope("{}")},
  }));
  auto refused =
      c.run("submitAreaForm", R"({"area":{"name":"Baking"},"nodeIds":[],"connected":true})");
  // The result names just the fields at fault. An errors member instead of an area tells the form
  // that it was refused.
  EXPECT_EQ(refused.result, R"({"errors":{"items":"Connect at least one item"}})");
  auto tooLong =
      c.run("submitAreaForm", R"({"area":{"name":")" + std::string(51, 'x') +
                                  R"(","description":")" + std::string(256, 'y') + R"("}})");
  EXPECT_EQ(
      tooLong.result,
      R"({"errors":{"name":"Name must be at most 50 characters","description":"Description must be at most 255 characters"}})");
  // Both refusals are settled by the form's rules alone; no request may have gone out before the
  // valid form is sent.
  EXPECT_EQ(c.transport.exchanges().size(), 0u);

  auto made = c.run(
      "submitAreaForm",
      R"({"area":{"name":"Baking","color":"","icon":null},"nodeIds":["n1"],"connected":true})");
  // The area in the result is the one the server made, with its real id.
  EXPECT_EQ(json::getString(parseJson(made.result)["area"], "id"), "a9");
  // No colour chosen: created in the accent colour; no icon chosen: null.
  auto body = parseJson(c.transport.exchanges().front().request.body);
  EXPECT_EQ(json::getString(body, "color"), "accent");
  EXPECT_TRUE(body["icon"].IsNull());
  // The new area joins after the existing ones and ahead of uncategorized.
  EXPECT_EQ(c.graphIds(), "cook,travel,garden,old,a9,uncategorized");
}

TEST(ExplorerOperations, SortingConnectingAndUnlinkingItems) {
  Mind c;
  // Two answers have status 200 but wrap null with the envelope's second argument set. They stand
  // for refusals by the server: linking n5 to Travel and unlinking n2 from Cooking.
  c.transport.setResponder(routes({
      {"POST", "/core/areas/travel/nodes/n4", 200,
       envelope(R"({"areaId":"travel","nodeId":"n4","applied":true})")},
      {"POST", "/core/areas/travel/nodes/n5", 200, envelope("null", true)},
      {"POST", "/core/areas/cook/nodes/n4", 200,
       envelope(R"({"areaId":"cook","nodeId":"n4","applied":true})")},
      {"DELETE", "/core/areas/cook/nodes/n1", 200, envelope(R"({"areaId":"cook","nodeId":"n1"})")},
      {"DELETE", "/core/areas/cook/nodes/n2", 200, envelope("null", true)},
      {"POST", "/onboarding/steps", 200, envelope("{}")},
  }));
  // No area chosen: nothing is sent.
  EXPECT_EQ(c.run("assignAreaToItems", R"({"area":"","nodeIds":["n4"]})").result, R"({"count":0})");
  EXPECT_EQ(c.transport.exchanges().size(), 0u);
  // n4 is linked and n5 refused, so the count is 1. A partial failure gives one report for the
  // whole batch and does not undo what worked.
  auto sorted = c.run("assignAreaToItems", R"({"area":"travel","nodeIds":["n4","n5"]})");
  EXPECT_EQ(sorted.result, R"({"count":1})");
  EXPECT_EQ(sorted.reports,
            std::vector<std::string>{"error: failed to apply area to some of items"});
  // n4 has a membership in force now and leaves the list; n5 stays because its request failed.
  EXPECT_EQ(select(c, "getUncategorisedNodes"), R"(["n3","n5"])");

  // Connect: n1 stays, n2 leaves, n4 joins.
  c.run("connectAreaItems", R"({"area":"cook","nodeIds":["n1","n4"]})");
  // Only the difference is sent. Cooking had n1 and n2 and should have n1 and n4, so there is one
  // link, one removal and nothing for n1.
  EXPECT_EQ(c.sent("POST", "/areas/cook/nodes/n4"), 1u);
  EXPECT_EQ(c.sent("DELETE", "/areas/cook/nodes/n2"), 1u);
  EXPECT_EQ(c.sent("POST", "/areas/cook/nodes/n1"), 0u);
  EXPECT_EQ(c.sent("DELETE", "/areas/cook/nodes/n1"), 0u);

  // Unlinking: a failure reports, keeps the membership and leaves the graph.
  c.engine.dispatch("knowledgeBases/setLastUpdate", "2");
  // n2 is the item whose removal the routes refuse. lastUpdate was set to 2 just before, because
  // the earlier operations may have moved it off its starting value.
  auto failed = c.run("removeAreaItem", R"({"area":"cook","node":"n2"})");
  EXPECT_EQ(failed.result, "null");
  EXPECT_EQ(failed.reports, std::vector<std::string>{"error: failed to remove area from item"});
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), "2");
  auto removed = c.run("removeAreaItem", R"({"area":"cook","node":"n1"})");
  EXPECT_NE(removed.result, "null");
  // A removal that worked moves lastUpdate away from 2, which the failed one did not.
  EXPECT_NE(c.field("knowledgeBases", "lastUpdate"), "2");
  // n2 stays: its removal failed while connecting and again here.
  EXPECT_EQ(select(c, "getNodesByArea", R"("cook")"), R"(["n2","n4"])");
}

TEST(ExplorerOperations, EnteringFetchesWhatTheViewNeedsInParallel) {
  Mind c;
  c.transport.setResponder(routes({
      {"GET", "/core/areas/graph", 200, envelope(R"({"nodes":[{"id":"cook"}],"edges":[]})")},
      {"GET", "/core/areas/activity", 200, envelope("[]")},
      {"GET", "/core/areas/cook", 200, envelope(R"({"id":"cook","name":"Cooking"})")},
  }));
  // An empty areaId means the overview, which needs the graph and the activity.
  auto overview = c.start("enterExplorer", R"({"areaId":""})");
  EXPECT_EQ(c.transport.exchanges().size(), 2u) << "both sent before either answer";
  c.scheduler.runPending();
  EXPECT_TRUE(overview->finished);
  EXPECT_EQ(c.sent("GET", "/areas/graph"), 1u);
  EXPECT_EQ(c.sent("GET", "/areas/activity"), 1u);
  // The overview is entered once its graph is in, while the activity read is
  // still going; the activity fills the areas when it comes.
  auto graphOnly = routes(
      {{"GET", "/core/areas/graph", 200, envelope(R"({"nodes":[{"id":"cook"}],"edges":[]})")}});
  // An empty optional leaves a request unanswered until respond is called for it; other requests
  // go on to the graph route.
  c.transport.setResponder([graphOnly](const HttpRequest& r) -> std::optional<TransportResult> {
    if (r.url.find("/areas/activity") != std::string::npos) return std::nullopt;  // pending
    return graphOnly(r);
  });
  auto early = c.start("enterExplorer", R"({"areaId":""})");
  c.scheduler.runPending();
  EXPECT_TRUE(early->finished);
  EXPECT_EQ(early->result, "true");
  // The first entry already made an activity request that was answered. The loop runs to the end
  // and keeps the last match, which is the one still waiting.
  size_t activity = 0;
  for (size_t i = 0; i < c.transport.exchanges().size(); ++i) {
    if (c.transport.exchanges()[i].request.url.find("/areas/activity") != std::string::npos)
      activity = i;
  }
  // Answering the wrong exchange would make the check below meaningless, so the test stops unless
  // the one found is still open.
  ASSERT_FALSE(c.transport.exchanges()[activity].answered);
  c.transport.respond(activity, 200,
                      envelope(R"([{"id":"cook","lastActivity":"2024-01-02T03:04:05.000Z"}])"));
  c.scheduler.runPending();
  EXPECT_NE(c.field("areas", "areas").find("2024-01-02T03:04:05.000Z"), std::string::npos);
  // The former responder would leave activity requests hanging and has no route for a single area,
  // so the full set is put back.
  c.transport.setResponder(routes({
      {"GET", "/core/areas/graph", 200, envelope(R"({"nodes":[{"id":"cook"}],"edges":[]})")},
      {"GET", "/core/areas/activity", 200, envelope("[]")},
      {"GET", "/core/areas/cook", 200, envelope(R"({"id":"cook","name":"Cooking"})")},
  }));
  // An area with a graph stored reads only the area.
  c.run("enterExplorer", R"({"areaId":"cook"})");
  // The count of 2 comes from the two overview entries above; entering the area has added no graph
  // request.
  EXPECT_EQ(c.sent("GET", "/areas/graph"), 2u);
  EXPECT_EQ(c.sent("GET", "/areas/cook"), 1u);
  // Remembers the number so far, to show that "uncategorized" adds no request when a graph is
  // stored.
  const size_t sent = c.transport.exchanges().size();
  EXPECT_EQ(c.run("enterExplorer", R"({"areaId":"uncategorized"})").result, "true");
  EXPECT_EQ(c.transport.exchanges().size(), sent);
  // Opened right at "uncategorized" without a graph: built here, nothing read.
  Mind fresh;
  // The area id may also come as a bare string instead of an object.
  EXPECT_EQ(fresh.run("enterExplorer", R"("uncategorized")").result, "true");
  EXPECT_EQ(fresh.transport.exchanges().size(), 0u);
  // The graph is made from the seeded areas in their order, with uncategorized added at the end.
  EXPECT_EQ(fresh.graphIds(), "cook,travel,garden,old,uncategorized");
}

}  // namespace
}  // namespace corvexa::engine
