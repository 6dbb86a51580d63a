// The resource operations in virtual time against a scripted server: the
// forms of files and links, connecting and filing the new items, the store
// changes made once at the end, link metadata with its favicons, busy kinds
// and the failure paths.
#include "corvexa/engine/operations/resource_operations.h"

#include <gtest/gtest.h>

#include "../support/client_fixture.h"
#include "corvexa/engine/http/url.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::kNowMs;
using testing::makeJwt;
using testing::parseJson;

// The text parts of a form as "name=value" (files as "name=@fileName"), in
// order.
std::vector<std::string> partsOf(const HttpRequest& r) {
  std::vector<std::string> out;
  // A request sent without a form gives an empty list, so a comparison of parts fails with a
  // printed difference instead of reading a form that is not there.
  if (!r.form) return out;
  for (const auto& p : r.form->parts) {
    // A file shows only its name here. Its bytes, blob reference and content type stay out of the
    // text, so tests that care about them read the part itself.
    out.push_back(p.name + "=" + (p.isFile ? "@" + p.fileName : p.data));
  }
  return out;
}

std::string pathOf(const HttpRequest& r) {
  std::string path = r.url.substr(0, r.url.find('?'));
  const std::string base = "https://api.test/core/";
  return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
}

// A server that makes what it is asked for: a node per resource form
// (named after its `name` part), a relation per body, a membership per
// upsert; `failing` paths (by prefix) answer 500.
struct Server {
  // Compared as prefixes before the routes are tried, so "areas/" fails every membership at once
  // and a failed request does not advance `made`.
  std::vector<std::string> failing;
  // One counter for nodes and relations together. When four files are made first, they take r1 to
  // r4 and the first relation becomes rel5, so tests can name node ids but should not expect
  // relation ids to start at 1.
  int made = 0;

  std::optional<TransportResult> operator()(const HttpRequest& r) {
    std::string path = pathOf(r);
    for (const auto& f : failing) {
      if (path.rfind(f, 0) == 0) {
        return ScriptedTransport::response(500, R"({"msg":["broken"],"err":true,"data":null})");
      }
    }
    // This route reads the form directly, so a POST to "resource" has to carry one.
    if (r.method == "POST" && path == "resource") {
      // Stays "?" for a form without a `name` part, as a link sent with only its address has.
      std::string name = "?";
      for (const auto& p : r.form->parts)
        if (p.name == "name") name = p.data;
      std::string id = "r" + std::to_string(++made);
      // The counter is also the last digit of `updatedAt`, which makes later nodes newer: r1 is
      // dated 2030-01-01 and r4 2030-01-04. The order of the store is tested through these dates.
      // The pattern gives a proper date only while the counter has one digit.
      return ScriptedTransport::response(
          200, envelope(R"({"id":")" + id + R"(","name":)" + json::quote(name) +
                        R"(,"type":"Resource","updatedAt":"2030-01-0)" + std::to_string(made) +
                        R"(","areaMappings":[],"resource":{"type":"File"}})"));
    }
    if (r.method == "POST" && path == "relation") {
      // Both ends are echoed from the body, so the relation that reaches the store carries the ids
      // the operation really sent.
      auto body = parseJson(r.body);
      return ScriptedTransport::response(
          200, envelope(R"({"id":"rel)" + std::to_string(++made) + R"(","sourceNodeId":)" +
                        json::quote(json::getString(body, "sourceNodeId")) + R"(,"targetNodeId":)" +
                        json::quote(json::getString(body, "targetNodeId")) + "}"));
    }
    if (r.method == "POST" && path.rfind("areas/", 0) == 0) {
      // For "areas/a2/nodes/r3" the rest is "a2/nodes/r3"; the area is the text up to the first
      // slash, the node the text after the last one, and the membership gets the id "m-a2-r3".
      std::string rest = path.substr(6);
      std::string area = rest.substr(0, rest.find('/'));
      std::string node = rest.substr(rest.rfind('/') + 1);
      return ScriptedTransport::response(
          200, envelope(R"({"id":"m-)" + area + "-" + node + R"(","areaId":")" + area +
                        R"(","nodeId":")" + node + R"(","applied":true})"));
    }
    if (r.method == "POST" && path == "onboarding/steps/CREATE_RESOURCE/complete") {
      return ScriptedTransport::response(
          200, envelope(R"({"key":"CREATE_RESOURCE","isCompleted":true})"));
    }
    // A request no route knows is answered as a failure instead of being left open, so a wrong
    // path shows up in the reports or the result.
    return ScriptedTransport::response(404, R"({"msg":["no route"],"err":true,"data":null})");
  }
};

