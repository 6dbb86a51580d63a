// The operations of a mind's content in virtual time against a scripted
// server: items, memberships, areas and relations, with their busy kinds,
// reports, onboarding steps and failure paths.
#include "corvexa/engine/operations/content_operations.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/services/node.h"
#include "corvexa/model/graphs/area_graph_builder.h"
#include "corvexa/model/vocab/color.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::parseJson;
using testing::Route;
using testing::routes;

// A client signed in with a mind open, and the onboarding steps of the
// content stored as not done.
struct Mind : Client {
  // The steps are stored as not completed so that the operations have something to complete; each
  // completion is visible as a request to the onboarding route.
  Mind() {
    signIn();
    access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
    engine.dispatch(
        "user/setOnboardingSteps",
        R"([{"id":1,"key":"CREATE_NOTE","isCompleted":false},{"id":2,"key":"ASSIGN_AREA","isCompleted":false},)"
        R"({"id":3,"key":"CREATE_NEW_AREA","isCompleted":false},{"id":4,"key":"ACCEPT_AI_SUGGESTION","isCompleted":false}])");
    // Seeding makes the colours picked for new items repeatable. The source is set by a free
    // function and not on this client, so the destructor has to take it back or it would stay in
    // force for later tests.
    operations::setContentRandomSource(seededRandom(1));
  }
  ~Mind() { operations::setContentRandomSource(nullptr); }

  // Requests sent with `method` whose path ends with `suffix`.
  size_t sent(const std::string& method, const std::string& suffix) {
    // The query is cut off first, so "/core/node?x=1" still counts for "/core/node"; without a
    // question mark find gives npos and substr keeps the whole address. The length check keeps the
    // subtraction from wrapping below zero for short paths.
    size_t n = 0;
    for (const auto& e : transport.exchanges()) {
      std::string path = e.request.url.substr(0, e.request.url.find('?'));
      if (e.request.method == method && path.size() >= suffix.size() &&
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        ++n;
      }
    }
    return n;
  }
  // The body of the last request whose path ends with `suffix`.
  std::string bodyOf(const std::string& suffix) {
    // Walks backwards so that the latest request wins. Unlike sent, it neither cuts off a query
    // nor looks at the method, so a suffix has to be chosen that no later request shares.
    for (auto it = transport.exchanges().rbegin(); it != transport.exchanges().rend(); ++it) {
      const std::string& url = it->request.url;
      if (url.size() >= suffix.size() &&
          url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return it->request.body;
      }
    }
    // Differs from an empty text, which is what a request without a body gives.
    return "<none>";
  }
  std::string field(const std::string& slice, const std::string& name) {
    // this-> is required: the local variable hides the member function of the same name from its
    // own initializer onwards.
    auto state = parseJson(this->state(slice));
    const json::Value* v = json::member(state, name);
    // "<undefined>" separates a field that is absent from one that holds null, which would give
    // the text "null".
    return v ? json::stringify(*v) : "<undefined>";
  }
};

// Adds answers for the four onboarding steps behind the routes of the test. The table is taken by
// value, so the caller's copy is not changed. Tests that omit these routes do not expect a step to
// be completed.
std::vector<Route> withSteps(std::vector<Route> table) {
  for (const char* key :
       {"CREATE_NOTE", "ASSIGN_AREA", "CREATE_NEW_AREA", "ACCEPT_AI_SUGGESTION"}) {
    table.push_back({"POST", std::string("/onboarding/steps/") + key + "/complete", 200,
                     envelope(std::string(R"({"key":")") + key + R"(","isCompleted":true})")});
  }
  return table;
}

// The reports of one run with their attached failures, as JSON texts.
std::vector<std::string> rawReports(Client& c, const std::string& operation,
                                    const std::string& args) {
  std::vector<std::string> out;
  // Calls the engine directly because the outcome of run holds each report as a "kind: message"
  // text, without the attached failure.
  c.engine.call(operation, args, [&](const std::string& text) {
    auto doc = parseJson(text);
    for (const auto& r : doc["reports"].GetArray()) out.push_back(json::stringify(r));
  });
  // The callback writes into a local vector, so the answers have to be run through before the
  // function returns.
  c.scheduler.runPending();
  return out;
}

// ---- refusals ----

TEST(ContentOperations, WithoutAnOpenMindNothingIsSent) {
  // The refusal has a different shape for each operation: null for one record, false for deletions
  // and an empty list for the activity. The item operations report their usual failure text, while
  // those for areas and relations stay silent.
  struct Case {
    const char* operation;
    const char* args;
    const char* result;
    std::vector<std::string> reports;
  } cases[] = {
      {"getNode", R"("n1")", "null", {"error: failed to get item"}},
      {"createNode", R"({"name":"x"})", "null", {"error: failed to create item"}},
      {"updateNodeField",
       R"({"id":"n1","changes":{"name":"y"}})",
       "null",
       {"error: failed to update item"}},
      {"deleteNode", R"({"id":"n1"})", "false", {"error: failed to delete item"}},
      {"deleteNodes", R"(["n1"])", "false", {"error: failed to delete items"}},
      {"applyNodeArea",
       R"({"area":{"id":"a1"},"node":{"id":"n1"}})",
       "null",
       {"error: failed to apply area"}},
      {"removeNodeArea",
       R"({"area":"a1","node":"n1"})",
       "null",
       {"error: failed to remove area from item"}},
      {"createArea", R"({"name":"x"})", "null", {}},
      {"getAreasActivity", "", "[]", {}},
      {"createRelations", R"([{"sourceNodeId":"a","targetNodeId":"b"}])", "null", {}},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();  // a user, but no mind token
    auto o = c.run(k.operation, k.args);
    EXPECT_EQ(o.result, k.result) << k.operation;
    EXPECT_EQ(o.reports, k.reports) << k.operation;
    EXPECT_EQ(c.transport.size(), 0u) << k.operation;
  }
  Client c;
  // The services refuse on their own as well: create gives a status with a message instead of a
  // service, so the operations can stop before building a request.
  ApiContext& api = c.access.api();
  EXPECT_EQ(Node::create(api).status().message(),
            "Cannot use Node service without authenticated user and opened domain!, please use the "
            "Authenticator service first");
  EXPECT_EQ(Area::create(api).status().message(),
            "Cannot use Area service without authenticated user and opened domain!, please use the "
            "Authenticator service first");
}

// ---- items ----

TEST(NodeOperations, CreateNodeSendsDefaultsPutsItFirstAndCompletesCreateNoteOnce) {
  Mind c;
  // The stored node is dated 2030, later than the test clock, so sorting by date would keep it in
  // front of the new one.
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"old","updatedAt":"2030-01-01"}]})");
  c.transport.setResponder(routes(
      withSteps({{"POST", "/core/node", 200, envelope(R"({"id":"n1","name":"New Node"})")}})));
  // The arguments mix empty texts with an empty list: description and thumbnail are dropped from
  // the body, while contents is sent as an empty list. The name is not given, so the default is
  // used.
  auto o = c.start("createNode", R"({"description":"","thumbnail":"","contents":[]})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"create"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"({"id":"n1","name":"New Node"})");
  auto body = parseJson(c.bodyOf("/core/node"));
  EXPECT_EQ(json::getString(body, "name"), "New Node");
  EXPECT_EQ(json::getString(body, "icon"), "NoteDefault");
  // The colour is picked at random, so the test asks only that it is a known colour name and
  // prints the body if it is not.
  EXPECT_TRUE(colorFromName(json::getString(body, "color")).has_value()) << c.bodyOf("/core/node");
  EXPECT_EQ(json::member(body, "description"), nullptr);
  EXPECT_EQ(json::member(body, "thumbnail"), nullptr);
  EXPECT_EQ(json::stringify(body["contents"]), "[]");
  // First, before a newer stored node: added without sorting.
  EXPECT_EQ(c.field("nodes", "nodes"),
            R"([{"id":"n1","name":"New Node"},{"id":"old","updatedAt":"2030-01-01"}])");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":false,"type":null})");

  // A given empty name goes as it is; CREATE_NOTE is not sent again.
  c.run("createNode", R"({"name":"","icon":null,"color":"teal"})");
  EXPECT_EQ(c.bodyOf("/core/node"), R"({"name":"","icon":null,"color":"teal"})");
  // Still one after two creations: the first completion is kept in the store, and a step that is
  // done there is not sent again.
  EXPECT_EQ(c.sent("POST", "/onboarding/steps/CREATE_NOTE/complete"), 1u);
}

