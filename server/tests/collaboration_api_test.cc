// Sharing minds through the core API on the real server: invitations by
// mail, joining with the mailed code, changing and ending shares.
#include <gtest/gtest.h>

#include "corvexa/server/db/connection_pool.h"
#include "mind_fixture.h"

namespace corvexa::server::testing {
namespace {

// These go into request bodies as raw JSON. The two sets are the ones the tests expect to be
// accepted; a mixture such as modify without remove is answered with 400.
const char* kViewOnly = R"({"view":true,"modify":false,"remove":false,"expand":false})";
const char* kEdit = R"({"view":true,"modify":true,"remove":true,"expand":true})";

class CollaborationApiTest : public MindFixture {
 protected:
  // Joining takes only the user's id token: the caller has no share yet, so there is no mind token
  // to send.
  HttpResult join(const SignedIn& user, const std::string& code) {
    return call("GET", "/core/kb-collab/join/" + code, user.idToken);
  }
  // A refused join: 2xx, err true, no data, so the client stays on its page.
  static void expectNoInvitation(const HttpResult& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    auto doc = parseJson(r.body);
    EXPECT_TRUE(json::getBool(doc, "err"));
    EXPECT_TRUE(json::member(doc, "data")->IsNull());
  }
  // The path carries no mind id, so the token alone tells the server which mind's shares to list.
  json::Document shares(const SignedIn& owner, const std::string& mindId) {
    return dataOf(mindCall("GET", "/core/kb-collab/list", owner, mindToken(owner, mindId)));
  }
};

TEST_F(CollaborationApiTest, AnInvitationIsMailedAndJoinedOnceByTheInvitedPerson) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner, "Garden");
  SignedIn invitee = account("Kim@Example.com");
  SignedIn stranger = account("stranger@example.com");

  auto invited = invite(owner, mind, "kim@example.com", MindRole::kViewer);
  ASSERT_EQ(invited.status, 200) << invited.body;
  auto share = dataOf(invited);
  EXPECT_EQ(json::getString(share, "knowledgeBaseId"), mind);
  EXPECT_EQ(json::getString(share, "invitationEmail"), "kim@example.com");
  EXPECT_FALSE(json::getBool(*json::member(share, "permissions"), "modify", true));
  EXPECT_EQ(json::getString(share, "createdAt").size(), 24u);

  auto mails = outbox();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: kim@example.com"), std::string::npos);
  EXPECT_NE(mails[0].find("Garden"), std::string::npos);
  std::string code = invitationCode("kim@example.com");
  ASSERT_EQ(code.size(), 43u);
  auto db = database();
  EXPECT_EQ(db::queryInt(*db, "SELECT count(*) FROM invitations WHERE code_hash = '" +
                                  crypto::sha256Hex(code) + "'")
                .value(),
            1)
      << "the code is stored as its digest only";

  // The share is listed before anyone has joined, so the owner can see pending invitations.
  auto listed = shares(owner, mind);
  ASSERT_EQ(listed.Size(), 1u);
  EXPECT_EQ(json::getString(listed[0], "id"), json::getString(share, "id"));

  // The invitee joins with this same code afterwards, so a refused attempt must not use it up.
  expectNoInvitation(join(stranger, code));  // someone else's invitation
  expectNoInvitation(join(owner, code));
  expectNoInvitation(join(invitee, "made-up-code"));
  EXPECT_EQ(mindToken(stranger, mind), "");

  auto joined = join(invitee, code);  // the address matches whatever its case
  ASSERT_EQ(joined.status, 200) << joined.body;
  auto joinedMind = dataOf(joined);
  EXPECT_EQ(json::getString(joinedMind, "id"), mind) << "the joined mind's id";
  // The share keeps its id when an invitation becomes a membership.
  EXPECT_EQ(json::getString(joinedMind, "collaborationId"), json::getString(share, "id"));
  EXPECT_EQ(json::getString(joinedMind, "name"), "Garden");
  expectNoInvitation(join(invitee, code));  // single use

