// The library screen's rules against a scripted server in virtual time: the
// overview's list, kind groups, area tags and their fit on one line, the
// filter operations with the redraw signal, suggestion decisions, pictures,
// and the bulk deletion.
#include "corvexa/engine/library/library.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::parseJson;
using testing::Route;
using testing::routes;

// A signed-in client that also holds a token for knowledge base k1 with the right to modify it.
// Tests build a new one wherever filters or sent requests from an earlier case would disturb the
// next.
struct Library : Client {
  Library() {
    signIn();
    access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
  }
  std::string select(const std::string& name, const std::string& args = "") {
    return engine.select(name, args);
  }
  // Reads the redraw stamp from the knowledge base state; -1 means it is missing or not a number,
  // which no scheduler time in these tests should equal.
  int64_t lastUpdate() {
    auto kb = parseJson(state("knowledgeBases"));
    const json::Value* v = json::member(kb, "lastUpdate");
    return v && v->IsNumber() ? v->GetInt64() : -1;
  }
  // Adds each comparison as 0 or 1, giving the number of requests sent with this method since the
  // client was made.
  size_t sent(const std::string& method) {
    size_t n = 0;
    for (const auto& e : transport.exchanges()) n += e.request.method == method;
    return n;
  }
};

// Items of two kinds with names, dates and memberships; one suggestion that
// was never accepted (not an item of the library).
constexpr const char* kMind = R"({"nodes":[
  {"id":"n1","name":"banana bread","type":"Note","createdAt":"2024-01-03T00:00:00.000Z","updatedAt":"2024-03-01T00:00:00.000Z",
   "areaMappings":[{"areaId":"a1","nodeId":"n1","applied":true,"suggestion":false,"rejected":false}]},
  {"id":"n2","name":"Apple pie","type":"Note","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-02-01T00:00:00.000Z"},
  {"id":"n3","name":"cherry photo","type":"Resource","resource":{"type":"Image"},"createdAt":"2024-01-02T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z",
   "areaMappings":[{"areaId":"a2","nodeId":"n3","applied":false,"suggestion":true,"rejected":false}]},
  {"id":"s1","name":"banana suggestion","type":"Note","suggestion":true,"applied":false,"updatedAt":"2024-04-01T00:00:00.000Z"}
]})";
// The ids match the memberships in kMind: n1 is an applied member of a1, while n3 is only
// suggested for a2.
constexpr const char* kAreas =
    R"([{"id":"a1","name":"Baking","color":"red","applied":true},{"id":"a2","name":"Fruit","color":"green","applied":true}])";

// Each case applies its actions in order to kMind and compares the ids that are left. By default
// the update dates give n1 (March), n2 (February), n3 (January). s1 has the newest date of the
// four and also contains "banana", so it would show up in the default and search cases if
// suggestions were let in.
TEST(LibraryNodes, AreTheFilteredItemsInTheSortOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> actions;  // "type|payload"
    const char* want;
  } cases[] = {
      {"default: newest update first, suggestions left out", {}, R"(["n1","n2","n3"])"},
      {"search ignores case", {R"(filters/setFilterSearch|"BANANA")"}, R"(["n1"])"},
      {"an area filter naming only a deleted area filters nothing",
       {R"(filters/setFilterArea|["gone"])"},
       R"(["n1","n2","n3"])"},
      {"an area filter keeps members in any state",
       {R"(filters/setFilterArea|["a2","gone"])"},
       R"(["n3"])"},
      {"kinds present: images", {R"(filters/setFilterNodeType|["images"])"}, R"(["n3"])"},
      {"by creation, ascending",
       {R"(filters/setFilterSort|{"field":"createdAt","asc":true})"},
       R"(["n2","n3","n1"])"},
      {"choosing Name while sorting by date sorts names descending",
       {R"(filters/setFilterSort|{"field":"name"})"},
       R"(["n3","n1","n2"])"},
      {"choosing Name again sorts them ascending",
       {R"(filters/setFilterSort|{"field":"name"})", R"(filters/setFilterSort|{"field":"name"})"},
       R"(["n2","n1","n3"])"},
      {"choosing the current date field again flips it",
       {R"(filters/setFilterSort|{"field":"updatedAt"})"},
       R"(["n3","n2","n1"])"},
  };
  for (const auto& k : cases) {
    // A new client for each case, since the sort cases depend on starting from the default: the
    // first choice of Name keeps the descending direction, and only a second one flips it.
    Library c;
    c.engine.dispatch("nodes/setNodes", kMind);
    c.engine.dispatch("areas/setAreas", kAreas);
    for (std::string a : k.actions) {
      // Splits at the first bar: the part before it is the action name and the rest is its JSON
      // payload.
      size_t bar = a.find('|');
      c.engine.dispatch(a.substr(0, bar), a.substr(bar + 1));
    }
    EXPECT_EQ(c.select("getLibraryNodes"), k.want) << k.name;
  }
}