// A signed-in client with a mind open (or none), its onboarding step of
// resources not done, one node, two areas and one relation.
struct Mind : Client {
  // Signing in comes first and gives the user's token; the mind's token is added only when `open`
  // is true. The store is filled in both cases, so a closed mind differs from an open one in that
  // token alone. Filling it by dispatch sends no requests, which lets tests expect an empty
  // transport afterwards.
  explicit Mind(bool open = true) {
    signIn();
    if (open) access.api().auth.setKbToken(makeJwt(R"({"kbUuid":"k1","modify":true})"));
    // Left open on purpose: a run that makes something is then expected to send the completion
    // request and turn the flag to true.
    engine.dispatch("user/setOnboardingSteps",
                    R"([{"id":7,"key":"CREATE_RESOURCE","isCompleted":false}])");
    // Dated well before the scripted server's 2030 nodes, so it has to come last when the slice is
    // sorted newest first.
    engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"old","updatedAt":"2020-01-01"}]})");
    // The areas start with no mappings, so the sizes checked later count just what the operation
    // added.
    engine.dispatch("areas/setAreas", R"([{"id":"a1","name":"One","nodeMappings":[]},)"
                                      R"({"id":"a2","name":"Two","nodeMappings":[]}])");
    engine.dispatch("relations/setRelations", R"([{"id":"known","sourceNodeId":"x"}])");
  }
  void serve(Server& server) {
    // The server is captured by reference: its counter and `failing` list stay shared with the
    // test, and it has to live as long as requests are being answered.
    transport.setResponder([&server](const HttpRequest& r) { return server(r); });
  }
  // The pointers lead into the transport's own record of exchanges, so collect them once the run
  // is over and do not keep them across further requests. Paths are compared whole and without
  // their query.
  std::vector<const HttpRequest*> sent(const std::string& method, const std::string& path) {
    std::vector<const HttpRequest*> out;
    for (const auto& e : transport.exchanges()) {
      if (e.request.method == method && pathOf(e.request) == path) out.push_back(&e.request);
    }
    return out;
  }
  std::string slice(const std::string& name, const std::string& field) {
    // The local variable hides the member function of the same name already in its own
    // initializer, hence the `this->`.
    auto state = parseJson(this->state(name));
    const json::Value* v = json::member(state, field);
    // A missing field gives "<undefined>", which keeps it apart from a field that holds null.
    return v ? json::stringify(*v) : "<undefined>";
  }
  // The ids of the nodes slice, in order.
  std::vector<std::string> nodeIds() {
    std::vector<std::string> ids;
    auto state = parseJson(this->state("nodes"));
    for (const auto& n : state["nodes"].GetArray()) ids.push_back(json::getString(n, "id"));
    return ids;
  }
};

// The reports of one run as JSON texts, with their attached failures.
std::vector<std::string> rawReports(Client& c, const std::string& operation,
                                    const std::string& args) {
  // Calls the engine directly because `run` and `start` hand reports back as short texts such as
  // "error: failed to enrich link", without the error object and its status.
  std::vector<std::string> out;
  c.engine.call(operation, args, [&](const std::string& text) {
    auto doc = parseJson(text);
    for (const auto& r : doc["reports"].GetArray()) out.push_back(json::stringify(r));
  });
  // The callback writes to the local `out`, so the pending work has to be run before the function
  // returns.
  c.scheduler.runPending();
  return out;
}

TEST(ResourceOperations, AcceptedTypesCompareWhole) {
  // Pins the length of the list, so adding or removing an accepted type needs a change here too.
  EXPECT_EQ(operations::allowedFileExt().size(), 22u);
  // Pictures pass both checks, while the types in the next loop pass only the wider file check.
  for (const char* type : {"image/jpg", "image/png", "image/jpeg"}) {
    EXPECT_TRUE(operations::isAllowedImageType(type)) << type;
    EXPECT_TRUE(operations::isAllowedFileType(type)) << type;
  }
  for (const char* type : {"application/pdf", "audio/x-m4a", "text/plain", "video/webm"}) {
    EXPECT_FALSE(operations::isAllowedImageType(type)) << type;
    EXPECT_TRUE(operations::isAllowedFileType(type)) << type;
  }
  // These would slip through a search for a substring in a joined list: "image/jp" begins
  // "image/jpeg" and "image/png,video/mp4" spans two entries. Case and a trailing space count as
  // differences as well.
  for (const char* type : {"", "image/jp", "image/", "video/mp", "text/plai", "video/quicktime",
                           "image/png,video/mp4", "IMAGE/PNG", "image/png "}) {
    EXPECT_FALSE(operations::isAllowedImageType(type)) << type;
    EXPECT_FALSE(operations::isAllowedFileType(type)) << type;
  }
}