// Three ways to fail: an error status, a 200 with err set although data is present, and a 200
// without data. Each must leave the store as it was and complete no step.
TEST(NodeOperations, CreateNodeFailuresReportWithTheFailureAndChangeNothing) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    // True only for the error status. The other two rows got a 200 answer, so there is no failed
    // request to attach to the report.
    bool failureAttached;
  } cases[] = {
      {"500", 500, envelope("null", true), true},
      {"err true", 200, envelope(R"({"id":"n1"})", true), false},
      {"no data", 200, envelope("null"), false},
  };
  for (const auto& k : cases) {
    Mind c;
    c.transport.setResponder(routes(withSteps({{"POST", "/core/node", k.status, k.body}})));
    auto reports = rawReports(c, "createNode", R"({"name":"x"})");
    // Stops here when there is no report, because the next line reads the first one.
    ASSERT_EQ(reports.size(), 1u) << k.name;
    auto report = parseJson(reports[0]);
    EXPECT_EQ(json::getString(report, "message"), "failed to create item") << k.name;
    EXPECT_EQ(json::member(report, "error") != nullptr, k.failureAttached) << k.name;
    // The status may be read only when the member exists; looking up an absent member breaks an
    // assertion of the JSON library.
    if (k.failureAttached) {
      EXPECT_EQ(json::getNumber(report["error"], "status"), 500);
    }
    EXPECT_EQ(c.field("nodes", "nodes"), "[]") << k.name;
    // The suffix "/complete" matches the route of every onboarding step, so this rules out all of
    // them at once.
    EXPECT_EQ(c.sent("POST", "/complete"), 0u) << k.name;
  }
}

// One answer feeds three slices: links go to relations, memberships to the area's nodeMappings,
// and the node itself to nodes with its contents emptied.
TEST(NodeOperations, GetNodeStoresRelationsMembershipsAndTheNodeWithoutItsBody) {
  Mind c;
  c.engine.dispatch("nodes/setNodes",
                    R"({"nodes":[{"id":"n1","name":"old","contents":[{"type":"p"}]}]})");
  // The membership starts as not applied, so the change to true further down can come only from
  // the fetched node.
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n1","applied":false}]}])");
  // r1 is stored without a name. The fetched r1 must take its place instead of becoming a second
  // entry, while r2 is new and is appended.
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2"}])");
  const std::string node =
      R"({"id":"n1","name":"new","contents":[{"type":"p","children":[{"text":"hi"}]}],)"
      R"("areaMappings":[{"areaId":"a1","nodeId":"n1","applied":true}],)"
      R"("outgoingLinks":[{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2","name":"mention"}],)"
      R"("incomingLinks":[{"id":"r2","sourceNodeId":"n3","targetNodeId":"n1"}]})";
  c.transport.setResponder(routes({{"GET", "/core/node/n1", 200, envelope(node)}}));
  auto o = c.start("getNode", R"("n1")");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"get"})");
  c.scheduler.runPending();
  // The caller gets the node with its full contents; only the copy in the store goes without them.
  // Code that needs the body has to use the result and not the slice.
  EXPECT_EQ(o->result, node);
  EXPECT_EQ(
      c.field("relations", "relations"),
      R"([{"id":"r1","sourceNodeId":"n1","targetNodeId":"n2","name":"mention"},{"id":"r2","sourceNodeId":"n3","targetNodeId":"n1"}])");
  auto stored = parseJson(c.field("nodes", "nodes"));
  EXPECT_EQ(json::stringify(stored[0]["contents"]), "[]");
  EXPECT_EQ(json::getString(stored[0], "name"), "new");
  EXPECT_EQ(c.field("areas", "areas"),
            R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n1","applied":true}]}])");

  // A node that is not stored is not added; a failure reports.
  c.transport.setResponder(routes({{"GET", "/core/node/n9", 200, envelope(R"({"id":"n9"})")},
                                   {"GET", "/core/node/n8", 404, envelope("null", true)}}));
  c.run("getNode", R"({"id":"n9"})");
  // Still one node: n9 was fetched and given to the caller, but getNode updates stored nodes and
  // does not add new ones.
  EXPECT_EQ(parseJson(c.field("nodes", "nodes")).Size(), 1u);
  EXPECT_EQ(c.run("getNode", R"("n8")").reports,
            std::vector<std::string>{"error: failed to get item"});
}