// kMind holds notes and an image, so two kinds are offered. Once the mind holds notes only, the
// list of kinds is empty, and the stored "images" filter, which would hide both notes, must be
// ignored; otherwise the user would face an empty library with no tab to change it.
TEST(LibraryNodes, KindTabsShowOnlyWithTwoKindsAndAStoredKindFilterThenHasNoEffect) {
  Library c;
  c.engine.dispatch("nodes/setNodes", kMind);
  EXPECT_EQ(c.select("getUniqueNodeTypes"), R"(["notes","images"])");

  c.engine.dispatch("filters/setFilterNodeType", R"(["images"])");
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"n1","type":"Note","updatedAt":"2"},{"id":"n2","type":"Note","updatedAt":"1"}]})");
  EXPECT_EQ(c.select("getUniqueNodeTypes"), "[]");
  EXPECT_EQ(c.select("getLibraryNodes"), R"(["n1","n2"])");
}

// s2 is marked both applied and rejected, and the rejection wins. s1 has neither mark and is still
// only a suggestion.
TEST(LibraryNodes, AMindOfUnacceptedSuggestionsHasNoItems) {
  Library c;
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"s1","suggestion":true},{"id":"s2","suggestion":true,"applied":true,"rejected":true}]})");
  EXPECT_EQ(c.select("getAppliedNodes"), "[]");
  EXPECT_EQ(c.select("getLibraryNodes"), "[]");
}

// The tags for n1 come from two sides: its own areaMappings and the nodeMappings held by an area.
// The rejected a4 and the unknown "gone" drop out, and the rest are ordered by name length: 3, 8
// and 12 characters.
TEST(LibraryAreaTags, ShortestNameFirstWithoutDeclinedOrMissingAreas) {
  Library c;
  c.engine.dispatch("areas/setAreas", R"([
    {"id":"a1","name":"Longest name","color":"red"},
    {"id":"a2","name":"Mid name","color":"blue","nodeMappings":[{"areaId":"a2","nodeId":"n1","applied":false,"suggestion":true}]},
    {"id":"a3","name":"Éte","color":"green"},
    {"id":"a4","name":"Declined"}])");
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1","areaMappings":[
    {"areaId":"a1","nodeId":"n1","applied":true},
    {"areaId":"a3","nodeId":"n1","applied":true},
    {"areaId":"a4","nodeId":"n1","applied":false,"rejected":true},
    {"areaId":"gone","nodeId":"n1","applied":true}]},{"id":"n2"}]})");
  // "Éte" counts three characters, not four bytes; the area's side brings a2.
  EXPECT_EQ(c.select("getLibraryAreaTags", R"("n1")"),
            R"([{"id":"a3","name":"Éte","color":"green","pending":false},)"
            R"({"id":"a2","name":"Mid name","color":"blue","pending":true},)"
            R"({"id":"a1","name":"Longest name","color":"red","pending":false}])");
  // An item without memberships and an empty id both give an empty list rather than an error.
  EXPECT_EQ(c.select("getLibraryAreaTags", R"("n2")"), "[]");
  EXPECT_EQ(c.select("getLibraryAreaTags", R"("")"), "[]");

  // The item's own membership wins over the one its area holds.
  c.engine.dispatch(
      "nodes/addNodeArea",
      R"({"node":{"id":"n1"},"areaMapping":{"areaId":"a2","nodeId":"n1","applied":true,"suggestion":true}})");
  auto tags = parseJson(c.select("getLibraryAreaTags", R"("n1")"));
  // a2 is now known from both sides but must still give one tag, so the count stays at three. It
  // keeps index 1, as the order depends on the names. Its own mapping still says suggestion, but
  // applied makes it no longer pending.
  ASSERT_EQ(tags.Size(), 3u);
  EXPECT_FALSE(tags[1]["pending"].GetBool());
}