// One function serves both MIME types and link addresses. It looks inside the text instead of
// comparing it whole, which is why an ordinary address with "image/" in its path gets the picture
// icon. Audio, plain text and an empty string fall through to the link icon.
TEST(ResourceOperations, IconTypeByMimeTypeOrAddress) {
  struct Case {
    const char* text;
    const char* icon;
  } cases[] = {
      {"image/png", "ImageDefault"},
      {"application/pdf", "FileDefault"},
      {"application/vnd.ms-excel", "FileDefault"},
      {"video/mp4", "YoutubeDefault"},
      {"https://www.youtube.com/watch?v=1", "YoutubeDefault"},
      {"audio/mpeg", "LinkDefault"},
      {"text/plain", "LinkDefault"},
      {"https://example.com/image/cat", "ImageDefault"},
      {"", "LinkDefault"},
  };
  for (const auto& c : cases) EXPECT_EQ(operations::getIconType(c.text), c.icon) << c.text;
}

// ---- files ----

TEST(CreateResources, FilesGoOneFormEachThenRelationsAndMembershipsThenTheStoreOnce) {
  Mind c;
  Server server;
  c.serve(server);
  // Started and not run to the end, so the busy flag can be seen while the requests are still
  // under way. Three files refer to their bytes by `blobRef`, the last carries them inline in
  // `data`.
  auto outcome = c.start("createResources", R"({
      "files":[{"name":"report.pdf","type":"application/pdf","blobRef":"b1"},
               {"name":"shot.png","type":"image/png","blobRef":"b2"},
               {"name":"clip.mp4","type":"video/mp4","blobRef":"b3"},
               {"name":"song.mp3","type":"audio/mpeg","data":"ID3"}],
      "data":{"color":"teal","contents":[{"type":"paragraph","children":[{"text":""}]}]},
      "connectTo":{"id":"note-1"},
      "connectToAreas":[{"id":"a1"},{"id":"a2"}]})");
  // The flag is already up when the call returns, before the scheduler has done any work.
  EXPECT_EQ(c.access.busy().toJson("resources"), R"({"state":true,"type":"create"})");
  c.scheduler.runPending();
  ASSERT_TRUE(outcome->finished);
  EXPECT_EQ(outcome->reports, std::vector<std::string>{});
  EXPECT_EQ(c.access.busy().toJson("resources"), R"({"state":false,"type":null})");

  auto forms = c.sent("POST", "resource");
  ASSERT_EQ(forms.size(), 4u);
  // Structured fields travel as JSON text inside a form part, whereas a plain string such as the
  // color is sent as it is.
  const std::string contents = R"(contents=[{"type":"paragraph","children":[{"text":""}]}])";
  // The order of the parts is checked too. The input gives neither a name nor an icon, so the name
  // is taken from the file and the icon from its type.
  EXPECT_EQ(partsOf(*forms[0]),
            (std::vector<std::string>{"file=@report.pdf", "name=report.pdf", "icon=FileDefault",
                                      contents, "color=teal"}));
  EXPECT_EQ(partsOf(*forms[1])[2], "icon=ImageDefault");
  EXPECT_EQ(partsOf(*forms[2])[2], "icon=YoutubeDefault");
  EXPECT_EQ(partsOf(*forms[3])[1], "name=song.mp3");
  EXPECT_EQ(partsOf(*forms[3])[2], "icon=LinkDefault");
  // The part passes on the reference or the inline bytes, whichever the file came with.
  EXPECT_EQ(forms[0]->form->parts[0].blobRef, "b1");
  EXPECT_EQ(forms[3]->form->parts[0].data, "ID3");
  EXPECT_TRUE(findHeader(forms[0]->headers, "X-Zelph-KB-Token").has_value());

  // One relation per node from connectTo; every node in both areas, no body.
  auto relations = c.sent("POST", "relation");
  // Four files and one `connectTo` make four relations; with two areas the same files make 4 x 2 =
  // 8 memberships, of which three are sampled below.
  ASSERT_EQ(relations.size(), 4u);
  // The existing item is the source and the new node the target. Swapping them would turn the link
  // round.
  EXPECT_EQ(relations[0]->body, R"({"sourceNodeId":"note-1","targetNodeId":"r1"})");
  auto memberships = c.sent("POST", "areas/a2/nodes/r3");
  ASSERT_EQ(memberships.size(), 1u);
  EXPECT_EQ(memberships[0]->body, "");
  EXPECT_EQ(c.sent("POST", "areas/a1/nodes/r4").size(), 1u);
  // Completed once for the whole run, not once for each file.
  EXPECT_EQ(c.sent("POST", "onboarding/steps/CREATE_RESOURCE/complete").size(), 1u);

  // The nodes first (newest first), each with its memberships of this step.
  EXPECT_EQ(c.nodeIds(), (std::vector<std::string>{"r4", "r3", "r2", "r1", "old"}));
  auto result = parseJson(outcome->result);
  ASSERT_EQ(result.Size(), 4u);
  // The result keeps the order of the files, unlike the slice: index 1 is r2, which stands third
  // among the nodes. Its mappings follow the order of `connectToAreas`.
  EXPECT_EQ(json::stringify(result[1]["areaMappings"]),
            R"([{"id":"m-a1-r2","areaId":"a1","nodeId":"r2","applied":true},)"
            R"({"id":"m-a2-r2","areaId":"a2","nodeId":"r2","applied":true}])");
  auto areas = parseJson(c.state("areas"));
  // The memberships are recorded on both sides, on the new nodes and in the areas they were filed
  // in.
  EXPECT_EQ(areas["areas"][0]["nodeMappings"].Size(), 4u);
  EXPECT_EQ(areas["areas"][1]["nodeMappings"].Size(), 4u);
  auto rels = parseJson(c.state("relations"));
  // One seeded relation and four new ones.
  EXPECT_EQ(rels["relations"].Size(), 5u) << "appended after the known one";
  EXPECT_EQ(json::getString(rels["relations"][0], "id"), "known");
  // The stamp comes from the fixture's clock, so it can be compared exactly.
  EXPECT_EQ(c.slice("knowledgeBases", "lastUpdate"), std::to_string(kNowMs));
  auto steps = parseJson(c.state("user"));
  EXPECT_EQ(json::stringify(steps["onboardingSteps"][0]["isCompleted"]), "true");
}