TEST(NodeOperations, CreateNodeAndApplyAreasStoresTheNodeWithItsMemberships) {
  Mind c;
  // a1 has no nodeMappings and a2 has an empty list; both must end with exactly one membership, so
  // the list is made where it is absent.
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1"},{"id":"a2","nodeMappings":[]}])");
  c.transport.setResponder(routes(withSteps({
      {"POST", "/core/node", 200, envelope(R"({"id":"n1","name":"N"})")},
      {"POST", "/areas/a1/nodes/n1", 200,
       envelope(R"({"id":"m1","areaId":"a1","nodeId":"n1","applied":true})")},
      {"POST", "/areas/a2/nodes/n1", 200,
       envelope(R"({"id":"m2","areaId":"a2","nodeId":"n1","applied":true})")},
  })));
  // An area may be given as a record or as a bare id, and the two forms can be mixed in one list.
  auto o = c.run("createNodeAndApplyAreas", R"({"node":{"name":"N"},"areas":[{"id":"a1"},"a2"]})");
  // The memberships are put into the node in the order of the areas asked for: a1 gives m1, a2
  // gives m2.
  EXPECT_EQ(
      o.result,
      R"({"id":"n1","name":"N","areaMappings":[{"id":"m1","areaId":"a1","nodeId":"n1","applied":true},{"id":"m2","areaId":"a2","nodeId":"n1","applied":true}]})");
  // The body for applying an area is made by the operation; nothing in it comes from the caller.
  EXPECT_EQ(c.bodyOf("/areas/a1/nodes/n1"),
            R"({"data":{"appliedFrom":"vantrel"},"rejected":false,"applied":true})");
  // The stored node equals the result, memberships included, so the node and area slices agree
  // from the start.
  EXPECT_EQ(c.field("nodes", "nodes"), "[" + o.result + "]");
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a1","nodeMappings":[{"id":"m1","areaId":"a1","nodeId":"n1","applied":true}]},{"id":"a2","nodeMappings":[{"id":"m2","areaId":"a2","nodeId":"n1","applied":true}]}])");
  EXPECT_EQ(c.sent("POST", "/CREATE_NOTE/complete"), 1u);
  // Two areas were applied, yet the step is completed once.
  EXPECT_EQ(c.sent("POST", "/ASSIGN_AREA/complete"), 1u);
}

// The node and its first membership were accepted by the server, but the missing answer for a2
// fails the whole operation. The store then knows nothing of the node, and the user gets a single
// report.
TEST(NodeOperations, CreateNodeAndApplyAreasWithAFailedMembershipStoresNothing) {
  Mind c;
  c.transport.setResponder(routes(withSteps({
      {"POST", "/core/node", 200, envelope(R"({"id":"n1"})")},
      {"POST", "/areas/a1/nodes/n1", 200,
       envelope(R"({"id":"m1","areaId":"a1","nodeId":"n1","applied":true})")},
      {"POST", "/areas/a2/nodes/n1", 0, ""},
  })));
  auto o = c.run("createNodeAndApplyAreas", R"({"node":{},"areas":["a1","a2"]})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to create item"});
  EXPECT_EQ(c.field("nodes", "nodes"), "[]");
  EXPECT_EQ(c.sent("POST", "/ASSIGN_AREA/complete"), 0u);
}

TEST(NodeOperations, UpdateNodeFieldMergesWithoutTheBodyAndKeepsTheIconDefinition) {
  Mind c;
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"n1","name":"a","updatedAt":"1"},{"id":"n2","updatedAt":"2"}]})");
  const std::string answer =
      R"({"id":"n1","name":"a","icon":"Acorn","updatedAt":"3","contents":[{"type":"p"}],"iconRef":{"id":"Acorn","name":"Acorn","paths":[]}})";
  c.transport.setResponder(routes({{"PATCH", "/core/node/n1", 200, envelope(answer)}}));
  // The id inside changes must not redirect the update: the path and the body keep n1, and "other"
  // is dropped.
  auto o = c.start("updateNodeField", R"({"id":"n1","changes":{"icon":"Acorn","id":"other"}})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"update"})");
  c.scheduler.runPending();
  // The result keeps the contents that the stored copy loses, as with getNode.
  EXPECT_EQ(o->result, answer);
  EXPECT_EQ(c.bodyOf("/core/node/n1"), R"({"id":"n1","icon":"Acorn"})");
  // updatedAt goes from 1 to 3 and so passes n2 with 2, which moves n1 from the first place it had
  // by insertion to the first place by date.
  auto nodes = parseJson(c.field("nodes", "nodes"));
  EXPECT_EQ(json::getString(nodes[0], "id"), "n1");  // newest first again
  EXPECT_EQ(json::stringify(nodes[0]["contents"]), "[]");
  // The iconRef of the answer is also stored among the mind's icon definitions, so that an icon
  // new to this client can be drawn.
  EXPECT_EQ(c.field("knowledgeBases", "knowledgeBaseIconLibs"),
            R"([{"id":"Acorn","name":"Acorn","paths":[]}])");

  c.transport.setResponder(routes({{"PATCH", "/core/node/n1", 403, envelope("null", true)}}));
  EXPECT_EQ(c.run("updateNodeField", R"({"id":"n1","changes":{"name":"b"}})").reports,
            std::vector<std::string>{"error: failed to update item"});
}