// The list carries id, name and color only, with null for a missing color, and leaves out a3,
// which is not applied.
TEST(LibraryAreaTags, TheSidebarListsSearchedAndChosenAreasWithWhatATagShows) {
  Library c;
  c.engine.dispatch("areas/setAreas", R"([
    {"id":"a1","name":"Baking","color":"red","applied":true,"nodeMappings":[{"areaId":"a1","nodeId":"n1"}]},
    {"id":"a2","name":"Fruit","applied":true},
    {"id":"a3","name":"Bakeries","applied":false,"suggestion":true}])");
  EXPECT_EQ(
      c.select("getLibrarySidebarAreas"),
      R"([{"id":"a1","name":"Baking","color":"red"},{"id":"a2","name":"Fruit","color":null}])");
  // "bak" also matches "Bakeries", but a3 stays out because the search only narrows the applied
  // areas.
  c.engine.dispatch("filters/setFilterSearch", R"("bak")");
  EXPECT_EQ(c.select("getLibrarySidebarAreas"), R"([{"id":"a1","name":"Baking","color":"red"}])");
  // A chosen area stays listed even when the search does not match it, so the user can still see
  // it and switch it off.
  c.engine.dispatch("filters/setFilterArea", R"(["a2"])");
  EXPECT_EQ(
      c.select("getLibrarySidebarAreas"),
      R"([{"id":"a1","name":"Baking","color":"red"},{"id":"a2","name":"Fruit","color":null}])");
}

// n1's membership is already applied, and s1 is itself a suggestion but has no area membership, so
// n3 alone is marked.
TEST(LibraryAreaTags, HintsMarkItemsWithAPendingSuggestionOfTheirOwn) {
  Library c;
  c.engine.dispatch("nodes/setNodes", kMind);
  EXPECT_EQ(c.select("getNodesWithAIHints"), R"(["n3"])");
}

// Tags are 8 apart, and each counter takes 30 plus a gap. Three tags of 40 need 136. With 130
// available, two tags and one counter take 40+8+40+8+30 = 126. With 120 available that is too
// wide, so one tag stays with two counters, 40+38+38 = 116, because one applied and one pending
// tag are hidden.
TEST(AreaTagFit, ShowsWhatFitsAndCountsHiddenTagsByKind) {
  struct Case {
    const char* name;
    std::vector<double> widths;
    std::vector<bool> pending;
    double available;
    size_t shown, hiddenApplied, hiddenPending;
  } cases[] = {
      {"no tags", {}, {}, 100, 0, 0, 0},
      {"all fit exactly, no counter needed", {40, 40}, {false, false}, 88, 2, 0, 0},
      {"room kept for the counter", {40, 40, 40}, {false, false, false}, 130, 2, 1, 0},
      {"two counters when both kinds hide", {40, 40, 40}, {false, true, false}, 120, 1, 1, 1},
      {"the last tag fits where a counter would not", {40, 10}, {false, false}, 58, 2, 0, 0},
      {"nothing fits: everything counted", {200}, {true}, 100, 0, 0, 1},
  };
  for (const auto& k : cases) {
    // The last two arguments are the gap and the counter width. No counter is reserved when the
    // whole row fits: 40+8+10 is exactly 58, though a counter in place of the second tag would
    // need 78.
    AreaTagFit fit = fitAreaTags(k.widths, k.pending, k.available, 8, 30);
    EXPECT_EQ(fit.shown, k.shown) << k.name;
    EXPECT_EQ(fit.hiddenApplied, k.hiddenApplied) << k.name;
    EXPECT_EQ(fit.hiddenPending, k.hiddenPending) << k.name;
  }
  // The selector is called without a gap and must split the tags as the table's case with a gap of
  // 8 does.
  Library c;
  EXPECT_EQ(
      c.select(
          "fitAreaTags",
          R"({"widths":[40,40,40],"pending":[false,true,false],"available":120,"counterWidth":30})"),
      R"({"shown":1,"hiddenApplied":1,"hiddenPending":1})");
}