TEST(CreateResources, FileNamesAndAPictureFollowTheInput) {
  Mind c;
  Server server;
  c.serve(server);
  // An empty file name falls back to "New Resource", and the icon from the input wins over the one
  // the type would give. The picture is a file of its own and goes last, as `thumbnailUpload`.
  c.run("createResources", R"({"files":[{"name":"","type":"application/zip","blobRef":"z"}],
      "thumbnail":{"name":"cover.png","type":"image/png","blobRef":"p"},
      "data":{"icon":"Acorn","data":{"k":1}}})");
  // A name in `data` wins over the file's name. Both runs use the same client, so their forms lie
  // one after the other in the same record.
  c.run("createResources", R"({"files":[{"name":"a.txt","type":"text/plain","data":"x"}],
      "data":{"name":"Chosen"}})");
  auto forms = c.sent("POST", "resource");
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(partsOf(*forms[0]),
            (std::vector<std::string>{"file=@", "name=New Resource", "icon=Acorn",
                                      R"(data={"k":1})", "thumbnailUpload=@cover.png"}));
  EXPECT_EQ(forms[0]->form->parts[4].blobRef, "p");
  EXPECT_EQ(partsOf(*forms[1])[1], "name=Chosen");
  // Without `connectTo` the relation step is skipped altogether.
  EXPECT_EQ(c.sent("POST", "relation").size(), 0u);
}

// ---- links ----