// n1 and n2 can be deleted and n3 always fails, so the same data covers single, mixed and repeated
// deletions.
TEST(NodeOperations, DeletingRemovesNodesAndTheirMembershipsOrReports) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1"},{"id":"n2"},{"id":"n3"}]})");
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n1"},{"areaId":"a1","nodeId":"n2"},{"areaId":"a1","nodeId":"n3"}]}])");
  c.transport.setResponder(routes({
      {"DELETE", "/core/node/n1", 200, envelope(R"({"deletedRecord":{"id":"n1"}})")},
      {"DELETE", "/core/node/n2", 200, envelope(R"({"deletedRecord":{"id":"n2"}})")},
      {"DELETE", "/core/node/n3", 500, envelope("null", true)},
  }));
  // A whole record or a bare id is accepted. The stored node and its membership in a1 go together;
  // a membership left behind would point at a node that is gone.
  EXPECT_EQ(c.run("deleteNode", R"({"id":"n1","name":"x"})").result, "true");
  EXPECT_EQ(c.field("nodes", "nodes"), R"([{"id":"n2"},{"id":"n3"}])");
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n2"},{"areaId":"a1","nodeId":"n3"}]}])");
  // One failure among many: nothing leaves the store.
  auto o = c.run("deleteNodes", R"([{"id":"n2"},{"id":"n3"}])");
  // The server has accepted the deletion of n2, but the store keeps it because n3 failed. The call
  // after this deletes n2 alone and removes it from the store.
  EXPECT_EQ(o.result, "false");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to delete items"});
  EXPECT_EQ(c.field("nodes", "nodes"), R"([{"id":"n2"},{"id":"n3"}])");
  EXPECT_EQ(c.run("deleteNodes", R"(["n2"])").result, "true");
  EXPECT_EQ(c.field("nodes", "nodes"), R"([{"id":"n3"}])");
  EXPECT_EQ(c.field("areas", "areas"),
            R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n3"}]}])");
  // The single deletion has its own message, "item" where the batch says "items".
  o = c.run("deleteNode", R"("n3")");
  EXPECT_EQ(o.result, "false");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to delete item"});
}

// ---- memberships ----

constexpr const char* kTwoNodesOneArea =
    R"({"nodes":[{"id":"n1","areaMappings":[{"areaId":"a1","nodeId":"n1","applied":false,"suggestion":true}]},{"id":"n2"}]})";

// A membership is held twice, in the node's areaMappings and in the area's nodeMappings, and both
// copies must follow the server's answer.
TEST(MembershipOperations, ApplyNodeAreaChangesBothSidesAndCompletesAssignAreaOnce) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", kTwoNodesOneArea);
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1"}])");
  c.transport.setResponder(routes(withSteps({
      {"POST", "/areas/a1/nodes/n1", 200,
       envelope(R"({"id":"m1","areaId":"a1","nodeId":"n1","applied":true,"suggestion":true})")},
      {"POST", "/areas/a1/nodes/n2", 200,
       envelope(R"({"id":"m2","areaId":"a1","nodeId":"n2","applied":true})")},
  })));
  auto o = c.start("applyNodeArea", R"({"area":{"id":"a1"},"node":{"id":"n1"}})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"apply_area"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result,
            R"({"id":"m1","areaId":"a1","nodeId":"n1","applied":true,"suggestion":true})");
  c.run("applyNodeArea", R"({"area":"a1","node":"n2"})");
  // n1 already had a mapping, so the answer is merged into it: applied turns true and the new id
  // lands at the end. n2 had none and gets the answer as it came.
  EXPECT_EQ(
      c.field("nodes", "nodes"),
      R"([{"id":"n1","areaMappings":[{"areaId":"a1","nodeId":"n1","applied":true,"suggestion":true,"id":"m1"}]},{"id":"n2","areaMappings":[{"id":"m2","areaId":"a1","nodeId":"n2","applied":true}]}])");
  // a1 started without a list; it now holds both memberships in the order in which they were
  // applied.
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a1","nodeMappings":[{"id":"m1","areaId":"a1","nodeId":"n1","applied":true,"suggestion":true},{"id":"m2","areaId":"a1","nodeId":"n2","applied":true}]}])");
  // The second apply finds the step already completed in the store and sends nothing more.
  EXPECT_EQ(c.sent("POST", "/ASSIGN_AREA/complete"), 1u);

  c.transport.setResponder(routes({{"POST", "/areas/a1/nodes/n2", 200, envelope("null", true)}}));
  EXPECT_EQ(c.run("applyNodeArea", R"({"area":"a1","node":"n2"})").reports,
            std::vector<std::string>{"error: failed to apply area"});
}

// Accepting is an update that turns applied on for a membership whose suggestion flag is true;
// that pairing is what completes ACCEPT_AI_SUGGESTION.
TEST(MembershipOperations, AcceptingASuggestionCompletesItsStep) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", kTwoNodesOneArea);
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n1","applied":false,"suggestion":true}]}])");
  // Nothing, and no request, without area, node or changes.
  for (const char* args : {R"({"area":"a1","node":"n1"})", R"({"node":"n1","changes":{}})",
                           R"({"area":"a1","changes":{}})"}) {
    auto o = c.run("updateNodeAreaMapping", args);
    EXPECT_EQ(o.result, "null") << args;
    EXPECT_TRUE(o.reports.empty()) << args;
  }
  EXPECT_EQ(c.transport.size(), 0u);
  // Both the answer and the text looked for in the two slices, so its field order matters.
  const char* accepted =
      R"({"areaId":"a1","nodeId":"n1","applied":true,"rejected":false,"suggestion":true})";
  c.transport.setResponder(
      routes(withSteps({{"POST", "/areas/a1/nodes/n1", 200, envelope(accepted)}})));
  auto o = c.start(
      "updateNodeAreaMapping",
      R"({"area":{"id":"a1"},"node":{"id":"n1"},"changes":{"applied":true,"rejected":false}})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"update_area_node_mapping"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, accepted);
  // The changes are sent just as the caller gave them, without the fields that applyNodeArea adds.
  EXPECT_EQ(c.bodyOf("/areas/a1/nodes/n1"), R"({"applied":true,"rejected":false})");
  EXPECT_EQ(c.field("areas", "areas"),
            std::string(R"([{"id":"a1","nodeMappings":[)") + accepted + "]}]");
  // The answer appears whole in the node, with rejected before suggestion. The old mapping is
  // therefore replaced here and not merged field by field, which would have put rejected last.
  EXPECT_NE(c.field("nodes", "nodes").find(accepted), std::string::npos);
  EXPECT_EQ(c.sent("POST", "/ACCEPT_AI_SUGGESTION/complete"), 1u);
  // Declining is no acceptance.
  c.transport.setResponder(routes(withSteps(
      {{"POST", "/areas/a1/nodes/n1", 200,
        envelope(R"({"areaId":"a1","nodeId":"n1","rejected":true,"suggestion":true})")}})));
  c.engine.dispatch("user/setOnboardingSteps", "[]");
  c.run("updateNodeAreaMapping",
        R"({"area":"a1","node":"n1","changes":{"rejected":true,"applied":false}})");
  // The count stays at the one from the acceptance above: the membership is still a suggestion,
  // but it was rejected and not applied.
  EXPECT_EQ(c.sent("POST", "/ACCEPT_AI_SUGGESTION/complete"), 1u);
}