  std::string token = mindToken(invitee, mind);
  ASSERT_FALSE(token.empty());
  // The third argument is the value for a missing claim: with true, a token without "modify" fails
  // here instead of passing.
  EXPECT_FALSE(json::getBool(claimsOf(token), "modify", true));
  auto accessible = dataOf(call("GET", "/core/knowledge-base/accessible", invitee.idToken));
  ASSERT_EQ(accessible.Size(), 1u);
  EXPECT_EQ(json::getString(accessible[0], "id"), mind);
}

TEST_F(CollaborationApiTest, InvitationsAreCheckedAndOnlyTheOwnerShares) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner);
  Member editor = joinAs(owner, mind, "editor@example.com", MindRole::kEditor);
  std::string token = mindToken(owner, mind);
  auto body = [](const std::string& email, const std::string& permissions) {
    return R"({"email":)" + json::quote(email) + R"(,"permissions":)" + permissions + "}";
  };
  struct Case {
    const char* what;
    std::string body;
    long status;
  };
  // The owner's and the editor's addresses are written in another case than their accounts', so
  // both comparisons must ignore case. An existing share is a conflict, 409; the other rows are
  // 400.
  const std::vector<Case> cases = {
      {"not an address", body("kim", kViewOnly), 400},
      {"no address", R"({"permissions":{"view":true}})", 400},
      {"mixed permissions",
       body("kim@example.com", R"({"view":true,"modify":true,"remove":false,"expand":false})"),
       400},
      {"no permissions", R"({"email":"kim@example.com"})", 400},
      {"the owner", body("OWNER@example.com", kViewOnly), 400},
      {"invited already, in another case", body("Editor@Example.com", kEdit), 409},
      {"not JSON", "email=kim@example.com", 400},
  };
  // Counted after joinAs, so that mail sent while setting up the editor does not count.
  size_t mailsBefore = outbox().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mindCall("POST", "/core/kb-collab/invite", owner, token, c.body).status, c.status);
  }
  // The one share left is the editor's, so no refused request stored anything.
  EXPECT_EQ(shares(owner, mind).Size(), 1u);
  EXPECT_EQ(outbox().size(), mailsBefore) << "no mail for a refused invitation";
  // The body is a valid one and the editor may change the mind's content, so 403 shows that
  // sharing depends on ownership, not on edit rights.
  EXPECT_EQ(mindCall("POST", "/core/kb-collab/invite", editor.user, mindToken(editor.user, mind),
                     body("kim@example.com", kViewOnly))
                .status,
            403);
  EXPECT_EQ(
      mindCall("GET", "/core/kb-collab/list", editor.user, mindToken(editor.user, mind)).status,
      403);
}

