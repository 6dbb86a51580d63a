// The rules of the settings screens and the mind switcher: form checks that
// send nothing, the quiet-period saves in virtual time, the routing after a
// deletion, the share address and the rename rule of the switcher's rows.
#include <gtest/gtest.h>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;
using testing::envelope;
using testing::makeJwt;
using testing::routes;

// Makes a token for the mind given, so the id in the claims matches the one asked for. Deleting
// checks this match and sends nothing when the token belongs to another mind.
std::string tokenReply(const std::string& kbId) {
  return envelope(R"({"kb_token":")" + makeJwt(R"({"kbUuid":")" + kbId + R"(","modify":true})") +
                  R"("})");
}

// The text parts of a multipart body, as "name=value" lines in order.
std::string formFields(const HttpRequest& r) {
  // A request without a form gives an empty string. The order of the parts is kept, and each ends
  // with a semicolon: id k1 and name New become "id=k1;name=New;".
  std::string out;
  if (!r.form) return out;
  for (const auto& part : r.form->parts) {
    // File parts are skipped, so a test that compares this text says nothing about an upload.
    if (part.isFile) continue;
    out += part.name + "=" + part.data + ";";
  }
  return out;
}

// ---- the switcher's rows and the rename rule ----

TEST(MindSwitcherRows, RenameIsForTheOwnerAndEditorsOnly) {
  Client c;
  // Each mind stands for one case of the rule. In "edit" another collaborator without the right to
  // modify is listed before u1, so the rule must look up the user's own entry and not take the
  // first. The mind "bare" has neither an owner nor collaborators.
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([
    {"id":"own","name":"Mine","thumbnail":"t.png","createdByUser":"u1","collaborators":[]},
    {"id":"edit","name":"Edited","createdByUser":"u2",
     "collaborators":[{"userId":"u3","permissions":{"modify":false}},
                      {"userId":"u1","permissions":{"view":true,"modify":true}}]},
    {"id":"view","name":"Viewed","createdByUser":"u2",
     "collaborators":[{"userId":"u1","permissions":{"view":true,"modify":false}}]},
    {"id":"other","name":"Other","createdByUser":"u2",
     "collaborators":[{"userId":"u3","permissions":{"modify":true}}]},
    {"id":"bare","name":"No owner"}])");
  // The rows keep the order of the list, and a missing thumbnail becomes an empty string, so a row
  // has the same four members whatever the record lacks.
  EXPECT_EQ(c.engine.select("getMindSwitcherRows", R"("u1")"),
            R"([{"id":"own","name":"Mine","thumbnail":"t.png","canRename":true},)"
            R"({"id":"edit","name":"Edited","thumbnail":"","canRename":true},)"
            R"({"id":"view","name":"Viewed","thumbnail":"","canRename":false},)"
            R"({"id":"other","name":"Other","thumbnail":"","canRename":false},)"
            R"({"id":"bare","name":"No owner","thumbnail":"","canRename":false}])");
  // Nobody signed in renames nothing, even a mind without an owner.
  EXPECT_EQ(c.engine.select("getMindSwitcherRows", R"("")").find("true"), std::string::npos);

  // The same rule asked for a single mind. The right belongs to the pair of mind and user: "other"
  // may be renamed by u3 but not by u1. An unknown mind gives false rather than an error.
  struct Case {
    const char* kb;
    const char* user;
    const char* expected;
  } cases[] = {{"own", "u1", "true"},   {"edit", "u1", "true"},   {"view", "u1", "false"},
               {"other", "u3", "true"}, {"other", "u1", "false"}, {"gone", "u1", "false"}};
  for (const auto& k : cases) {
    std::string args = std::string(R"({"kbId":")") + k.kb + R"(","userId":")" + k.user + R"("})";
    EXPECT_EQ(c.engine.select("canRenameKB", args), k.expected) << k.kb << " " << k.user;
  }
  // The role explains the answers above: owner and editor may rename, viewer and none may not. An
  // empty user id gives "none" even for a mind that has an owner.
  struct RoleCase {
    const char* kb;
    const char* user;
    const char* role;
  } roles[] = {{"own", "u1", R"("owner")"},   {"edit", "u1", R"("editor")"},
               {"edit", "u3", R"("viewer")"}, {"view", "u1", R"("viewer")"},
               {"other", "u1", R"("none")"},  {"own", "", R"("none")"}};
  for (const auto& k : roles) {
    std::string args = std::string(R"({"kbId":")") + k.kb + R"(","userId":")" + k.user + R"("})";
    EXPECT_EQ(c.engine.select("getKBRole", args), k.role) << k.kb << " " << k.user;
  }
}

// ---- the account form ----

TEST(SaveAccount, AnEmptyNameSendsNothingAndAnEmptyPictureIsSentAsNull) {
  Client c;
  c.signIn();
  c.transport.setResponder(
      routes({{"PATCH", "/user", 200, envelope(R"({"id":"u1","name":"Ann","picture":null})")}}));
  // A name of spaces alone counts as empty. The refusal names the field, so the form can show the
  // message beside it, and user is null because nothing was saved.
  auto refused = c.run("saveAccount", R"({"name":"  ","picture":"p.png"})");
  EXPECT_EQ(refused.result, R"({"errors":{"name":"Name is required"},"user":null})");
  EXPECT_EQ(c.transport.size(), 0u);

  // Clearing the picture arrives here as an empty string but has to reach the server as null,
  // which the request body below confirms.
  auto saved = c.run("saveAccount", R"({"name":"Ann","picture":""})");
  EXPECT_EQ(saved.result, R"({"errors":{},"user":{"id":"u1","name":"Ann","picture":null}})");
  EXPECT_EQ(saved.reports, std::vector<std::string>{"success: User data has been updated"});
  ASSERT_EQ(c.transport.size(), 1u);
  EXPECT_EQ(c.transport.request(0).body, R"({"name":"Ann","picture":null})");
}

TEST(SaveAccount, AChosenFileIsUploadedFirstAndAFailureKeepsTheRecord) {
  Client c;
  c.signIn();
  c.engine.dispatch("user/setUser", R"({"id":"u1","name":"Ann","picture":null})");
  // Only the upload has a route, and it fails. One request in total means that the PATCH of the
  // profile was not attempted after it.
  c.transport.setResponder(routes({{"POST", "/upload", 415, envelope("null", true)}}));
  auto o = c.run(
      "saveAccount",
      R"({"name":"Bea","picture":null,"file":{"name":"a.gif","type":"image/gif","data":"GIF8"}})");
  // Empty errors together with a null user mean that the form was in order but the save failed.
  // The reason is then given by the report and not beside a field.
  EXPECT_EQ(o.result, R"({"errors":{},"user":null})");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to update user"});
  ASSERT_EQ(c.transport.size(), 1u);  // the profile was not changed
  EXPECT_NE(c.state("user").find(R"("name":"Ann")"), std::string::npos);
}

// ---- the password form ----

TEST(SubmitPasswordChange, AFormWithErrorsSendsNothing) {
  // The first case has no mismatch error because an empty confirmation equals an empty new
  // password. In the third the confirmation "x" does differ from the empty password, so both
  // errors appear. A null argument is treated like an empty form.
  struct Case {
    const char* args;
    const char* errors;
  } cases[] = {
      {R"({"password":"","newPassword":"","confirmNewPassword":""})",
       R"({"password":"Password is required","newPassword":"New password is required"})"},
      {R"({"password":"old","newPassword":"new-one","confirmNewPassword":"new-two"})",
       R"({"confirmNewPassword":"Password does not match"})"},
      {R"({"password":"old","newPassword":"","confirmNewPassword":"x"})",
       R"({"newPassword":"New password is required","confirmNewPassword":"Password does not match"})"},
      {R"(null)",
       R"({"password":"Password is required","newPassword":"New password is required"})"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    auto o = c.run("submitPasswordChange", k.args);
    EXPECT_EQ(o.result, std::string(R"({"errors":)") + k.errors + R"(,"changed":false})") << k.args;
    EXPECT_EQ(c.transport.size(), 0u) << k.args;
  }
}

// Both forms pass the checks, so "changed" depends on the server alone. A refusal leaves errors
// empty and is told through the report.
TEST(SubmitPasswordChange, TheServersAnswerDecidesWhetherTheDialogLeaves) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* changed;
    std::vector<std::string> reports;
  } cases[] = {
      {"taken", 200, envelope(R"({"id":"u1"})"), "true", {"success: Password has been updated"}},
      {"wrong current password",
       400,
       envelope("null", true),
       "false",
       {"error: Failed to change password"}},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.transport.setResponder(routes({{"POST", "/user/change-password", k.status, k.body}}));
    auto o = c.run("submitPasswordChange",
                   R"({"password":"old","newPassword":"n3w","confirmNewPassword":"n3w"})");
    EXPECT_EQ(o.result, std::string(R"({"errors":{},"changed":)") + k.changed + "}") << k.name;
    EXPECT_EQ(o.reports, k.reports) << k.name;
    ASSERT_EQ(c.transport.size(), 1u);
    // The confirmation is sent along with the two passwords, just as the form holds it.
    EXPECT_EQ(c.transport.request(0).body,
              R"({"password":"old","newPassword":"n3w","confirmNewPassword":"n3w"})");
  }
}

// The limit is 10 × 1024 × 1024 = 10485760 bytes and is inclusive: that size passes and one byte
// more is refused. An accepted file gives null, a refused one the message to show. Without a type
// the answer is the message about the type.
TEST(CheckPictureFile, OnlyJpegAndPngUpTo10MB) {
  Client c;
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      {R"({"type":"image/png","size":1000})", "null"},
      {R"({"type":"image/jpeg","size":10485760})", "null"},
      {R"({"type":"image/jpeg","size":10485761})", R"("The picture must be at most 10 MB")"},
      {R"({"type":"image/gif","size":10})", R"("The picture must be a JPEG or PNG image")"},
      {R"({"type":"text/html","size":10})", R"("The picture must be a JPEG or PNG image")"},
      {R"({})", R"("The picture must be a JPEG or PNG image")"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.run("checkPictureFile", k.args).result, k.expected);
}

// ---- the quiet-period saves ----

struct SettingsClient : Client {
  SettingsClient() {
    signIn();
    engine.dispatch("knowledgeBases/setKnowledgeBases",
                    R"([{"id":"k1","name":"Old","public":false},{"id":"k2","name":"Two"}])");
    transport.setResponder([this](const HttpRequest& r) -> std::optional<TransportResult> {
      // Cuts the address down to the path behind "/core". The text searched for has six
      // characters; adding five keeps its last slash, so the result begins with "/knowledge-base".
      std::string path = r.url.substr(r.url.find("/core/") + 5);
      if (path == "/knowledge-base/k1/token")
        return ScriptedTransport::response(200, tokenReply("k1"));
      if (path == "/knowledge-base/k2/token")
        return ScriptedTransport::response(200, tokenReply("k2"));
      if (r.method == "PATCH") {
        // Recorded before the failure is decided, so a refused save can be checked for what it
        // sent.
        patches.push_back(path + " " + formFields(r));
        if (failPatch) return ScriptedTransport::response(403, envelope("null", true));
        std::string id = path.substr(path.rfind('/') + 1);
        // The reply always says name "Saved" and public true, whatever was sent. A test can thus
        // see whether the result and the store hold the server's record or merely repeat the
        // input.
        return ScriptedTransport::response(
            200, envelope(R"({"id":")" + id + R"(","name":"Saved","public":true})"));
      }
      return ScriptedTransport::response(404, envelope("null", true));
    });
  }
  std::vector<std::string> patches;
  // Read anew at each request, so a test may switch it after construction and even between two
  // saves.
  bool failPatch = false;
};

// The second call at 600 ms starts the wait again. Nothing is sent 999 ms after it, which is 1599
// ms after the first call; had the first timer kept running, a save would have gone out at 1000.
TEST(ScheduleKBNameSave, SavesTheLastNameOnceTypingPausesFor1000Ms) {
  SettingsClient c;
  auto first = c.start("scheduleKBNameSave", R"({"id":"k1","name":"Ne"})");
  c.scheduler.advance(600);
  auto second = c.start("scheduleKBNameSave", R"({"id":"k1","name":"New name"})");
  // The replaced call is settled at once, when the newer one arrives, and not at the end of its
  // own wait. Its caller is never left hanging.
  EXPECT_EQ(first->result, R"({"status":"superseded"})");
  c.scheduler.advance(999);
  EXPECT_TRUE(c.patches.empty());
  EXPECT_FALSE(second->finished);
  // The last millisecond sets off the whole chain: fetching the token, the PATCH and storing the
  // answer.
  c.scheduler.advance(1);
  ASSERT_EQ(c.patches.size(), 1u);
  EXPECT_EQ(c.patches[0], "/knowledge-base/k1 id=k1;name=New name;");
  EXPECT_EQ(second->result,
            R"({"status":"saved","mind":{"id":"k1","name":"Saved","public":true}})");
  EXPECT_NE(c.state("knowledgeBases").find(R"("name":"Saved")"), std::string::npos);
}

// A name that is too short is no reason to let the earlier one through: "Ab" was waiting, "A"
// cancels it and is itself skipped. Otherwise a name the user has already deleted would be saved.
TEST(ScheduleKBNameSave, ANameShorterThanTwoCharactersSavesNothing) {
  SettingsClient c;
  auto waiting = c.start("scheduleKBNameSave", R"({"id":"k1","name":"Ab"})");
  c.scheduler.advance(500);
  // Deleting back to one character drops the save still waiting.
  auto shortName = c.run("scheduleKBNameSave", R"({"id":"k1","name":"A"})");
  EXPECT_EQ(shortName.result, R"({"status":"skipped"})");
  EXPECT_EQ(waiting->result, R"({"status":"superseded"})");
  // One character of two bytes is still one character.
  EXPECT_EQ(c.run("scheduleKBNameSave", R"({"id":"k1","name":"é"})").result,
            R"({"status":"skipped"})");
  EXPECT_EQ(c.run("scheduleKBNameSave", R"({"id":"k1","name":""})").result,
            R"({"status":"skipped"})");
  c.scheduler.advance(5000);
  EXPECT_TRUE(c.patches.empty());
  // No timer may be left behind, neither by the replaced call nor by the skipped ones.
  EXPECT_EQ(c.scheduler.pendingCount(), 0u);
}

// The wait is kept per mind and per field. With one shared timer, the public switch would have
// replaced the name of k1 and the name of k2 would have replaced both; here all three are sent, in
// the order in which they were started.
TEST(ScheduleKBNameSave, MindsAndFieldsWaitApart) {
  SettingsClient c;
  auto one = c.start("scheduleKBNameSave", R"({"id":"k1","name":"First"})");
  auto pub = c.start("scheduleKBPublicSave", R"({"id":"k1","public":true})");
  auto two = c.start("scheduleKBNameSave", R"({"id":"k2","name":"Second"})");
  c.scheduler.advance(1000);
  EXPECT_EQ(c.patches, (std::vector<std::string>{"/knowledge-base/k1 id=k1;name=First;",
                                                 "/knowledge-base/k1 id=k1;public=true;",
                                                 "/knowledge-base/k2 id=k2;name=Second;"}));
  for (const auto* o : {one.get(), pub.get(), two.get()}) {
    // Searching backwards from position 0 matches only at the very start, so this checks the
    // status and leaves the rest of the result open.
    EXPECT_EQ(o->result.rfind(R"({"status":"saved")", 0), 0u) << o->result;
  }
}

// Switching on and back off within the wait sends only the last position. That save is refused, so
// the caller gets "failed" and a report, while the stored value stays as it was.
TEST(ScheduleKBPublicSave, AFailedSaveSaysSoWithTheToastAndChangesNothing) {
  SettingsClient c;
  c.failPatch = true;
  auto o = c.start("scheduleKBPublicSave", R"({"id":"k1","public":true})");
  c.scheduler.advance(400);
  auto back = c.start("scheduleKBPublicSave", R"({"id":"k1","public":false})");
  c.scheduler.advance(1000);
  EXPECT_EQ(o->result, R"({"status":"superseded"})");
  EXPECT_EQ(back->result, R"({"status":"failed"})");
  EXPECT_EQ(back->reports, std::vector<std::string>{"error: Failed to update mind"});
  EXPECT_EQ(c.patches, std::vector<std::string>{"/knowledge-base/k1 id=k1;public=false;"});
  EXPECT_NE(c.state("knowledgeBases").find(R"("public":false)"), std::string::npos);
  // A value that is no switch position saves nothing.
  EXPECT_EQ(c.run("scheduleKBPublicSave", R"({"id":"k1","public":"yes"})").result,
            R"({"status":"skipped"})");
}

// Unlike the scheduled saves, this form is sent without a waiting time. A name of one space is
// refused before any request, and the thumbnail travels in the same PATCH as the name.
TEST(RenameKB, AnEmptyNameSendsNothingElseTheFormIsSaved) {
  SettingsClient c;
  EXPECT_EQ(c.run("renameKB", R"({"id":"k1","name":" "})").result,
            R"({"errors":{"name":"Name is required"},"mind":null})");
  EXPECT_TRUE(c.patches.empty());
  auto o = c.run("renameKB", R"({"id":"k2","name":"Renamed","thumbnail":"s.png"})");
  EXPECT_EQ(o.result, R"({"errors":{},"mind":{"id":"k2","name":"Saved","public":true}})");
  EXPECT_EQ(c.patches,
            std::vector<std::string>{"/knowledge-base/k2 id=k2;name=Renamed;thumbnail=s.png;"});
  c.failPatch = true;
  auto failed = c.run("renameKB", R"({"id":"k2","name":"Again"})");
  // The form had no errors but the save failed, so errors is empty and mind is null, the same
  // pattern as with the account form.
  EXPECT_EQ(failed.result, R"({"errors":{},"mind":null})");
  EXPECT_EQ(failed.reports, std::vector<std::string>{"error: Failed to update mind"});
}

// ---- deleting and where the client goes then ----

TEST(DeleteKBAndRoute, GoesToTheNextMindOrToTheSetUp) {
  struct Case {
    const char* name;
    const char* list;
    const char* deleted;
    const char* openId;
    const char* expected;
  } cases[] = {
      {"the open mind, others left", R"([{"id":"k1"},{"id":"k2"},{"id":"k3"}])", "k1", "k1",
       R"({"deleted":true,"route":"/k2/explorer"})"},
      {"another mind", R"([{"id":"k1"},{"id":"k2"}])", "k2", "k1",
       R"({"deleted":true,"route":null})"},
      {"the last mind", R"([{"id":"k1"}])", "k1", "k1",
       R"({"deleted":true,"route":"/quillarion-onboarding"})"},
      {"the last mind, not open", R"([{"id":"k2"}])", "k2", "",
       R"({"deleted":true,"route":"/quillarion-onboarding"})"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.engine.dispatch("knowledgeBases/setKnowledgeBases", k.list);
    std::string id = k.deleted;
    // The deletion needs a token for the mind first, so both routes are scripted. The DELETE is
    // answered without data, which still counts as deleted.
    c.transport.setResponder(
        routes({{"GET", "/knowledge-base/" + id + "/token", 200, tokenReply(id)},
                {"DELETE", "/knowledge-base/" + id, 200, envelope("null")}}));
    auto o = c.run("deleteKBAndRoute",
                   std::string(R"({"id":")") + k.deleted + R"(","openId":")" + k.openId + R"("})");
    EXPECT_EQ(o.result, k.expected) << k.name;
    EXPECT_EQ(c.state("knowledgeBases").find(std::string(R"("id":")") + k.deleted + "\""),
              std::string::npos)
        << k.name;
  }
}

// A route is given only after a deletion that went through. Leaving the page here would take the
// user away from a mind that still exists.
TEST(DeleteKBAndRoute, ARefusedDeletionStaysPutAndReports) {
  Client c;
  c.signIn();
  c.engine.dispatch("knowledgeBases/setKnowledgeBases", R"([{"id":"k1"}])");
  c.transport.setResponder(routes({{"GET", "/knowledge-base/k1/token", 200, tokenReply("k1")},
                                   {"DELETE", "/knowledge-base/k1", 403, envelope("null", true)}}));
  auto o = c.run("deleteKBAndRoute", R"({"id":"k1","openId":"k1"})");
  EXPECT_EQ(o.result, R"({"deleted":false,"route":null})");
  EXPECT_EQ(o.reports, std::vector<std::string>{"error: Failed to delete mind"});
  EXPECT_NE(c.state("knowledgeBases").find(R"("id":"k1")"), std::string::npos);
}

// ---- the share address ----

TEST(GetShareAddress, PublicOriginElseThePageElseInTheShellTheServer) {
  // Three sources are tried in turn: the public origin, then the page's own origin, or in the
  // shell the server's address, and without an answer in the shell the origin of the core API. The
  // shell case with a trailing slash in publicUrl shows that the slash is dropped, so the address
  // has no double slash.
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool inShell;
    const char* expected;
  } cases[] = {
      {"public origin set", 200,
       envelope(R"({"publicUrl":"https://minds.example","serverUrl":"https://minds.example"})"),
       false, R"("https://minds.example/k1/library")"},
      {"public origin set, shell", 200,
       envelope(R"({"publicUrl":"https://minds.example/","serverUrl":"http://10.0.0.2:8080"})"),
       true, R"("https://minds.example/k1/library")"},
      {"no setting: the page", 200,
       envelope(R"({"publicUrl":null,"serverUrl":"http://10.0.0.2:8080"})"), false,
       R"("https://app.test/k1/library")"},
      {"no setting, shell: the server", 200,
       envelope(R"({"publicUrl":null,"serverUrl":"http://10.0.0.2:8080"})"), true,
       R"("http://10.0.0.2:8080/k1/library")"},
      {"no answer: the page", 0, "", false, R"("https://app.test/k1/library")"},
      {"no answer, shell: the core API's origin", 0, "", true, R"("https://api.test/k1/library")"},
  };
  for (const auto& k : cases) {
    Client c;
    c.signIn();
    c.transport.setResponder(routes({{"GET", "/knowledge-base/share-origin", k.status, k.body}}));
    std::string args =
        std::string(R"({"id":"k1","inShell":)") + (k.inShell ? "true" : "false") + "}";
    EXPECT_EQ(c.run("getShareAddress", args).result, k.expected) << k.name;
    // A successful answer is kept: the next address asks nothing.
    size_t sent = c.transport.size();
    c.run("getShareAddress", args);
    // Only a success is kept. After a failure the second call sends one more request, so a passing
    // outage does not fix the fallback address for later calls.
    EXPECT_EQ(c.transport.size(), k.status == 200 ? sent : sent + 1) << k.name;
  }
}

}  // namespace
}  // namespace corvexa::engine