// A refusal the server answers costs only its own item, whereas a request that gets no response
// fails the whole batch; the two halves of this test show the difference.
TEST(MembershipOperations, ApplyAreaToNodesKeepsWhatWasMadeAndReportsTheRest) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1"},{"id":"n2"},{"id":"n3"}]})");
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1"}])");
  c.transport.setResponder(routes(withSteps({
      {"POST", "/areas/a1/nodes/n1", 200,
       envelope(R"({"areaId":"a1","nodeId":"n1","applied":true})")},
      {"POST", "/areas/a1/nodes/n2", 200, envelope("null", true)},
      {"POST", "/areas/a1/nodes/n3", 200,
       envelope(R"({"areaId":"a1","nodeId":"n3","applied":true})")},
  })));
  auto o = c.run("applyAreaToNodes", R"({"area":{"id":"a1"},"nodeIds":["n1","n2","n3"]})");
  // The result keeps the order of nodeIds and closes the gap left by n2, so a position in it does
  // not match a position in the input.
  EXPECT_EQ(
      o.result,
      R"([{"areaId":"a1","nodeId":"n1","applied":true},{"areaId":"a1","nodeId":"n3","applied":true}])");
  // One report for the batch, however many items were refused.
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to apply area to some of items"});
  // The area holds exactly the memberships that were given back, so the result and the store
  // cannot differ.
  EXPECT_EQ(c.field("areas", "areas"),
            std::string(R"([{"id":"a1","nodeMappings":)") + o.result + "}]");
  EXPECT_EQ(c.sent("POST", "/ASSIGN_AREA/complete"), 1u);

  // A request without an answer: nothing is stored.
  Mind d;
  // A separate client, because the first one already holds memberships of a1.
  d.engine.dispatch("areas/setAreas", R"([{"id":"a1"}])");
  d.transport.setResponder(routes({
      {"POST", "/areas/a1/nodes/n1", 200,
       envelope(R"({"areaId":"a1","nodeId":"n1","applied":true})")},
      {"POST", "/areas/a1/nodes/n2", 0, ""},
  }));
  o = d.run("applyAreaToNodes", R"({"area":"a1","nodeIds":["n1","n2"]})");
  // n1 was accepted by the server, but null is given and a1 does not even get an empty
  // nodeMappings list.
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to apply area to items"});
  EXPECT_EQ(d.field("areas", "areas"), R"([{"id":"a1"}])");
}

TEST(MembershipOperations, RemovingMembershipsFromOneOrManyItems) {
  Mind c;
  // n1 belongs to two areas, which shows that a removal matches on the pair of area and node and
  // not on the node alone.
  c.engine.dispatch(
      "nodes/setNodes",
      R"({"nodes":[{"id":"n1","areaMappings":[{"areaId":"a1","nodeId":"n1"},{"areaId":"a2","nodeId":"n1"}]},{"id":"n2","areaMappings":[{"areaId":"a1","nodeId":"n2"}]},{"id":"n3","areaMappings":[{"areaId":"a1","nodeId":"n3"}]}]})");
  c.engine.dispatch(
      "areas/setAreas",
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n1"},{"areaId":"a1","nodeId":"n2"},{"areaId":"a1","nodeId":"n3"}]},{"id":"a2","nodeMappings":[{"areaId":"a2","nodeId":"n1"}]}])");
  // The answer for n3 is a 200 without data; for a removal that counts as a failure, although
  // deleting an area accepts such an answer.
  c.transport.setResponder(routes({
      {"DELETE", "/areas/a1/nodes/n1", 200, envelope(R"({"areaId":"a1","nodeId":"n1"})")},
      {"DELETE", "/areas/a1/nodes/n2", 200, envelope(R"({"areaId":"a1","nodeId":"n2"})")},
      {"DELETE", "/areas/a1/nodes/n3", 200, envelope("null")},
  }));
  auto o = c.start("removeNodeArea", R"({"area":{"id":"a1"},"node":{"id":"n1"}})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"remove_area"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"({"areaId":"a1","nodeId":"n1"})");
  // n1 leaves a1 only.
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n2"},{"areaId":"a1","nodeId":"n3"}]},{"id":"a2","nodeMappings":[{"areaId":"a2","nodeId":"n1"}]}])");
  auto many = c.run("removeAreaFromNodes", R"({"area":"a1","nodeIds":["n2","n3"]})");
  // The batch gives true even though n3 failed; the partial failure shows only in the report, so a
  // caller must not read the result as everything being removed.
  EXPECT_EQ(many.result, "true");
  EXPECT_EQ(many.reports,
            std::vector<std::string>{"error: failed to remove area from some of items"});
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n3"}]},{"id":"a2","nodeMappings":[{"areaId":"a2","nodeId":"n1"}]}])");
  // Both copies agree afterwards: n2 keeps an empty list, and n3 keeps its membership because the
  // server did not confirm the removal.
  EXPECT_EQ(
      c.field("nodes", "nodes"),
      R"([{"id":"n1","areaMappings":[{"areaId":"a2","nodeId":"n1"}]},{"id":"n2","areaMappings":[]},{"id":"n3","areaMappings":[{"areaId":"a1","nodeId":"n3"}]}])");
  // The same failing n3 on its own gives the text for a single item.
  EXPECT_EQ(c.run("removeNodeArea", R"({"area":"a1","node":"n3"})").reports,
            std::vector<std::string>{"error: failed to remove area from item"});
}