TEST_F(CollaborationApiTest, ChangingAndEndingSharesActsAtOnce) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner);
  // A second mind of the same owner yields a token that is valid but names the wrong mind, which
  // the update and remove checks below need.
  std::string otherMind = createMind(owner, "Other");
  Member member = joinAs(owner, mind, "member@example.com", MindRole::kViewer);
  // Taken while the member is still a viewer and kept to the end, to show that later changes reach
  // a token already issued.
  std::string memberToken = mindToken(member.user, mind);
  std::string ownerToken = mindToken(owner, mind);
  const std::string update = "/core/kb-collab/update/" + member.collaborationId;

  EXPECT_EQ(mindCall("PATCH", update, owner, ownerToken,
                     R"({"collaborationId":"another","permissions":)" + std::string(kEdit) + "}")
                .status,
            400);
  EXPECT_EQ(mindCall("PATCH", update, owner, ownerToken,
                     R"({"permissions":{"view":false,"modify":true,"remove":true,"expand":true}})")
                .status,
            400);
  EXPECT_EQ(mindCall("PATCH", update, owner, mindToken(owner, otherMind),
                     R"({"permissions":)" + std::string(kEdit) + "}")
                .status,
            403)
      << "a share of another mind than the token's";
  EXPECT_EQ(mindCall("PATCH", update, member.user, memberToken,
                     R"({"permissions":)" + std::string(kEdit) + "}")
                .status,
            403);

  auto promoted = mindCall(
      "PATCH", update, owner, ownerToken,
      R"({"collaborationId":")" + member.collaborationId + R"(","permissions":)" + kEdit + "}");
  ASSERT_EQ(promoted.status, 200) << promoted.body;
  EXPECT_TRUE(json::getBool(*json::member(dataOf(promoted), "permissions"), "modify"));
  EXPECT_TRUE(json::getBool(claimsOf(mindToken(member.user, mind)), "modify"));
  // This token was issued to a viewer, so the server has to look up the current role when it is
  // used; relying on the token's claims would refuse the rename.
  EXPECT_EQ(sendForm("PATCH", "/core/knowledge-base/" + mind, member.user, memberToken,
                     {{"name", "Renamed by the member"}})
                .status,
            200)
      << "the promotion counts for the token already held";

  const std::string remove = "/core/kb-collab/remove/" + member.collaborationId;
  // This has to precede the real removal: once the share is gone, the owner's proper token gets
  // 403 too, and the check would prove nothing.
  EXPECT_EQ(mindCall("POST", remove, owner, mindToken(owner, otherMind)).status, 403);
  auto removed = mindCall("POST", remove, owner, ownerToken);
  ASSERT_EQ(removed.status, 200);
  EXPECT_TRUE(dataOf(removed).IsTrue());
  // Without a share the mind is answered as not found, 404, rather than forbidden, even to a token
  // issued earlier.
  EXPECT_EQ(
      mindCall("GET", "/core/knowledge-base/" + mind + "/compact", member.user, memberToken).status,
      404);
  EXPECT_EQ(mindCall("POST", remove, owner, ownerToken).status, 403) << "gone";
  EXPECT_EQ(shares(owner, mind).Size(), 0u);
}

TEST_F(CollaborationApiTest, ExpiredInvitationsAndLeaving) {
  SignedIn owner = account("owner@example.com");
  std::string mind = createMind(owner);
  SignedIn late = account("late@example.com");
  ASSERT_EQ(invite(owner, mind, "late@example.com", MindRole::kEditor).status, 200);
  std::string code = invitationCode("late@example.com");
  // 31 days, or 2,678,400 seconds, which is past the life of an invitation.
  advance(31 * 24 * 3600);
  // Tokens from before the jump have expired with it.
  SignedIn lateAgain = account("late@example.com");
  // Person and code are both right, so age is the only ground left for the refusal.
  expectNoInvitation(join(lateAgain, code));

  SignedIn owner2 = account("owner@example.com");
  Member member = joinAs(owner2, mind, "member@example.com", MindRole::kEditor);
  // Leaving needs no mind token; the member is known by the id token and the mind by domainUuid in
  // the body.
  auto leave = [&](const std::string& body) {
    std::vector<std::string> headers = {"Authorization: Bearer " + member.user.idToken,
                                        "Content-Type: application/json"};
    return client().request("POST", "/core/kb-collab/leave", body, headers);
  };
  EXPECT_EQ(leave("{}").status, 400);
  // A real mind in which the member has no share is refused with 400, just like a missing id.
  EXPECT_EQ(leave(R"({"domainUuid":")" + createMind(owner2, "Not theirs") + R"("})").status, 400);
  auto left = leave(R"({"domainUuid":")" + mind + R"("})");
  ASSERT_EQ(left.status, 200) << left.body;
  EXPECT_EQ(mindToken(member.user, mind), "");
  // Before leaving there were two shares, the expired invitation and the member's; only the
  // member's may go.
  auto left_ = shares(owner2, mind);
  ASSERT_EQ(left_.Size(), 1u) << "the unused invitation stays until the owner removes it";
  EXPECT_EQ(json::getString(left_[0], "invitationEmail"), "late@example.com");
}

}  // namespace
}  // namespace corvexa::server::testing