// Each operation has to do two things: store the new filter value and stamp the knowledge base
// with the current scheduler time.
TEST(LibraryFilters, EveryChangeSetsTheRedrawSignal) {
  struct Case {
    const char* operation;
    const char* args;
    const char* field;
    const char* want;
  } cases[] = {
      {"commitLibrarySearch", R"("pie")", "search", R"("pie")"},
      {"toggleLibraryAreaFilter", R"("a1")", "areaIds", R"(["a1"])"},
      {"toggleLibraryKind", R"("notes")", "nodeTypes", R"(["notes"])"},
  };
  for (const auto& k : cases) {
    Library c;
    // Moving the clock on first means that a stamp left over from set-up cannot pass for the one
    // the operation should write.
    c.scheduler.advance(5);
    const int64_t now = c.scheduler.now();
    EXPECT_EQ(c.run(k.operation, k.args).result, "true") << k.operation;
    auto filters = parseJson(c.state("filters"));
    EXPECT_EQ(json::stringify(filters[k.field]), k.want) << k.operation;
    EXPECT_EQ(c.lastUpdate(), now) << k.operation;
  }
  Library c;
  c.run("toggleLibraryAreaFilter", R"("a1")");
  EXPECT_EQ(c.run("toggleLibraryAreaFilter", R"("a1")").result, "true");  // removed again
  // The second toggle took a1 out again, so a2 is added to give the clear something to remove.
  c.run("toggleLibraryAreaFilter", R"("a2")");
  EXPECT_EQ(c.run("clearLibraryAreaFilter").result, "true");
  EXPECT_EQ(json::stringify(parseJson(c.state("filters"))["areaIds"]), "[]");
}

TEST(AreaSuggestions, OnlyAPendingSuggestionIsDecided) {
  Library c;
  c.engine.dispatch("nodes/setNodes", kMind);
  c.engine.dispatch("areas/setAreas", kAreas);
  // Only a2 with n3 has a scripted answer, and the membership it returns is marked rejected. That
  // is what later removes the tag.
  c.transport.setResponder(routes(
      {{"POST", "/core/areas/a2/nodes/n3", 200,
        envelope(
            R"({"areaId":"a2","nodeId":"n3","applied":false,"suggestion":true,"rejected":true})")}}));
  // An applied membership is left alone: nothing is sent.
  EXPECT_EQ(c.run("decideAreaSuggestion", R"({"area":"a1","node":"n1","accept":false})").result,
            "null");
  EXPECT_EQ(c.sent("POST"), 0u);

  auto o = c.run("decideAreaSuggestion", R"({"area":"a2","node":"n3","accept":false})");
  // Stops the test here if nothing was sent, since the next line reads the last exchange.
  ASSERT_EQ(c.sent("POST"), 1u);
  EXPECT_EQ(c.transport.exchanges().back().request.body, R"({"applied":false,"rejected":true})");
  EXPECT_NE(o.result, "null");
  // n3 had one membership, so declining it leaves no tags.
  auto tags = parseJson(c.select("getLibraryAreaTags", R"("n3")"));
  EXPECT_EQ(tags.Size(), 0u);  // declined: no tag any more
}

