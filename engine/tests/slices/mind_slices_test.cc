// The slices of minds and their content: actions, stored form, selectors,
// and what sign-out leaves of them.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/store/json_slice.h"

namespace corvexa::engine {
namespace {

using testing::Client;

// Expected states splice this text in as it stands, so it must be written as the store writes it:
// compact, with the same order of fields. k1 belongs to u1 and k2 to u2.
constexpr const char* kMinds =
    R"([{"id":"k1","name":"One","createdByUser":"u1","thumbnail":""},{"id":"k2","name":"Two","createdByUser":"u2","public":true}])";

// The steps run in order on one client, and each expected state holds what the earlier steps left,
// so adding, dropping or moving a row can upset the rows after it. The last rows send null to the
// optional fields, which then drop out of the state instead of showing as null.
TEST(KnowledgeBasesSlice, ActionsChangeOnlyTheirFields) {
  Client c;
  struct Step {
    // The name without its slice; the loop puts "knowledgeBases/" in front.
    const char* action;
    std::string payload;
    // What dispatch must return. False covers a payload of the wrong shape, such as 0 for
    // setSynchronizing, and also a well-formed one with nothing to act on, such as removing the
    // unknown k9.
    bool changes;
    // The whole slice afterwards, or empty to leave it unchecked for that row. The permission,
    // icon library, time and synchronizing rows rely on this; the first setKBStaticImages row then
    // checks their effects together.
    std::string state;
  } steps[] = {
      {"setKnowledgeBases", kMinds, true,
       std::string(R"({"knowledgeBases":)") + kMinds +
           R"(,"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})"},
      {"setKnowledgeBase", R"({"id":"k2","name":"Two","nodes":[{"id":"n1"}]})", true,
       std::string(R"({"knowledgeBases":)") + kMinds +
           R"(,"knowledgeBase":{"id":"k2","name":"Two","nodes":[{"id":"n1"}]},"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})"},
      // Another mind renamed: its entry changes, the open mind does not.
      {"updateKnowledgeBase", R"({"id":"k1","name":"Uno","thumbnail":"t.png"})", true,
       R"({"knowledgeBases":[{"id":"k1","name":"Uno","createdByUser":"u1","thumbnail":"t.png"},{"id":"k2","name":"Two","createdByUser":"u2","public":true}],"knowledgeBase":{"id":"k2","name":"Two","nodes":[{"id":"n1"}]},"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})"},
      // The open mind renamed: its entry is merged, the open mind becomes the payload.
      {"updateKnowledgeBase", R"({"id":"k2","name":"Dos"})", true,
       R"({"knowledgeBases":[{"id":"k1","name":"Uno","createdByUser":"u1","thumbnail":"t.png"},{"id":"k2","name":"Dos","createdByUser":"u2","public":true}],"knowledgeBase":{"id":"k2","name":"Dos"},"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})"},
      {"updateKnowledgeBase", R"({"name":"no id"})", false, ""},
      {"updateKnowledgeBase", R"({"id":"k9","name":"unknown"})", false, ""},
      {"removeKnowledgeBase", R"("k2")", true,
       R"({"knowledgeBases":[{"id":"k1","name":"Uno","createdByUser":"u1","thumbnail":"t.png"}],"knowledgeBase":{"id":"k2","name":"Dos"},"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})"},
      {"removeKnowledgeBase", R"("k9")", false, ""},
      {"addKnowledgeBase", R"({"id":"k3"})", true,
       R"({"knowledgeBases":[{"id":"k1","name":"Uno","createdByUser":"u1","thumbnail":"t.png"},{"id":"k3"}],"knowledgeBase":{"id":"k2","name":"Dos"},"knowledgeBaseIconLibs":[],"synchronizing":true,"staticImages":[]})"},
      {"addKnowledgeBase", R"("k4")", false, ""},
      {"setKnowledgeBasePermission", R"({"kbUuid":"k2","modify":false,"sub":"u1"})", true, ""},
      {"addKBIconLib", R"({"id":"Acorn","name":"Acorn","paths":[]})", true, ""},
      {"addKBIconLib", R"({"id":"other","name":"Acorn"})", false, ""},
      {"addKBIconLib", R"({"id":"Note","name":"Note"})", true, ""},
      {"setLastUpdate", "1700000000000", true, ""},
      {"setLastUpdate", R"("now")", false, ""},
      {"setSynchronizing", "false", true, ""},
      {"setSynchronizing", "0", false, ""},
      {"setKBStaticImages", R"(["a.png","b.png"])", true,
       R"({"knowledgeBases":[{"id":"k1","name":"Uno","createdByUser":"u1","thumbnail":"t.png"},{"id":"k3"}],"knowledgeBase":{"id":"k2","name":"Dos"},"knowledgeBasePermission":{"kbUuid":"k2","modify":false,"sub":"u1"},"knowledgeBaseIconLibs":[{"id":"Acorn","name":"Acorn","paths":[]},{"id":"Note","name":"Note"}],"synchronizing":false,"lastUpdate":1700000000000,"staticImages":["a.png","b.png"]})"},
      {"setKBStaticImages", "null", false, ""},
      {"setKnowledgeBases", R"({"id":"k1"})", false, ""},
      {"setKBIconLibs", "[]", true, ""},
      {"setKnowledgeBase", "null", true, ""},
      {"setKnowledgeBasePermission", "null", true, ""},
      {"setLastUpdate", "null", true,
       R"({"knowledgeBases":[{"id":"k1","name":"Uno","createdByUser":"u1","thumbnail":"t.png"},{"id":"k3"}],"knowledgeBaseIconLibs":[],"synchronizing":false,"staticImages":["a.png","b.png"]})"},
  };
  for (const auto& s : steps) {
    std::string before = c.state("knowledgeBases");
    // The icon library rows show how a duplicate is told: the one with id "other" is refused
    // because its name, Acorn, is already there, while Note has a new name and is added.
    EXPECT_EQ(c.engine.dispatch(std::string("knowledgeBases/") + s.action, s.payload), s.changes)
        << s.action << " " << s.payload;
    // A return of false is not enough by itself: an action could report no change and still have
    // altered a field.
    if (!s.changes) {
      EXPECT_EQ(c.state("knowledgeBases"), before) << s.action;
    }
    if (!s.state.empty()) {
      EXPECT_EQ(c.state("knowledgeBases"), s.state) << s.action << " " << s.payload;
    }
  }
}

