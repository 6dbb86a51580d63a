// Tests of mind endpoints: the real server on loopback (AccountFixture) plus
// helpers that make a mind, fetch mind tokens and bring in collaborators.
//
//   MindFixture::createMind(owner, name)      a mind owned by `owner`
//   MindFixture::mindToken(user, mindId)      the user's kb_token, "" if refused
//   MindFixture::joinAs(owner, mindId, email, MindRole::kEditor)
//                                             signs `email` up, shares the mind
//                                             with it and joins; gives the
//                                             member's tokens and share id
//   MindFixture::mindCall(method, path, user, kbToken, body)
//                                             a request with both tokens
#pragma once

#include "account_fixture.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/sqlite_connection.h"
#include "corvexa/server/minds/collaboration_store.h"
#include "corvexa/server/minds/mind_store.h"

namespace corvexa::server::testing {

struct Member {
  SignedIn user;
  std::string collaborationId;
};

class MindFixture : public AccountFixture {
 protected:
  // A second connection to the server's own database file, for set-up that
  // has no endpoint yet and for checks of what is stored.
  std::unique_ptr<db::Connection> database() {
    auto c = db::openSqlite(server_->dataDir() / "corvexa.db");
    EXPECT_TRUE(c.isOk()) << c.status().message();
    return c.isOk() ? std::move(c).value() : nullptr;
  }

  std::string createMind(const SignedIn& owner, const std::string& name = "Research",
                         bool isPublic = false) {
    auto db = database();
    MindRow mind;
    mind.id = crypto::newUuid();
    mind.ownerId = owner.userId;
    mind.name = name;
    mind.isPublic = isPublic;
    mind.createdAt = mind.updatedAt = isoTime(systemNowMs() + offsetMs_.load());
    EXPECT_TRUE(MindStore(*db).insert(mind).isOk());
    return mind.id;
  }

  std::string mindToken(const SignedIn& user, const std::string& mindId) {
    auto r = call("GET", "/core/knowledge-base/" + mindId + "/token", user.idToken);
    if (r.status != 200) return "";
    return json::getString(dataOf(r), "kb_token");
  }

  Member joinAs(const SignedIn& owner, const std::string& mindId, const std::string& email,
                MindRole role) {
    Member m;
    m.user = account(email);
    auto db = database();
    CollaborationRow share;
    share.id = crypto::newUuid();
    share.mindId = mindId;
    share.invitationEmail = email;
    share.permissions = role == MindRole::kEditor ? Permissions{true, true, true, true}
                                                   : Permissions{true, false, false, false};
    share.invitedBy = owner.userId;
    share.createdAt = share.updatedAt = isoTime(systemNowMs() + offsetMs_.load());
    std::string code = crypto::randomToken(32);
    EXPECT_TRUE(CollaborationStore(*db).invite(share, crypto::sha256Hex(code), 4102444800).isOk());
    auto joined = CollaborationStore(*db).join(crypto::sha256Hex(code), share.id, m.user.userId,
                                               share.createdAt);
    EXPECT_TRUE(joined.isOk() && joined.value());
    m.collaborationId = share.id;
    return m;
  }

  HttpResult mindCall(const std::string& method, const std::string& path, const SignedIn& user,
                      const std::string& kbToken, const std::string& body = "") {
    std::vector<std::string> headers = {"Authorization: Bearer " + user.idToken};
    if (!kbToken.empty()) headers.push_back("X-Zelph-KB-Token: " + kbToken);
    if (!body.empty()) headers.push_back("Content-Type: application/json");
    return client_->request(method, path, body, headers);
  }
};

}  // namespace corvexa::server::testing