// The declared type decides, not the file name: "a.png" with an empty type is refused. The size
// limit is 64 * 1024 * 1024 = 67108864 bytes, and the third file is one byte over it.
TEST(NodePicture, RefusesOtherTypesAndLargeFilesAndSavesAnUploadedOne) {
  struct Refusal {
    const char* file;
    const char* report;
  } refusals[] = {
      {R"({"blobRef":"b1","name":"a.gif","type":"image/gif","size":10})",
       "error: Unsupported file type: choose a JPEG or PNG picture"},
      {R"({"blobRef":"b1","name":"a.png","type":"","size":10})",
       "error: Unsupported file type: choose a JPEG or PNG picture"},
      {R"({"blobRef":"b1","name":"a.png","type":"image/png","size":67108865})",
       "error: The picture is larger than 64 MB"},
  };
  for (const auto& k : refusals) {
    Library c;
    c.engine.dispatch("nodes/setNodes", kMind);
    auto o = c.run("setNodePicture", std::string(R"({"node":"n1","file":)") + k.file + "}");
    EXPECT_EQ(o.result, "null") << k.file;
    EXPECT_EQ(o.reports, std::vector<std::string>{k.report}) << k.file;
    // Refusals happen before any request, so no file is uploaded only to be turned down
    // afterwards.
    EXPECT_TRUE(c.transport.exchanges().empty()) << k.file;
  }

  Library c;
  c.engine.dispatch("nodes/setNodes", kMind);
  // Saving takes two requests: the upload returns a URL, and the PATCH then stores that URL as the
  // item's thumbnail. The PATCH is therefore the last exchange. The node is given here as an
  // object with an id, while the refusals above pass the bare id.
  c.transport.setResponder(routes({
      {"POST", "/core/upload", 200, envelope(R"({"url":"https://files.test/p.png"})")},
      {"PATCH", "/core/node/n1", 200,
       envelope(R"({"id":"n1","thumbnail":"https://files.test/p.png"})")},
  }));
  auto o = c.run(
      "setNodePicture",
      R"({"node":{"id":"n1"},"file":{"blobRef":"b1","name":"p.png","type":"image/png","size":1000}})");
  EXPECT_TRUE(o.reports.empty());
  EXPECT_EQ(c.transport.exchanges().back().request.body,
            R"({"id":"n1","thumbnail":"https://files.test/p.png"})");
  EXPECT_NE(c.state("nodes").find(R"("thumbnail":"https://files.test/p.png")"), std::string::npos);

  c.transport.setResponder(
      routes({{"PATCH", "/core/node/n1", 200, envelope(R"({"id":"n1","thumbnail":null})")}}));
  c.run("removeNodePicture", R"("n1")");
  // The removal sends an explicit null; leaving the field out would not tell the server to clear
  // it.
  EXPECT_EQ(c.transport.exchanges().back().request.body, R"({"id":"n1","thumbnail":null})");

  // A refused upload changes nothing and is reported.
  c.transport.setResponder(routes({{"POST", "/core/upload", 413, envelope("null", true)}}));
  // Taken just before the failing upload, so comparing the whole nodes state afterwards reveals
  // even a partial change.
  const std::string before = c.state("nodes");
  o = c.run("setNodePicture",
            R"({"node":"n1","file":{"blobRef":"b1","type":"image/jpeg","size":5}})");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to update item"});
  EXPECT_EQ(c.state("nodes"), before);
}

// Both requests return status 200, but the answer for n2 names no deletedRecord. n2 therefore
// stays in the library next to n3, and the operation as a whole still gives "true".
TEST(BulkDeletion, RemovesOnlyItemsWhoseAnswersNameADeletedRecord) {
  Library c;
  c.engine.dispatch("nodes/setNodes", kMind);
  c.transport.setResponder(routes({
      {"DELETE", "/core/node/n1", 200, envelope(R"({"deletedRecord":{"id":"n1"}})")},
      {"DELETE", "/core/node/n2", 200, envelope("{}")},
  }));
  EXPECT_EQ(c.run("deleteNodes", R"(["n1","n2"])").result, "true");
  EXPECT_EQ(c.select("getLibraryNodes"), R"(["n2","n3"])");
}

}  // namespace
}  // namespace corvexa::engine