// The area is created first, since its id a9 is part of the paths used to apply it. A failed
// membership then costs that item but not the area.
TEST(MembershipOperations, NewAreaWithItemsLeavesOutFailedMemberships) {
  Mind c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"n1"},{"id":"n2"}]})");
  c.transport.setResponder(routes(withSteps({
      {"POST", "/core/areas", 200,
       envelope(R"({"id":"a9","name":"New","applied":true,"nodeMappings":[]})")},
      {"POST", "/areas/a9/nodes/n1", 200,
       envelope(R"({"areaId":"a9","nodeId":"n1","applied":true})")},
      {"POST", "/areas/a9/nodes/n2", 500, envelope("null", true)},
  })));
  auto o = c.start("createAndApplyNodesArea",
                   R"({"area":{"name":"New","icon":null},"nodeIds":["n1","n2"]})");
  EXPECT_EQ(c.access.busy().toJson("nodes"), R"({"state":true,"type":"creating_area"})");
  c.scheduler.runPending();
  // The server sent an empty nodeMappings; the operation fills in n1 and leaves out n2, whose
  // request failed with a 500.
  EXPECT_EQ(
      o->result,
      R"({"id":"a9","name":"New","applied":true,"nodeMappings":[{"areaId":"a9","nodeId":"n1","applied":true}]})");
  EXPECT_EQ(o->reports, std::vector<std::string>{"error: failed to apply area"});
  // The null icon is sent as given, while the colour and the description, which the caller left
  // out, get defaults.
  EXPECT_EQ(c.bodyOf("/core/areas"),
            R"({"name":"New","icon":null,"color":"accent","description":""})");
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a9","name":"New","applied":true,"nodeMappings":[{"areaId":"a9","nodeId":"n1","applied":true}]}])");
  // One call can complete two steps: one for making the area and one for assigning it.
  EXPECT_EQ(c.sent("POST", "/CREATE_NEW_AREA/complete"), 1u);
  EXPECT_EQ(c.sent("POST", "/ASSIGN_AREA/complete"), 1u);

  // Without node ids: the new area alone. Its creation without data is told.
  EXPECT_EQ(c.run("createAndApplyNodesArea", R"({"area":{"name":"New"}})").result,
            R"({"id":"a9","name":"New","applied":true,"nodeMappings":[]})");
  // An answer without data is told as a failure to create the area. With no response, the
  // single-item operation below reports a failure to apply it instead.
  c.transport.setResponder(routes({{"POST", "/core/areas", 200, envelope("null")}}));
  EXPECT_EQ(c.run("createAndApplyNodesArea", R"({"area":{"name":"X"},"nodeIds":["n1"]})").reports,
            std::vector<std::string>{"error: failed to create area"});
  c.transport.setResponder(routes({{"POST", "/core/areas", 0, ""}}));
  EXPECT_EQ(c.run("createAndApplyNodeArea", R"({"area":{"name":"X"},"node":"n1"})").reports,
            std::vector<std::string>{"error: failed to apply area"});
}

// Two requests depend on each other here, and the second gets an answer without data. The user
// must still see one report and not one for each level.
TEST(MembershipOperations, NewAreaForOneItemReportsOnceWhenApplyingFails) {
  Mind c;
  c.transport.setResponder(routes(withSteps({
      {"POST", "/core/areas", 200, envelope(R"({"id":"a9","name":"N","color":"teal"})")},
      {"POST", "/areas/a9/nodes/n1", 200, envelope("null")},
  })));
  auto o = c.run("createAndApplyNodeArea",
                 R"({"area":{"name":"N","color":"teal","description":"d"},"node":{"id":"n1"}})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: failed to apply area"});
  EXPECT_EQ(c.bodyOf("/core/areas"), R"({"name":"N","color":"teal","description":"d"})");
  // The created area stays in the store though its only membership failed, because it exists on
  // the server; the result is null all the same.
  EXPECT_EQ(c.field("areas", "areas"), R"([{"id":"a9","name":"N","color":"teal"}])");
}

// ---- areas ----

TEST(AreaOperations, CreateChangeReadDelete) {
  // Follows one area through its whole life on one client, so each expectation builds on the state
  // left by the call before it.
  Mind c;
  // The node already names a1 before the area exists, which gives the deletion at the end
  // something to clean up.
  c.engine.dispatch("nodes/setNodes",
                    R"({"nodes":[{"id":"n1","areaMappings":[{"areaId":"a1","nodeId":"n1"}]}]})");
  c.transport.setResponder(routes(withSteps({
      {"POST", "/core/areas", 200, envelope(R"({"id":"a1","name":"A","applied":true})")},
      {"PATCH", "/core/areas/a1", 200,
       envelope(R"({"id":"a1","name":"A","icon":"Acorn","iconRef":{"name":"Acorn","paths":[]}})")},
      {"GET", "/core/areas/a1", 200,
       envelope(R"({"id":"a1","nodeMappings":[{"areaId":"a1","nodeId":"n1"}]})")},
      {"DELETE", "/core/areas/a1", 200, envelope("null")},
  })));
  auto o = c.start("createArea", R"({"name":"A"})");
  EXPECT_EQ(c.access.busy().toJson("areas"), R"({"state":true,"type":"create"})");
  c.scheduler.runPending();
  EXPECT_EQ(o->result, R"({"id":"a1","name":"A","applied":true})");
  // No colour was given, so one is chosen. Only its being a known name is checked, not which one
  // it is.
  EXPECT_TRUE(
      colorFromName(json::getString(parseJson(c.bodyOf("/core/areas")), "color")).has_value());
  EXPECT_EQ(c.sent("POST", "/CREATE_NEW_AREA/complete"), 1u);
  c.run("updateArea", R"({"id":"a1","changes":{"icon":"Acorn"}})");
  EXPECT_EQ(c.bodyOf("/core/areas/a1"), R"({"id":"a1","icon":"Acorn"})");
  // As with nodes, the icon definition that arrives with an update is added to the mind's icon
  // definitions.
  EXPECT_EQ(c.field("knowledgeBases", "knowledgeBaseIconLibs"), R"([{"name":"Acorn","paths":[]}])");
  c.run("getArea", R"("a1")");
  // Both later answers are merged into the stored area: applied survives the update, which did not
  // send it, and name and icon survive the read, which brought only the id and nodeMappings.
  EXPECT_EQ(
      c.field("areas", "areas"),
      R"([{"id":"a1","name":"A","applied":true,"icon":"Acorn","iconRef":{"name":"Acorn","paths":[]},"nodeMappings":[{"areaId":"a1","nodeId":"n1"}]}])");
  // An answer without data is still a success here, since err is not set. The deletion also takes
  // a1 out of the node's areaMappings.
  EXPECT_EQ(c.run("deleteArea", R"("a1")").result, "true");
  EXPECT_EQ(c.field("areas", "areas"), "[]");
  EXPECT_EQ(c.field("nodes", "nodes"), R"([{"id":"n1","areaMappings":[]}])");
  // Failures give nothing and report nothing.
  c.transport.setResponder(routes({{"DELETE", "/core/areas/a2", 200, envelope("null", true)}}));
  // A failed deletion gives null and not false, unlike deleteNode; callers of the two cannot share
  // a check against "false".
  auto failed = c.run("deleteArea", R"("a2")");
  EXPECT_EQ(failed.result, "null");
  EXPECT_TRUE(failed.reports.empty());
}