// One storage outlives two engines, the first ending with its block, so the second can know only
// what was written. The first sets synchronizing to false; the second shows the initial true
// again, because that field is left out of the stored form.
TEST(KnowledgeBasesSlice, StoredWithoutSynchronizingAndBackAfterARestart) {
  MemoryStorage storage;
  {
    VirtualScheduler scheduler(testing::kNowMs);
    Engine engine(&storage, scheduler);
    // Starting persistence and running the pending tasks comes first, so that restoring from the
    // still empty storage is over before any value is set.
    engine.call("persistStore", "", nullptr);
    scheduler.runPending();
    engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"k1"})");
    engine.dispatch("knowledgeBases/setKnowledgeBasePermission",
                    R"({"kbUuid":"k1","modify":true})");
    engine.dispatch("knowledgeBases/setSynchronizing", "false");
    engine.dispatch("knowledgeBases/setLastUpdate", "1700000000000");
    // Runs the tasks still waiting after the dispatches, so the write has been made when the
    // storage is read.
    scheduler.runPending();
    // Each field is JSON text inside a JSON object and so is encoded twice: the number
    // 1700000000000 becomes a string, and the quotes inside the mind are escaped. The version in
    // _persist is the slice's own, 0.
    EXPECT_EQ(
        storage.peek("persist:knowledge-bases"),
        R"({"knowledgeBases":"[]","knowledgeBase":"{\"id\":\"k1\"}","knowledgeBasePermission":"{\"kbUuid\":\"k1\",\"modify\":true}","knowledgeBaseIconLibs":"[]","lastUpdate":"1700000000000","staticImages":"[]","_persist":"{\"version\":0,\"rehydrated\":true}"})");
  }
  VirtualScheduler scheduler(testing::kNowMs);
  Engine engine(&storage, scheduler);
  // No action is dispatched on this engine, so whatever differs from the initial state below was
  // read from the storage.
  engine.call("persistStore", "", nullptr);
  scheduler.runPending();
  // The claims are back before any request; the page waits for an opening.
  EXPECT_EQ(
      engine.select("knowledgeBases", ""),
      R"({"knowledgeBases":[],"knowledgeBase":{"id":"k1"},"knowledgeBasePermission":{"kbUuid":"k1","modify":true},"knowledgeBaseIconLibs":[],"synchronizing":true,"lastUpdate":1700000000000,"staticImages":[]})");
}

