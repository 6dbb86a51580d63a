// Tests of mind endpoints: the real server on loopback (AccountFixture) plus
// helpers that make a mind, fetch mind tokens and bring in collaborators.
//
//   MindFixture::createMind(owner, name)      a mind owned by `owner`
//   MindFixture::mindToken(user, mindId)      the user's kb_token, "" if refused
//   MindFixture::joinAs(owner, mindId, email, MindRole::kEditor)
//                                             signs `email` up, invites it
//                                             (the mail goes to the outbox)
//                                             and joins with the mailed code;
//                                             gives the member's tokens and
//                                             share id
//   MindFixture::sendForm(method, path, user, kbToken, parts)
//                                             a multipart/form-data request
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
  using AccountFixture::AccountFixture;

  // A second connection to the server's own database, for set-up that has
  // no endpoint yet and for checks of what is stored.
  std::unique_ptr<db::Connection> database() { return server_->database().open(); }

  // One part of a multipart form: a text field, or a file when `fileName`
  // is set.
  // A form field; a file part when `fileName` is set.
  struct Part {
    Part(std::string name, std::string value, std::string fileName = "",
         std::string contentType = "")
        : name(std::move(name)),
          value(std::move(value)),
          fileName(std::move(fileName)),
          contentType(std::move(contentType)) {}
    std::string name;
    std::string value;
    std::string fileName;
    std::string contentType;
  };

  static std::string formBody(const std::vector<Part>& parts, const std::string& boundary) {
    std::string body;
    for (const auto& p : parts) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
      if (!p.fileName.empty()) {
        body += "; filename=\"" + p.fileName + "\"\r\nContent-Type: " +
                (p.contentType.empty() ? "application/octet-stream" : p.contentType);
      }
      body += "\r\n\r\n" + p.value + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
  }

  // Sends `parts` as multipart/form-data, with the mind token when given.
  HttpResult sendForm(const std::string& method, const std::string& path, const SignedIn& user,
                      const std::string& kbToken, const std::vector<Part>& parts) {
    const std::string boundary = "----corvexa-test-boundary";
    std::vector<std::string> headers = {"Authorization: Bearer " + user.idToken,
                                        "Content-Type: multipart/form-data; boundary=" + boundary};
    if (!kbToken.empty()) headers.push_back("X-Zelph-KB-Token: " + kbToken);
    return client_->request(method, path, formBody(parts, boundary), headers);
  }

  // A mind owned by `owner`, made through POST knowledge-base.
  std::string createMind(const SignedIn& owner, const std::string& name = "Research",
                         bool isPublic = false) {
    auto r = sendForm("POST", "/core/knowledge-base", owner, "",
                      {{"name", name},
                       {"description", "made by a test"},
                       {"public", isPublic ? "true" : "false"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json::getString(dataOf(r), "id");
  }

  std::string mindToken(const SignedIn& user, const std::string& mindId) {
    auto r = call("GET", "/core/knowledge-base/" + mindId + "/token", user.idToken);
    if (r.status != 200) return "";
    return json::getString(dataOf(r), "kb_token");
  }

  // The code of the last invitation mailed to `email`, from the outbox.
  std::string invitationCode(const std::string& email) {
    auto mails = outbox();
    for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
      if (it->find("To: " + email) == std::string::npos) continue;
      std::string marker = origin() + "/collaborate/";
      size_t at = it->find(marker);
      if (at == std::string::npos) continue;
      return it->substr(at + marker.size(), 43);
    }
    return "";
  }

  // Invites `email` to the mind with "Can edit" (kEditor) or "Can view"
  // permissions; gives the new share (ICollaboration).
  HttpResult invite(const SignedIn& owner, const std::string& mindId, const std::string& email,
                    MindRole role) {
    const char* permissions = role == MindRole::kEditor
                                  ? R"({"view":true,"modify":true,"remove":true,"expand":true})"
                                  : R"({"view":true,"modify":false,"remove":false,"expand":false})";
    return mindCall("POST", "/core/kb-collab/invite", owner, mindToken(owner, mindId),
                    R"({"email":)" + json::quote(email) + R"(,"permissions":)" + permissions + "}");
  }

  Member joinAs(const SignedIn& owner, const std::string& mindId, const std::string& email,
                MindRole role) {
    Member m;
    m.user = account(email);
    auto invited = invite(owner, mindId, email, role);
    EXPECT_EQ(invited.status, 200) << invited.body;
    auto joined = call("GET", "/core/kb-collab/join/" + invitationCode(email), m.user.idToken);
    EXPECT_EQ(joined.status, 200) << joined.body;
    EXPECT_FALSE(json::getBool(parseJson(joined.body), "err")) << joined.body;
    m.collaborationId = json::getString(dataOf(joined), "collaborationId");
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