TEST(AreaOperations, GraphFromTheServerOrBuiltHere) {
  Mind c;
  // 5 is a marker that the test clock cannot produce, so a later 5 means that the time was not
  // touched.
  c.engine.dispatch("knowledgeBases/setLastUpdate", "5");
  c.engine.dispatch("areas/setAreaGraph", R"({"nodes":[{"id":"old"}],"edges":[]})");
  c.transport.setResponder(
      routes({{"GET", "/core/areas/graph", 200, envelope(R"({"nodes":[],"edges":[]})", true)}}));
  // An answer with err set is refused even though it carries a graph. The old graph is removed and
  // not kept, while lastUpdate stays as it was.
  EXPECT_EQ(c.run("getAreaGraph").result, "null");
  EXPECT_EQ(c.field("areas", "areaGraph"), "<undefined>");
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), "5");
  c.transport.setResponder(routes(
      {{"GET", "/core/areas/graph", 200, envelope(R"({"nodes":[{"id":"a1"}],"edges":[]})")}}));
  EXPECT_EQ(c.run("getAreaGraph").result, R"({"nodes":[{"id":"a1"}],"edges":[]})");
  // A graph fetched with success stamps lastUpdate with the test clock in milliseconds.
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs));

  // Built from the store's records, with the icons drawn.
  const char* areas =
      R"([{"id":"a1","name":"A","icon":"Acorn","applied":true,"nodeMappings":[{"areaId":"a1","nodeId":"n1","applied":true}]}])";
  const char* nodes =
      R"([{"id":"n1","areaMappings":[{"areaId":"a1","nodeId":"n1","applied":true}]},{"id":"n2"}])";
  // One node in a1 and one in no area, so that the graph needs both a normal group and the one for
  // the rest.
  c.engine.dispatch("areas/setAreas", areas);
  c.engine.dispatch("nodes/setNodes", std::string(R"({"nodes":)") + nodes + "}");
  c.engine.dispatch(
      "knowledgeBases/setKBIconLibs",
      R"([{"name":"Acorn","paths":[{"fill":"none","path":"M1"}],"viewBox":"0 0 1 1"}])");
  c.engine.dispatch("knowledgeBases/setLastUpdate", "5");
  // Without areas and nodes in the arguments the records come from the store; with rerun false the
  // graph is stored but lastUpdate is left at 5.
  auto o = c.run("generateAreaGraph", R"({"rerun":false})");
  // n1 counts for a1, and n2, which has no area, makes the Uncategorized node with nodeCount 1.
  // The icon name is replaced by its stored definition, whose path field becomes d.
  EXPECT_EQ(
      o.result,
      R"({"nodes":[{"id":"a1","name":"A","nodeCount":1,"suggestion":false,"applied":true,"rejected":false,"icon":{"paths":[{"fill":"none","d":"M1"}],"viewBox":"0 0 1 1"}},)"
      R"({"id":"uncategorized","name":"Uncategorized","nodeCount":1,"color":"gray","suggestion":false,"applied":false,"rejected":false}],"edges":[]})");
  EXPECT_EQ(c.field("areas", "areaGraph"), o.result);
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), "5");
  // Empty lists in the arguments count as given and are not replaced by the store's records. With
  // no nodes there is no Uncategorized entry either, and with no rerun flag lastUpdate is stamped.
  c.run("generateAreaGraph", R"({"areas":[],"nodes":[]})");
  EXPECT_EQ(c.field("areas", "areaGraph"), R"({"nodes":[],"edges":[]})");
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs));
}

TEST(AreaOperations, AcceptingASuggestedAreaAddsItsNodesOnce) {
  Mind c;
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1","suggestion":true,"applied":false}])");
  // n1 is stored with a name that the server's suggested copy lacks, so overwriting it would be
  // noticed.
  c.engine.dispatch("nodes/setNodes",
                    R"({"nodes":[{"id":"n1","name":"kept","updatedAt":"2024-01-01"}]})");
  c.transport.setResponder(routes({
      {"PATCH", "/core/areas/a1/apply", 200,
       envelope(
           R"({"area":{"id":"a1","suggestion":true,"applied":true},"suggestedNodes":[{"id":"n1","updatedAt":"2024-01-01"},{"id":"n2","updatedAt":"2024-02-01"}]})")},
      {"GET", "/core/areas/a2/reject", 200, envelope(R"({"id":"a2","rejected":true})")},
  }));
  auto o = c.start("applyArea", R"("a1")");
  EXPECT_EQ(c.access.busy().toJson("areas"), R"({"state":true,"type":"apply-area"})");
  c.scheduler.runPending();
  // The caller gets the whole answer, area and suggested nodes together, while the store splits it
  // between two slices.
  EXPECT_NE(o->result.find(R"("suggestedNodes")"), std::string::npos);
  EXPECT_EQ(c.transport.request(0).url, "https://api.test/core/areas/a1/apply");
  EXPECT_EQ(c.transport.request(0).body, "{}");
  EXPECT_EQ(c.field("areas", "areas"), R"([{"id":"a1","suggestion":true,"applied":true}])");
  // n1 was already stored and keeps its name; n2 is added and comes first because its updatedAt,
  // February, is later than January.
  EXPECT_EQ(
      c.field("nodes", "nodes"),
      R"([{"id":"n2","updatedAt":"2024-02-01"},{"id":"n1","name":"kept","updatedAt":"2024-01-01"}])");
  // Rejecting goes out as a GET, although it changes the area, and has no suggested nodes to bring
  // along.
  EXPECT_EQ(c.run("rejectArea", R"("a2")").result, R"({"id":"a2","rejected":true})");
}