// k1 and k3 share an owner, which shows that getOwnedKBs keeps the order of the list; k4 has no
// owner and turns up in none of the results. Both selectors take a bare string or an object, with
// "id" for getKB and "userId" for getOwnedKBs.
TEST(KnowledgeBaseSelectors, GetKBAndOwnedKBs) {
  Client c;
  c.engine.dispatch(
      "knowledgeBases/setKnowledgeBases",
      R"([{"id":"k1","createdByUser":"u1"},{"id":"k2","createdByUser":"u2"},{"id":"k3","createdByUser":"u1"},{"id":"k4"}])");
  struct Case {
    const char* selector;
    // JSON text, so a string argument keeps its own quotes inside the literal.
    const char* args;
    const char* value;
  } cases[] = {
      {"getKB", R"("k2")", R"({"id":"k2","createdByUser":"u2"})"},
      {"getKB", R"({"id":"k3"})", R"({"id":"k3","createdByUser":"u1"})"},
      {"getKB", R"("")", "null"},
      {"getKB", "", "null"},
      {"getKB", R"("k9")", "null"},
      {"getOwnedKBs", R"("u1")",
       R"([{"id":"k1","createdByUser":"u1"},{"id":"k3","createdByUser":"u1"}])"},
      {"getOwnedKBs", R"({"userId":"u2"})", R"([{"id":"k2","createdByUser":"u2"}])"},
      {"getOwnedKBs", R"("u9")", "[]"},
      {"getOwnedKBs", R"("")", "[]"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.engine.select(k.selector, k.args), k.value) << k.selector << k.args;
  // An unrelated change computes nothing again.
  int before = c.engine.selectors().computeCount("getOwnedKBs");
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1"}]})");
  // The answer for u1 was made in the loop and three other arguments came after it, so the count
  // stays put only if answers are kept for more than the latest argument.
  c.engine.select("getOwnedKBs", R"("u1")");
  EXPECT_EQ(c.engine.selectors().computeCount("getOwnedKBs"), before);
}

// The payload decides which nodes remain; stored ones only lend their fields. In the second case
// "a" keeps its name, its x and the resource's id and previewUrl, takes the new time and url, and
// gains the type.
TEST(NodesSlice, SetNodesMergesStoredNodesAndSortsNewestFirst) {
  Client c;
  struct Case {
    const char* name;
    // Bare lists here and in payload and nodes; the loop wraps each in an object under "nodes",
    // the shape the action takes.
    const char* stored;
    const char* payload;
    // In the third case n1 and n2 are new and come first, then s2 and s1. Both groups follow the
    // payload, so s2 leads although s1 was stored ahead of it. In the first case d has no time and
    // sorts last.
    const char* nodes;
  } cases[] = {
      {"newest first, then payload order among equal times", "[]",
       R"([{"id":"a","updatedAt":"2024-01-01T00:00:00.000Z"},{"id":"b","updatedAt":"2024-03-01T00:00:00.000Z"},{"id":"c","updatedAt":"2024-01-01T00:00:00.000Z"},{"id":"d"}])",
       R"([{"id":"b","updatedAt":"2024-03-01T00:00:00.000Z"},{"id":"a","updatedAt":"2024-01-01T00:00:00.000Z"},{"id":"c","updatedAt":"2024-01-01T00:00:00.000Z"},{"id":"d"}])"},
      {"stored nodes merged, a partial resource keeping its fields; absent nodes dropped",
       R"([{"id":"a","name":"A","updatedAt":"2024-01-01T00:00:00.000Z","resource":{"id":"r","url":"old","previewUrl":"p"},"x":1},{"id":"gone"}])",
       R"([{"id":"a","updatedAt":"2024-02-01T00:00:00.000Z","resource":{"type":"Link","url":"new"}}])",
       R"([{"id":"a","name":"A","updatedAt":"2024-02-01T00:00:00.000Z","resource":{"id":"r","url":"new","previewUrl":"p","type":"Link"},"x":1}])"},
      {"among equal times new nodes come before stored ones",
       R"([{"id":"s1","updatedAt":"T"},{"id":"s2","updatedAt":"T"}])",
       R"([{"id":"s2","updatedAt":"T"},{"id":"n1","updatedAt":"T"},{"id":"s1","updatedAt":"T"},{"id":"n2","updatedAt":"T"}])",
       R"([{"id":"n1","updatedAt":"T"},{"id":"n2","updatedAt":"T"},{"id":"s2","updatedAt":"T"},{"id":"s1","updatedAt":"T"}])"},
      {"empty", R"([{"id":"a"}])", "[]", "[]"},
  };
  for (const auto& k : cases) {
    // Empties the slice, as nodes missing from a payload are dropped. Otherwise the "a" left by
    // one case would lend its fields to the "a" stored by the next.
    c.engine.dispatch("nodes/setNodes", R"({"nodes":[]})");
    c.engine.dispatch("nodes/setNodes", std::string(R"({"nodes":)") + k.stored + "}");
    c.engine.dispatch("nodes/setNodes", std::string(R"({"nodes":)") + k.payload + "}");
    // Comparing text also fixes the order of fields: a merged field keeps its stored place and a
    // new one goes to the end, as "type" does in the resource.
    EXPECT_EQ(c.state("nodes"), std::string(R"({"nodes":)") + k.nodes + "}") << k.name;
  }
  // The last case leaves no nodes, so even one node taken from a refused payload would show.
  std::string before = c.state("nodes");
  // A good list without its wrapper is refused too, and a null or missing "nodes" must not pass
  // for an empty list, which would wipe the slice.
  for (const char* bad : {R"([{"id":"a"}])", R"({"nodes":null})", R"({"list":[]})", "null"}) {
    EXPECT_FALSE(c.engine.dispatch("nodes/setNodes", bad)) << bad;
  }
  EXPECT_EQ(c.state("nodes"), before);
}