TEST(CreateResources, LinkFormByItsInput) {
  // `parts` is the complete form in order, so an extra or missing part fails the case. Empty
  // strings such as `description` in the first case are left out, but the empty `contents` list in
  // the second is sent. In the third the picture file drops both parts that the thumbnail address
  // would have given, and the icon is derived from the link's address.
  struct Case {
    const char* name;
    const char* args;
    std::vector<std::string> parts;
  } cases[] = {
      {"a picture address and no file: thumbnail, then previewUrl again",
       R"({"data":{"url":"https://www.youtube.com/watch?v=1","description":"",
           "previewUrl":"","thumbnail":"https://img.test/t.png"}})",
       {"url=https://www.youtube.com/watch?v=1", "icon=YoutubeDefault",
        "thumbnail=https://img.test/t.png", "previewUrl=https://img.test/t.png"}},
      {"every field, enriched on the fly by the option",
       R"({"enrichOnTheFly":true,"data":{"url":"https://ex.com/a","name":"A",
           "icon":"LinkDefault","contents":[],"description":"About",
           "previewUrl":"https://img.test/p.png","data":{"title":"A"},"color":"accent"}})",
       {"url=https://ex.com/a", "name=A", "icon=LinkDefault", "contents=[]", "description=About",
        "previewUrl=https://img.test/p.png", R"(data={"title":"A"})", "color=accent",
        "enrichOnTheFly=true"}},
      {"enriched by the input's own field; a picture file wins over the address",
       R"({"thumbnail":{"name":"p.png","type":"image/png","blobRef":"p"},
           "data":{"url":"https://ex.com/b","enrichOnTheFly":true,
           "thumbnail":"https://img.test/t.png"}})",
       {"url=https://ex.com/b", "icon=LinkDefault", "enrichOnTheFly=true",
        "thumbnailUpload=@p.png"}},
  };
  for (const auto& k : cases) {
    // A fresh client and server for each case restart the counter, so the new node is r1 every
    // time.
    Mind c;
    Server server;
    c.serve(server);
    auto o = c.run("createResources", k.args);
    auto forms = c.sent("POST", "resource");
    ASSERT_EQ(forms.size(), 1u) << k.name;
    EXPECT_EQ(partsOf(*forms[0]), k.parts) << k.name;
    // The first nine characters are enough to show that a single link also comes back as a list
    // holding a node, not as a bare object.
    EXPECT_EQ(o.result.substr(0, 9), R"([{"id":"r)") << k.name;
    EXPECT_EQ(c.nodeIds().front(), "r1") << k.name;
  }
}

