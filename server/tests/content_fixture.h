// Tests of the content endpoints (items, areas, memberships, relations): the
// real server on loopback (MindFixture) with a mind, its owner and the
// owner's mind token, plus rows written straight into the database for what
// only the assistant makes (suggested items, areas and memberships).
//
//   ContentFixture::ownMind(email)            an account with a mind and token
//   ContentFixture::as(mind, method, path)    a content request as the owner
//   ContentFixture::make(mind, path, body)    a create that must succeed: data
//   ContentFixture::insertNode/insertArea/insertMembership
//                                             rows with the suggestion flags
#pragma once

#include "corvexa/server/db/connection_pool.h"
#include "mind_fixture.h"

namespace corvexa::server::testing {

struct Flags {
  bool suggestion = false;
  bool applied = false;
  bool rejected = false;
};

inline constexpr Flags kInForce{false, true, false};
inline constexpr Flags kPending{true, false, false};
inline constexpr Flags kDeclined{true, false, true};

struct TestMind {
  SignedIn owner;
  std::string id;
  std::string token;
};

class ContentFixture : public MindFixture {
 protected:
  TestMind ownMind(const std::string& email, bool isPublic = false) {
    TestMind m;
    m.owner = account(email);
    m.id = createMind(m.owner, "Mind of " + email, isPublic);
    m.token = mindToken(m.owner, m.id);
    EXPECT_FALSE(m.token.empty());
    return m;
  }

  // `path` without "/core/".
  HttpResult as(const TestMind& m, const std::string& method, const std::string& path,
                const std::string& body = "") {
    return mindCall(method, "/core/" + path, m.owner, m.token, body);
  }

  json::Document make(const TestMind& m, const std::string& path, const std::string& body) {
    auto r = as(m, "POST", path, body);
    EXPECT_EQ(r.status, 200) << path << " " << body << " -> " << r.body;
    return dataOf(r);
  }
  std::string makeNode(const TestMind& m, const std::string& name) {
    return json::getString(make(m, "node", R"({"name":)" + json::quote(name) + "}"), "id");
  }
  std::string makeArea(const TestMind& m, const std::string& name) {
    return json::getString(make(m, "areas", R"({"name":)" + json::quote(name) + "}"), "id");
  }

  std::string now() { return isoTime(systemNowMs() + offsetMs_.load()); }

  // Runs one statement with text parameters ?1, ?2, … on the server's
  // database.
  void exec(const std::string& sql, std::initializer_list<std::string> params) {
    auto db = database();
    auto st = db::prepare(*db, sql);
    ASSERT_TRUE(st.isOk()) << st.status().message();
    int i = 1;
    for (const auto& p : params) st.value()->bindText(i++, p);
    ASSERT_TRUE(db::run(*st.value()).isOk()) << sql;
  }

  int64_t count(const std::string& sql, const std::string& param) {
    auto db = database();
    auto st = db::prepare(*db, sql);
    EXPECT_TRUE(st.isOk());
    st.value()->bindText(1, param);
    auto row = st.value()->step();
    EXPECT_TRUE(row.isOk() && row.value());
    return st.value()->getInt(0);
  }

  static std::string flag(bool b) { return b ? "1" : "0"; }

  std::string insertNode(const TestMind& m, const std::string& name, Flags f) {
    std::string id = crypto::newUuid();
    exec(
        "INSERT INTO nodes (id, mind_id, name, suggestion, applied, rejected, created_by,"
        " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
        {id, m.id, name, flag(f.suggestion), flag(f.applied), flag(f.rejected), m.owner.userId,
         now()});
    return id;
  }

  std::string insertArea(const TestMind& m, const std::string& name, Flags f,
                         const std::string& icon = "Acorn") {
    std::string id = crypto::newUuid();
    exec(
        "INSERT INTO areas (id, mind_id, name, icon, color, suggestion, applied, rejected,"
        " created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'teal', ?5, ?6, ?7, ?8, ?9, "
        "?9)",
        {id, m.id, name, icon, flag(f.suggestion), flag(f.applied), flag(f.rejected),
         m.owner.userId, now()});
    return id;
  }

  void insertMembership(const TestMind& m, const std::string& areaId, const std::string& nodeId,
                        Flags f) {
    exec(
        "INSERT INTO area_memberships (id, mind_id, area_id, node_id, suggestion, applied,"
        " rejected, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
        {crypto::newUuid(), m.id, areaId, nodeId, flag(f.suggestion), flag(f.applied),
         flag(f.rejected), now()});
  }
};

}  // namespace corvexa::server::testing