// Only the state is compared, not what dispatch returns, so a refused action shows as a repeated
// state: setAreas with an object in place of a list leaves a1 as it was.
TEST(ContentSlices, SettersOfAreasRelationsAndConversations) {
  Client c;
  struct Step {
    const char* action;
    const char* payload;
    const char* slice;
    // areaGraph and conversation appear only while they are set; null removes them. The order of
    // writing is fixed: conversations comes before conversation even though conversation was set
    // first.
    const char* state;
  } steps[] = {
      {"areas/setAreas", R"([{"id":"a1","nodeMappings":[]}])", "areas",
       R"({"areas":[{"id":"a1","nodeMappings":[]}]})"},
      {"areas/setAreaGraph", R"({"nodes":[],"edges":[]})", "areas",
       R"({"areas":[{"id":"a1","nodeMappings":[]}],"areaGraph":{"nodes":[],"edges":[]}})"},
      {"areas/setAreas", R"({"id":"a2"})", "areas",
       R"({"areas":[{"id":"a1","nodeMappings":[]}],"areaGraph":{"nodes":[],"edges":[]}})"},
      {"areas/setAreaGraph", "null", "areas", R"({"areas":[{"id":"a1","nodeMappings":[]}]})"},
      {"relations/setRelations", R"([{"id":"r1","sourceNodeId":"a","targetNodeId":"b"}])",
       "relations", R"({"relations":[{"id":"r1","sourceNodeId":"a","targetNodeId":"b"}]})"},
      {"quillarion/setConversation", R"({"id":"c1"})", "quillarion",
       R"({"conversations":[],"conversation":{"id":"c1"}})"},
      {"quillarion/setConversations", R"([{"id":"c1"}])", "quillarion",
       R"({"conversations":[{"id":"c1"}],"conversation":{"id":"c1"}})"},
      {"quillarion/setConversation", "null", "quillarion", R"({"conversations":[{"id":"c1"}]})"},
  };
  for (const auto& s : steps) {
    c.engine.dispatch(s.action, s.payload);
    EXPECT_EQ(c.state(s.slice), s.state) << s.action << " " << s.payload;
  }
}