TEST(CreateResources, LinkIsFiledAndConnectedLikeAFile) {
  Mind c;
  Server server;
  c.serve(server);
  // Here `connectTo` and the area are bare ids, while the files test passes objects with an `id`.
  // Both spellings have to lead to the same requests.
  auto o =
      c.run("createResources",
            R"({"data":{"url":"https://ex.com"},"connectTo":"note-9","connectToAreas":["a2"]})");
  EXPECT_EQ(c.sent("POST", "relation").size(), 1u);
  EXPECT_EQ(c.sent("POST", "areas/a2/nodes/r1").size(), 1u);
  auto result = parseJson(o.result);
  EXPECT_EQ(json::stringify(result[0]["areaMappings"]),
            R"([{"id":"m-a2-r1","areaId":"a2","nodeId":"r1","applied":true}])");
  EXPECT_EQ(c.nodeIds(), (std::vector<std::string>{"r1", "old"}));
  EXPECT_EQ(c.sent("POST", "onboarding/steps/CREATE_RESOURCE/complete").size(), 1u);
}

// ---- failures ----

TEST(CreateResources, AFailedRequestReportsAndLeavesTheStoreAlone) {
  // In the last two cases the node has already been made on the server when a later request fails.
  // The store still has to stay as it was, which holds only because its changes wait until all
  // requests have succeeded.
  struct Case {
    const char* name;
    std::vector<std::string> failing;
    const char* args;
  } cases[] = {
      {"a file", {"resource"}, R"({"files":[{"name":"a.png","type":"image/png","data":"x"}]})"},
      {"a link", {"resource"}, R"({"data":{"url":"https://ex.com"}})"},
      {"a relation",
       {"relation"},
       R"({"files":[{"name":"a.png","type":"image/png","data":"x"}],"connectTo":"n"})"},
      {"a membership",
       {"areas/"},
       R"({"data":{"url":"https://ex.com"},"connectToAreas":[{"id":"a1"}]})"},
  };
  for (const auto& k : cases) {
    Mind c;
    Server server;
    server.failing = k.failing;
    c.serve(server);
    // Whole slices are kept as text, so a change to any field shows, not only a new entry.
    const std::string nodesBefore = c.state("nodes");
    const std::string relationsBefore = c.state("relations");
    const std::string areasBefore = c.state("areas");
    // Starts as a word the engine does not return, so a callback that was not called cannot pass
    // for a null result.
    std::string result = "unset";
    std::vector<std::string> reports;
    c.engine.call("createResources", k.args, [&](const std::string& text) {
      auto doc = parseJson(text);
      result = json::stringify(doc["result"]);
      for (const auto& r : doc["reports"].GetArray()) reports.push_back(json::stringify(r));
    });
    c.scheduler.runPending();
    EXPECT_EQ(result, "null") << k.name;
    // Exactly one report for the run, with the same message whichever step failed.
    ASSERT_EQ(reports.size(), 1u) << k.name;
    auto report = parseJson(reports[0]);
    EXPECT_EQ(json::getString(report, "message"), "failed to create resources") << k.name;
    EXPECT_EQ(report["error"]["status"].GetInt(), 500) << k.name << ": the status is attached";
    EXPECT_EQ(c.state("nodes"), nodesBefore) << k.name;
    EXPECT_EQ(c.state("relations"), relationsBefore) << k.name;
    EXPECT_EQ(c.state("areas"), areasBefore) << k.name;
    // The onboarding step belongs to the successful end of a run, so a partial one must not
    // complete it.
    EXPECT_EQ(c.sent("POST", "onboarding/steps/CREATE_RESOURCE/complete").size(), 0u) << k.name;
    // The flag has to come down on the failure path too, or the resources would look busy for
    // good.
    EXPECT_EQ(c.access.busy().toJson("resources"), R"({"state":false,"type":null})") << k.name;
  }
}

TEST(CreateResources, NothingToMakeOrNoOpenMindSendsNothing) {
  // Two kinds of refusal are kept apart. Input with nothing to make ends quietly with null, while
  // a closed mind or an unknown color such as "plaid" is reported as an error. Neither reaches the
  // network.
  struct Case {
    const char* args;
    bool mind;
    std::vector<std::string> reports;
  } cases[] = {
      {"{}", true, {}},
      {R"({"data":{"name":"no address"}})", true, {}},
      {R"({"files":[]})", true, {}},
      // Types compare whole: a part of an accepted type, another type or
      // none at all is not sent.
      {R"({"files":[{"name":"a","type":"image/jp","data":"x"},)"
       R"({"name":"b.mov","type":"video/quicktime","data":"x"},{"name":"c","type":"","data":"x"},)"
       R"({"name":"d.txt","type":"text/plai","data":"x"}]})",
       true,
       {}},
      {R"({"data":{"url":"https://ex.com"}})", false, {"error: failed to create resources"}},
      {R"({"data":{"color":"plaid","url":"https://ex.com"}})",
       true,
       {"error: failed to create resources"}},
  };
  for (const auto& k : cases) {
    Mind c(k.mind);
    auto o = c.run("createResources", k.args);
    EXPECT_EQ(o.result, "null") << k.args;
    EXPECT_EQ(o.reports, k.reports) << k.args;
    EXPECT_EQ(c.transport.size(), 0u) << k.args;
  }
}

TEST(CreateResources, ALinkAnswerWithoutANodeGivesNothing) {
  Mind c;
  // The request itself succeeds with status 200, only its data is null. The operation has to give
  // null instead of a list with an empty entry, and must not file anything in the store.
  c.transport.setResponder(
      [](const HttpRequest&) { return ScriptedTransport::response(200, envelope("null", true)); });
  auto o = c.run("createResources", R"({"data":{"url":"https://ex.com"}})");
  EXPECT_EQ(o.result, "null");
  EXPECT_EQ(c.nodeIds(), std::vector<std::string>{"old"});
}

// ---- link metadata ----

TEST(EnrichLink, FaviconsResolveAgainstThePagesFinalAddress) {
  Mind c;
  auto o = c.start("enrichLink", R"("https://short.test/x")");
  EXPECT_EQ(c.access.busy().toJson("resources"), R"({"state":true,"type":"enrich"})");
  // The request goes out within the call itself; the scheduler has not run yet.
  ASSERT_EQ(c.transport.size(), 1u);
  // The address is percent-encoded as a query value, so its own colon and slashes cannot be read
  // as part of the request's address.
  EXPECT_EQ(c.transport.request(0).url,
            "https://api.test/core/resource/enrichment?url=https%3A%2F%2Fshort.test%2Fx");
  EXPECT_TRUE(findHeader(c.transport.request(0).headers, "X-Zelph-KB-Token").has_value());
  // `url` is where the page ended up after the short address. Against it "favicon.ico" becomes
  // "/deep/favicon.ico" and "../up.png" becomes "/up.png", both on port 8443. "//cdn.ex.com/f.ico"
  // takes over only the scheme, and the last two entries have schemes of their own and stay
  // unchanged.
  c.transport.respond(0, 200, envelope(R"({"requestUrl":"https://short.test/x",
      "url":"https://ex.com:8443/deep/page?q=1","title":"Page","unread":{"kept":true},
      "favicons":[{"rel":"icon","href":"/favicon.ico"},{"rel":"icon","href":"favicon.ico"},
                  {"rel":"icon","href":"//cdn.ex.com/f.ico"},{"rel":"icon","href":"../up.png"},
                  {"rel":"icon","href":"https://ok.test/a.png","sizes":"32x32"},
                  {"rel":"icon","href":"data:image/png;base64,AAA"}]})"));
  c.scheduler.runPending();
  ASSERT_TRUE(o->finished);
  EXPECT_EQ(o->reports, std::vector<std::string>{});
  auto page = parseJson(o->result);
  std::vector<std::string> hrefs;
  for (const auto& f : page["favicons"].GetArray()) hrefs.push_back(json::getString(f, "href"));
  EXPECT_EQ(hrefs, (std::vector<std::string>{
                       "https://ex.com:8443/favicon.ico", "https://ex.com:8443/deep/favicon.ico",
                       "https://cdn.ex.com/f.ico", "https://ex.com:8443/up.png",
                       "https://ok.test/a.png", "data:image/png;base64,AAA"}));
  // Fields the operation has no use for are passed through untouched.
  EXPECT_EQ(json::stringify(page["unread"]), R"({"kept":true})");
  EXPECT_EQ(c.access.busy().toJson("resources"), R"({"state":false,"type":null})");
}

TEST(EnrichLink, WithoutFaviconsOrFinalAddress) {
  Mind c;
  c.transport.setResponder([](const HttpRequest&) {
    return ScriptedTransport::response(
        200, envelope(R"({"requestUrl":"https://ex.com/a/b","favicons":[{"href":"c.ico"}]})"));
  });
  EXPECT_EQ(
      c.run("enrichLink", R"({"url":"https://ex.com/a/b"})").result,
      R"({"requestUrl":"https://ex.com/a/b","favicons":[{"href":"https://ex.com/a/c.ico"}]})");
  c.transport.setResponder([](const HttpRequest&) {
    return ScriptedTransport::response(200, envelope(R"({"url":"https://ex.com"})"));
  });
  EXPECT_EQ(c.run("enrichLink", R"("https://ex.com")").result, R"({"url":"https://ex.com"})")
      << "a missing favicon list stays missing";
}

TEST(EnrichLink, NotAWebAddressSendsNothingAndFailuresReport) {
  // Input that is not an absolute web address, of whatever JSON type, ends with null and no
  // report, since no request was tried.
  for (const char* args : {R"("example.com")", R"("")", R"({"url":"/relative"})", "{}", "42"}) {
    Mind c;
    auto o = c.run("enrichLink", args);
    EXPECT_EQ(o.result, "null") << args;
    EXPECT_EQ(o.reports, std::vector<std::string>{}) << args;
    EXPECT_EQ(c.transport.size(), 0u) << args;
  }
  Mind c;
  c.transport.setResponder([](const HttpRequest&) {
    return ScriptedTransport::response(400, R"({"msg":["bad"],"err":true,"data":null})");
  });
  // The raw reports are needed here because the status sits in the attached error.
  auto reports = rawReports(c, "enrichLink", R"("https://ex.com")");
  ASSERT_EQ(reports.size(), 1u);
  auto report = parseJson(reports[0]);
  EXPECT_EQ(json::getString(report, "message"), "failed to enrich link");
  EXPECT_EQ(report["error"]["status"].GetInt(), 400);

  // The address is valid this time, so the missing mind is what stops the call, and unlike
  // unusable input it is reported.
  Mind closed(false);
  EXPECT_EQ(closed.run("enrichLink", R"("https://ex.com")").reports,
            std::vector<std::string>{"error: failed to enrich link"});
  EXPECT_EQ(closed.transport.size(), 0u);
}

TEST(ResolveUrl, AsABrowserResolvesALink) {
  // The port, the query and the fragment are there so the cases can show which parts a reference
  // keeps. "?v=2" keeps the path only, "#x" keeps the query too, and an empty reference drops just
  // the fragment. Surplus ".." steps stop at the root. A reference with its own scheme is returned
  // letter for letter, capitals included.
  const char* base = "https://ex.com:8443/a/b/page?q=1#top";
  struct Case {
    const char* ref;
    const char* resolved;
  } cases[] = {
      {"/f.ico", "https://ex.com:8443/f.ico"},
      {"f.ico", "https://ex.com:8443/a/b/f.ico"},
      {"./f.ico", "https://ex.com:8443/a/b/f.ico"},
      {"../f.ico", "https://ex.com:8443/a/f.ico"},
      {"../../../../f.ico", "https://ex.com:8443/f.ico"},
      {"//cdn.test/f.ico", "https://cdn.test/f.ico"},
      {"?v=2", "https://ex.com:8443/a/b/page?v=2"},
      {"#x", "https://ex.com:8443/a/b/page?q=1#x"},
      {"", "https://ex.com:8443/a/b/page?q=1"},
      {"icons/f.ico?v=3#k", "https://ex.com:8443/a/b/icons/f.ico?v=3#k"},
      {"/a/./b/../c/", "https://ex.com:8443/a/c/"},
      {"mailto:x@ex.com", "mailto:x@ex.com"},
      {"HTTP://Other.test/x", "HTTP://Other.test/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveUrl(base, c.ref), c.resolved) << c.ref;
  // A base without a path is treated as if it ended in a slash.
  EXPECT_EQ(resolveUrl("https://ex.com", "f.ico"), "https://ex.com/f.ico");
  // When the base cannot be used, the reference comes back as it was given.
  EXPECT_EQ(resolveUrl("not an address", "/f.ico"), "/f.ico");
}

// ---- uploads ----

TEST(UploadFile, SendsTheOneFilePartWithTheUserTokenOnlyAndGivesTheAddress) {
  Mind c;
  c.transport.setResponder([](const HttpRequest&) -> std::optional<TransportResult> {
    return ScriptedTransport::response(200, envelope(R"({"url":"https://files.test/k1"})"));
  });
  auto outcome =
      c.start("uploadFile", R"({"file":{"name":"p.png","type":"image/png","blobRef":"b9"}})");
  // A flag of its own: the resources' flag stays down.
  EXPECT_EQ(c.access.busy().toJson("upload"), R"({"state":true,"type":"upload"})");
  // An upload running beside the resources must not make them look busy.
  EXPECT_EQ(c.access.busy().toJson("resources"), R"({"state":false,"type":null})");
  c.scheduler.runPending();
  EXPECT_EQ(outcome->result, R"({"url":"https://files.test/k1"})");
  EXPECT_EQ(c.access.busy().toJson("upload"), R"({"state":false,"type":null})");
  auto sent = c.sent("POST", "upload");
  ASSERT_EQ(sent.size(), 1u);
  // Only the file itself is sent, without the name and icon parts of a resource form.
  EXPECT_EQ(partsOf(*sent[0]), std::vector<std::string>{"file=@p.png"});
  EXPECT_EQ(sent[0]->form->parts[0].blobRef, "b9");
  EXPECT_EQ(sent[0]->form->parts[0].contentType, "image/png");
  EXPECT_TRUE(findHeader(sent[0]->headers, "Authorization").has_value());
  // The mind is open here and has a token, so its absence shows that the operation leaves it out
  // by choice.
  EXPECT_FALSE(findHeader(sent[0]->headers, "X-Zelph-KB-Token").has_value());
}

TEST(UploadFile, EveryFailureGivesNothingAndReportsNothing) {
  // `requests` tells refusals before sending (0) from failures of an answer (1). The first and
  // last cases script a good answer on purpose: null can then only come from the check made
  // beforehand. An answer without a `url` counts as a failure even with status 200.
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* args;
    size_t requests;
  } cases[] = {
      {"not a picture type: nothing sent", 200, R"({"msg":[],"err":false,"data":{"url":"u"}})",
       R"({"file":{"name":"a.gif","type":"image/gif","data":"x"}})", 0},
      {"refused by the server", 415, R"({"msg":["not accepted"],"err":true,"data":null})",
       R"({"file":{"name":"a.png","type":"image/png","data":"x"}})", 1},
      {"too large", 413, R"({"msg":["too large"],"err":true,"data":null})",
       R"({"file":{"name":"a.png","type":"image/png","data":"x"}})", 1},
      {"server error", 500, R"({"msg":["broken"],"err":true,"data":null})",
       R"({"file":{"name":"a.png","type":"image/png","data":"x"}})", 1},
      {"no address", 200, R"({"msg":[],"err":false,"data":{}})",
       R"({"file":{"name":"a.png","type":"image/png","data":"x"}})", 1},
      {"no file", 200, R"({"msg":[],"err":false,"data":{"url":"u"}})", R"({})", 0},
  };
  for (const auto& k : cases) {
    Mind c;
    c.transport.setResponder([&k](const HttpRequest&) -> std::optional<TransportResult> {
      return ScriptedTransport::response(k.status, k.body);
    });
    auto outcome = c.run("uploadFile", k.args);
    EXPECT_EQ(outcome.result, "null") << k.name;
    EXPECT_EQ(outcome.reports, std::vector<std::string>{}) << k.name;
    EXPECT_EQ(c.transport.size(), k.requests) << k.name;
    // Checked for the refused inputs as well, so an early return cannot leave the flag up.
    EXPECT_EQ(c.access.busy().toJson("upload"), R"({"state":false,"type":null})") << k.name;
  }
}

}  // namespace
}  // namespace corvexa::engine