TEST(AreaOperations, ActivityIsStoredIntoTheAreas) {
  Mind c;
  c.engine.dispatch("areas/setAreas", R"([{"id":"a1"},{"id":"a2"}])");
  c.transport.setResponder(routes(
      {{"GET", "/core/areas/activity", 200,
        envelope(
            R"([{"id":"a1","lastActivity":"2024-01-01T00:00:00.000Z"},{"id":"a2","lastActivity":""}])")}}));
  auto o = c.run("getAreasActivity");
  EXPECT_EQ(
      o.result,
      R"([{"id":"a1","lastActivity":"2024-01-01T00:00:00.000Z"},{"id":"a2","lastActivity":""}])");
  // Only a1 gets the field. An empty lastActivity means that there is nothing to store, so a2
  // stays without it, while the result still shows both as sent.
  EXPECT_EQ(c.field("areas", "areas"),
            R"([{"id":"a1","lastActivity":"2024-01-01T00:00:00.000Z"},{"id":"a2"}])");
  c.transport.setResponder(routes({{"GET", "/core/areas/activity", 500, envelope("null", true)}}));
  // A failure gives an empty list and not null, so a caller can go through the result without a
  // check.
  EXPECT_EQ(c.run("getAreasActivity").result, "[]");
}

// ---- relations ----

TEST(RelationOperations, CreateSkipsKnownPairsAndIsAllOrNothing) {
  Mind c;
  c.engine.dispatch("relations/setRelations",
                    R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"B"}])");
  // Starts at 2 because r1 is already in the store; the numbers also show the order in which the
  // requests arrived.
  int next = 2;
  // Plays a server that gives back what it was sent plus a new id, and refuses the target X. next
  // is held by reference, so the numbering goes on across calls.
  c.transport.setResponder([&](const HttpRequest& r) -> std::optional<TransportResult> {
    auto body = parseJson(r.body);
    if (json::getString(body, "targetNodeId") == "X")
      return ScriptedTransport::response(500, envelope("null", true));
    // The new member is allocated with the allocator of the body it joins, since a JSON document
    // has to own the memory of its members.
    body.AddMember("id", json::makeString("r" + std::to_string(next++), body.GetAllocator()),
                   body.GetAllocator());
    return ScriptedTransport::response(200, envelope(json::stringify(body)));
  });
  // A to B is known: nothing is sent.
  auto o =
      c.run("createRelations",
            R"({"relations":[{"sourceNodeId":"A","targetNodeId":"B"}],"knownRelations":"store"})");
  // An empty list and not null: skipping every pair is a success with nothing to do.
  EXPECT_EQ(o.result, "[]");
  EXPECT_EQ(c.transport.size(), 0u);
  // B to A is not; two equal entries are both sent.
  auto started = c.start(
      "createRelations",
      R"({"relations":[{"sourceNodeId":"B","targetNodeId":"A"},{"sourceNodeId":"A","targetNodeId":"C","name":"mention"},{"sourceNodeId":"A","targetNodeId":"C","name":"mention"}],"knownRelations":"store"})");
  EXPECT_EQ(c.access.busy().toJson("relations"), R"({"state":true,"type":"create"})");
  c.scheduler.runPending();
  // Direction matters when a pair is looked up: B to A is created although A to B is stored. The
  // lookup covers known relations and not the list itself, so the two equal entries become r3 and
  // r4.
  EXPECT_EQ(
      started->result,
      R"([{"sourceNodeId":"B","targetNodeId":"A","id":"r2"},{"sourceNodeId":"A","targetNodeId":"C","name":"mention","id":"r3"},{"sourceNodeId":"A","targetNodeId":"C","name":"mention","id":"r4"}])");
  // One relation from before and the three new ones.
  EXPECT_EQ(parseJson(c.field("relations", "relations")).Size(), 4u);
  // One failure: nothing stored, nothing given.
  o = c.run("connectNodes", R"({"sourceId":"A","targetIds":["D","X"]})");
  // D was answered with success and X with a 500, so the relation to D exists on the server but is
  // left out of the store.
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(parseJson(c.field("relations", "relations")).Size(), 4u);
}

TEST(RelationOperations, RemoveIsAllOrNothingAndDisconnectSendsEachIdOnce) {
  Mind c;
  c.engine.dispatch(
      "relations/setRelations",
      R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"B"},{"id":"r2","sourceNodeId":"B","targetNodeId":"A"},{"id":"r3","sourceNodeId":"A","targetNodeId":"C"}])");
  // The same relation stored twice (addRelations does not look for ids).
  c.engine.dispatch("relations/addRelations",
                    R"([{"id":"r1","sourceNodeId":"A","targetNodeId":"B"}])");
  c.transport.setResponder(routes({
      {"DELETE", "/core/relation/r3", 404, envelope("null", true)},
      {"DELETE", "/core/relation/r1", 200, envelope("null")},
      {"DELETE", "/core/relation/r2", 200, envelope("null")},
  }));
  auto o = c.run("removeRelations", R"(["r1","r3"])");
  EXPECT_EQ(o.result, "null");
  // The server accepted the deletion of r1, but r3 was refused, so all four records stay.
  EXPECT_EQ(parseJson(c.field("relations", "relations")).Size(), 4u);

  c.transport.setResponder(routes({{"DELETE", "/core/relation/r1", 200, envelope("null")},
                                   {"DELETE", "/core/relation/r2", 200, envelope("null")}}));
  // The transport also remembers the requests of the failed removal, so the next count has to
  // start from here.
  size_t before = c.transport.size();
  auto d = c.start("disconnectNodes", R"({"sourceId":"B","targetId":"A"})");
  EXPECT_EQ(c.access.busy().toJson("relations"), R"({"state":true,"type":"delete"})");
  c.scheduler.runPending();
  // The arguments say B to A, yet r1, stored from A to B, goes as well: disconnecting covers both
  // directions. r1 matches twice but is named once in the result and sent once, which gives two
  // requests.
  EXPECT_EQ(d->result, R"(["r1","r2"])");
  EXPECT_EQ(c.transport.size() - before, 2u);
  // Removing by id takes both copies of r1 along with r2, and leaves r3, whose other end is C.
  EXPECT_EQ(c.field("relations", "relations"),
            R"([{"id":"r3","sourceNodeId":"A","targetNodeId":"C"}])");
  // Disconnecting counts as a change to the mind and stamps the time of the last update.
  EXPECT_EQ(c.field("knowledgeBases", "lastUpdate"), std::to_string(testing::kNowMs));
}

}  // namespace
}  // namespace corvexa::engine