// The slices are filled first, since a reset of fields that were still empty could not be seen.
TEST(ContentSlices, SignOutEmptiesMindsAndContent) {
  Client c;
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", kMinds);
  c.engine.dispatch("knowledgeBases/setKnowledgeBase", R"({"id":"k1"})");
  c.engine.dispatch("knowledgeBases/setKnowledgeBasePermission",
                    R"({"kbUuid":"k1","modify":true})");
  c.engine.dispatch("knowledgeBases/setKBIconLibs", R"([{"name":"Acorn"}])");
  c.engine.dispatch("knowledgeBases/setLastUpdate", "5");
  // Of the values set here, this is the one that sign-out keeps.
  c.engine.dispatch("knowledgeBases/setKBStaticImages", R"(["s.png"])");
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1"}]})");
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1"}])");
  c.engine.dispatch("areas/setAreaGraph", R"({"nodes":[],"edges":[]})");
  c.engine.dispatch("relations/setRelations", R"([{"id":"r1"}])");
  c.engine.dispatch("quillarion/setConversation", R"({"id":"c1"})");
  c.engine.dispatch("quillarion/setConversations", R"([{"id":"c1"}])");
  // Runs the whole logout operation and its pending tasks, so its effects on slices other than the
  // session are included.
  EXPECT_EQ(c.run("logout").result, "true");
  // synchronizing was not touched above and so was still its initial true. Sign-out sets it to
  // false, which means the slice is not simply put back to its initial state.
  EXPECT_EQ(
      c.state("knowledgeBases"),
      R"({"knowledgeBases":[],"knowledgeBaseIconLibs":[],"synchronizing":false,"staticImages":["s.png"]})");
  EXPECT_EQ(c.state("nodes"), R"({"nodes":[]})");
  EXPECT_EQ(c.state("areas"), R"({"areas":[]})");
  EXPECT_EQ(c.state("relations"), R"({"relations":[]})");
  EXPECT_EQ(c.state("quillarion"), R"({"conversations":[]})");
}

// A slice that shows how much memory its values hold.
class PoolSlice : public JsonSlice {
 public:
  // list has a check that admits arrays only; small has none and starts at 0.
  PoolSlice()
      : JsonSlice("pool", "pool", 0,
                  {{"list", "[]", true, checks::isArray}, {"small", "0", true, nullptr}}) {}
  // The test calls this directly with the bare action name, with no store in between. True means
  // the field changed.
  bool reduce(std::string_view action, const json::Value& payload, const ActionContext&) override {
    if (action == "setList") return set("list", payload);
    if (action == "setSmall") return set("small", payload);
    return false;
  }
  size_t poolBytes() { return heldBytes(); }
};

// RapidJSON's pool allocator frees a whole pool, not a single replaced value, so writing every new
// list into one pool would end with about 60 of them held. The limit here is less than two.
TEST(JsonSliceMemory, ReplacingALargeValueAgainAndAgainDoesNotGrowWithoutBound) {
  PoolSlice slice;
  std::string list = "[";
  // With 2000 items the list outweighs the rest of what is held, so the byte count follows the
  // number of lists.
  for (int i = 0; i < 2000; ++i)
    list += std::string(i ? "," : "") + R"({"id":"n)" + std::to_string(i) +
            R"(","name":"an item with a name"})";
  list += "]";
  auto value = json::parse(list);
  ASSERT_TRUE(value.isOk());
  size_t listBytes = 0;
  size_t largest = 0;
  for (int round = 0; round < 60; ++round) {
    // Only the first name changes, from a string to the round's number, yet the whole list is
    // replaced.
    value.value()[0]["name"].SetInt(round);  // a different list each time
    ASSERT_TRUE(slice.reduce("setList", value.value(), {}));
    // Adding 1 makes the first round differ from the initial 0, so a change is reported there too;
    // the last round leaves 60.
    ASSERT_TRUE(slice.reduce("setSmall", json::Value(round + 1), {}));
    // The yardstick: the bytes held once each field has been written a single time.
    if (round == 0) listBytes = slice.poolBytes();
    // The peak counts, because the size after the last round could happen to fall just after a
    // rebuild.
    largest = std::max(largest, slice.poolBytes());
  }
  EXPECT_LT(largest, 2 * listBytes);
  // The values survive the rebuilds.
  EXPECT_EQ(*slice.fieldText("small"), "60");
  // The first 40 characters end right after the second item's "name" key, far enough to show 59,
  // the number from the last round.
  EXPECT_EQ(slice.fieldText("list")->substr(0, 40), R"([{"id":"n0","name":59},{"id":"n1","name")");
}

}  // namespace
}  // namespace corvexa::engine
