// Minds through the core API on the real server: creating, reading, listing,
// changing and deleting them, the role table, the compact read, icons and
// stock pictures.
#include <gtest/gtest.h>

#include "corvexa/model/records/knowledge_base_compact.h"
#include "corvexa/server/db/connection_pool.h"
#include "mind_fixture.h"

namespace corvexa::server::testing {
namespace {

// Drives the mind endpoints over HTTP and checks status codes, JSON answers and, where needed, the
// rows in the database. Tests sign users in, create or join minds, fetch a mind token for the
// calls that need one, and then send forms or plain requests. Content fills the tables directly,
// so reads and deletes can be tested against rows with chosen times, icons and flags. A test that
// changes roles or deletes a mind has to fetch its tokens first, because afterwards the server no
// longer issues them.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\1", 20);
// The explicit lengths, 20 and 11 bytes, keep the zero bytes inside the two strings; made from the
// literal alone, each would end at its first zero.
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);

// True for the one timestamp form the server writes.
bool isFixedWidthTime(const std::string& t) {
  // The length is tested first, so the indexes that follow stay in range. Only the shape is
  // checked: 2025-01-01T00:00:00.000Z passes, and so would a month of 99.
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != '.' || t[23] != 'Z') {
    return false;
  }
  // The 17 places left between the separators must hold digits.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

// Rows written straight into the content tables, for reads to find.
class Content {
 public:
  // Keeps a reference to the connection, which must outlive this object. Rows written through it
  // belong to one mind and one user.
  Content(db::Connection& db, std::string mindId, std::string userId)
      : db_(db), mind_(std::move(mindId)), user_(std::move(userId)) {}

  // The caller picks updatedAt because reads are ordered by it, while the creation time is the
  // same for all nodes. A null icon or contents is stored as NULL. A suggestion is written with
  // applied and rejected both 0, so it is still undecided.
  void node(const std::string& id, const std::string& updatedAt, const char* icon = nullptr,
            bool suggestion = false, const char* contents = nullptr) {
    run("INSERT INTO nodes (id, mind_id, type, name, description, contents, color, icon,"
        " thumbnail, suggestion, applied, rejected, data, created_by, updated_by, created_at,"
        " updated_at) VALUES (?1, ?2, 'Note', ?3, 'about it', ?4, 'teal', ?5, NULL, ?6, 0, 0,"
        " '{\"k\":1}', ?7, ?7, '2025-01-01T00:00:00.000Z', ?8)",
        {id, mind_, "Item " + id, contents ? contents : "\x01", icon ? icon : "\x01",
         suggestion ? "1" : "0", user_, updatedAt});
  }
  // The node must exist already, since the first statement turns it into a Resource. The id is
  // "r-" plus the node id, which allows one resource per node. The preview has the title "T" and
  // the page data the title "Page", so a test can tell which of the two an answer holds.
  void resource(const std::string& nodeId, const std::string& url, const std::string& type) {
    run("UPDATE nodes SET type = 'Resource' WHERE id = ?1", {nodeId});
    run("INSERT INTO resources (id, mind_id, node_id, url, type, preview_url, enrich_on_the_fly,"
        " link_preview_data, data, created_by, created_at, updated_at) VALUES ('r-' || ?1, ?2,"
        " ?1, ?3, ?4, NULL, 1, "
        "'{\"url\":\"u\",\"title\":\"T\",\"description\":\"\",\"image\":\"\"}',"
        " '{\"title\":\"Page\",\"responseBody\":\"<html>\"}', ?5, '2025-01-01T00:00:00.000Z',"
        " '2025-01-02T00:00:00.000Z')",
        {nodeId, mind_, url, type, user_});
  }
  // The counter gives each area its own creation day: the first gets 2025-01-01, the second
  // 2025-01-02. The day has a fixed leading zero, so one Content can write nine areas before the
  // date loses its form. A pending area has suggestion 1 and applied 0, others the reverse.
  void area(const std::string& id, const char* icon = nullptr, bool pending = false) {
    run("INSERT INTO areas (id, mind_id, name, description, color, icon, suggestion, applied,"
        " rejected, created_by, created_at, updated_at) VALUES (?1, ?2, ?3, '', 'purple', ?4, ?5,"
        " ?6, 0, ?7, ?8, ?8)",
        {id, mind_, "Area " + id, icon ? icon : "\x01", pending ? "1" : "0", pending ? "0" : "1",
         user_, "2025-01-0" + std::to_string(++areas_) + "T00:00:00.000Z"});
  }
  // The id joins area and node, as in "a-one-n-old", so a pair can be written once. A pending
  // membership has NULL data; an applied one records where it was applied from.
  void membership(const std::string& area, const std::string& node, bool pending = false) {
    run("INSERT INTO area_memberships (id, mind_id, area_id, node_id, suggestion, applied,"
        " rejected, data, created_at, updated_at) VALUES (?1 || '-' || ?2, ?3, ?1, ?2, ?4, ?5, 0,"
        " ?6, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z')",
        {area, node, mind_, pending ? "1" : "0", pending ? "0" : "1",
         pending ? "\x01" : R"({"appliedFrom":"vantrel"})"});
  }
  // Without mention the name is NULL, which the compact read has to leave out. Relations are dated
  // in February by their own counter, in the order they are written, up to nine for one Content.
  void relation(const std::string& id, const std::string& from, const std::string& to,
                bool mention = false) {
    run("INSERT INTO relations (id, mind_id, source_node_id, target_node_id, name, created_by,"
        " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
        {id, mind_, from, to, mention ? "mention" : "\x01", user_,
         "2025-02-0" + std::to_string(++relations_) + "T00:00:00.000Z"});
  }

 private:
  // "\x01" binds NULL.
  void run(const char* sql, std::vector<std::string> values) {
    // A failed ASSERT returns from this function only; the test is marked failed but carries on
    // without the row.
    auto st = db::prepare(db_, sql);
    ASSERT_TRUE(st.isOk()) << st.status().message();
    // Parameters count from 1, so values[0] is bound to ?1. Flags go in as the texts "1" and "0"
    // like the other values.
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] == "\x01") {
        st.value()->bindNull(static_cast<int>(i + 1));
      } else {
        st.value()->bindText(static_cast<int>(i + 1), values[i]);
      }
    }
    Status s = db::run(*st.value());
    ASSERT_TRUE(s.isOk()) << s.message();
  }

  db::Connection& db_;
  std::string mind_;
  std::string user_;
  int areas_ = 0;
  int relations_ = 0;
};

// A table name cannot be a bound parameter, so it is joined into the SQL and must come from a
// literal in the test. The table needs a mind_id column, which is why invitations are counted
// separately.
int64_t count(db::Connection& db, const std::string& table, const std::string& mindId) {
  auto st = db::prepare(db, "SELECT count(*) FROM " + table + " WHERE mind_id = ?1");
  st.value()->bindText(1, mindId);
  st.value()->step();
  return st.value()->getInt(0);
}

class KnowledgeBaseApiTest : public MindFixture {
 protected:
  // The list of minds a user sees as owner or collaborator. Besides listing, it shows whether a
  // refused create left a mind behind.
  json::Document accessible(const SignedIn& user) {
    return dataOf(call("GET", "/core/knowledge-base/accessible", user.idToken));
  }
};

TEST_F(KnowledgeBaseApiTest, CreateReadAndListMinds) {
  SignedIn ann = account("ann@example.com");
  SignedIn bob = account("bob@example.com");
  // The empty fourth argument is the mind token: none exists before the mind does. The blanks
  // around the name are there to be trimmed.
  auto created =
      sendForm("POST", "/core/knowledge-base", ann, "",
               {{"name", "  Research  "}, {"description", "Papers"}, {"public", "false"}});
  ASSERT_EQ(created.status, 200) << created.body;
  auto mind = dataOf(created);
  std::string id = json::getString(mind, "id");
  EXPECT_EQ(json::getString(mind, "name"), "Research");
  EXPECT_EQ(json::getString(mind, "description"), "Papers");
  // The fallback is chosen to differ from the expected value, here "x" against "", so a missing
  // member fails the check instead of passing as empty. The false flags below use true in the same
  // way.
  EXPECT_EQ(json::getString(mind, "thumbnail", "x"), "");
  EXPECT_FALSE(json::getBool(mind, "public", true));
  EXPECT_EQ(json::getString(mind, "createdByUser"), ann.userId);
  EXPECT_TRUE(isFixedWidthTime(json::getString(mind, "createdAt")));
  EXPECT_TRUE(isFixedWidthTime(json::getString(mind, "updatedAt")));
  EXPECT_TRUE(json::member(mind, "collaborators")->IsArray());
  EXPECT_FALSE(json::getBool(mind, "deleted", true));

  advance(1);  // "oldest first" needs two different times
  std::string second = createMind(ann, "Second");
  std::string bobs = createMind(bob, "Bob's", /*isPublic=*/true);
  auto list = accessible(ann);
  ASSERT_EQ(list.Size(), 2u)
      << "owned minds, oldest first; another user's public mind is not listed";
  EXPECT_EQ(json::getString(list[0], "id"), id);
  EXPECT_EQ(json::getString(list[1], "id"), second);

  auto read = call("GET", "/core/knowledge-base/" + id, ann.idToken);
  // Comparing the whole text means a read must give the same members, values and order as the
  // answer to the create.
  EXPECT_EQ(json::stringify(dataOf(read)), json::stringify(mind));
  // A stranger gets 404 and not 403, so the answer does not tell that the private mind exists.
  EXPECT_EQ(call("GET", "/core/knowledge-base/" + id, bob.idToken).status, 404);
  auto publicRead = call("GET", "/core/knowledge-base/" + bobs, ann.idToken);
  EXPECT_EQ(publicRead.status, 200) << "a public mind is readable by anybody signed in";
  EXPECT_EQ(call("GET", "/core/knowledge-base/accessible", "false").status, 401);

  // The viewer now sees the mind in their own list. Its collaborators hold one entry, the viewer;
  // the owner is not counted among them.
  Member joined = joinAs(ann, id, "cy@example.com", MindRole::kViewer);
  auto theirs = accessible(joined.user);
  ASSERT_EQ(theirs.Size(), 1u);
  EXPECT_EQ(json::getString(theirs[0], "id"), id);
  const json::Value& collaborators = *json::member(theirs[0], "collaborators");
  ASSERT_EQ(collaborators.Size(), 1u);
  EXPECT_EQ(json::getString(collaborators[0], "userId"), joined.user.userId);
  EXPECT_FALSE(json::getBool(*json::member(collaborators[0], "permissions"), "modify", true));
}

TEST_F(KnowledgeBaseApiTest, FormsAreCheckedAndABadOneChangesNothing) {
  // A fixed public address lets the test write out thumbnail addresses in full. Requests still go
  // to the real test server.
  restart([](Settings& s) { s.publicUrl = "http://127.0.0.1:1"; });
  SignedIn ann = account("ann@example.com");
  const std::string stock = "http://127.0.0.1:1/static/kb-thumbnails/waves.svg";
  struct Case {
    const char* what;
    std::vector<Part> parts;
    long status;
  };
  // Pictures are judged by their bytes: the text and the PDF both claim to be image/png and get
  // 415. The large one starts with the PNG bytes, so only its size can refuse it: 20 + 10485760
  // bytes is 20 over the limit.
  const std::vector<Case> refused = {
      {"no name", {{"description", "d"}}, 400},
      {"a blank name", {{"name", "   "}}, 400},
      {"public neither true nor false", {{"name", "M"}, {"public", "yes"}}, 400},
      {"a picture that is text", {{"name", "M"}, {"file", "hello", "a.png", "image/png"}}, 415},
      {"a picture of another type",
       {{"name", "M"}, {"file", "%PDF-1.7\n", "a.png", "image/png"}},
       415},
      {"a picture over 10 MiB",
       {{"name", "M"}, {"file", kPng + std::string(10 * 1024 * 1024, 'x'), "a.png", "image/png"}},
       413},
      {"a thumbnail elsewhere", {{"name", "M"}, {"thumbnail", "https://example.org/a.png"}}, 400},
      {"an unknown stock picture",
       {{"name", "M"}, {"thumbnail", "http://127.0.0.1:1/static/kb-thumbnails/nope.svg"}},
       400},
      {"a made-up upload", {{"name", "M"}, {"thumbnail", "http://127.0.0.1:1/files/abc"}}, 400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    auto r = sendForm("POST", "/core/knowledge-base", ann, "", c.parts);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err"));
  }
  // Checked once after the whole table: had one of the nine refused forms still made a mind, the
  // list would not be empty.
  EXPECT_EQ(accessible(ann).Size(), 0u);
  auto json = call("POST", "/core/knowledge-base", ann.idToken, R"({"name":"M"})");
  EXPECT_EQ(json.status, 400) << "a mind is made from a form only";

  auto stocked = sendForm("POST", "/core/knowledge-base", ann, "",
                          {{"name", "Stock"}, {"thumbnail", stock}, {"public", "true"}});
  ASSERT_EQ(stocked.status, 200) << stocked.body;
  EXPECT_EQ(json::getString(dataOf(stocked), "thumbnail"), stock);
  EXPECT_TRUE(json::getBool(dataOf(stocked), "public"));

  for (const auto& [bytes, type] : {std::pair{kPng, "image/png"}, std::pair{kJpeg, "image/jpeg"}}) {
    SCOPED_TRACE(type);
    // The declared type is ignored; the file keeps its own, under a name the
    // server made.
    auto r = sendForm("POST", "/core/knowledge-base", ann, "",
                      {{"name", "Pictured"},
                       {"thumbnail", stock},
                       {"file", bytes, "../../evil.html", "text/html"}});
    ASSERT_EQ(r.status, 200) << r.body;
    std::string url = json::getString(dataOf(r), "thumbnail");
    // rfind with position 0 tries the start of the string only, so a result of 0 means "begins
    // with".
    ASSERT_EQ(url.rfind("http://127.0.0.1:1/files/", 0), 0u) << "the file wins over the address";
    EXPECT_EQ(url.find("evil"), std::string::npos);
    // The public address is cut off and the path alone is sent, because the client talks to the
    // test server and nothing listens for this test at the public one.
    auto file = client().get(url.substr(std::string("http://127.0.0.1:1").size()));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.header("content-type"), type);
    EXPECT_EQ(file.body, bytes);
  }
}

TEST_F(KnowledgeBaseApiTest, UpdatesFollowTheRolesAndKeepOtherFields) {
  SignedIn owner = account("owner@example.com");
  std::string id = createMind(owner);
  Member editor = joinAs(owner, id, "editor@example.com", MindRole::kEditor);
  Member viewer = joinAs(owner, id, "viewer@example.com", MindRole::kViewer);
  std::string path = "/core/knowledge-base/" + id;
  // Kept to show that a form with only a name leaves the description as it was.
  auto before = dataOf(call("GET", path, owner.idToken));

  // Moves the clock, since with equal times the updatedAt check below could not hold.
  advance(2);
  auto renamed = sendForm("PATCH", path, editor.user, mindToken(editor.user, id),
                          {{"id", id}, {"name", "Renamed"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  auto after = dataOf(renamed);
  EXPECT_EQ(json::getString(after, "name"), "Renamed");
  EXPECT_EQ(json::getString(after, "description"), json::getString(before, "description"));
  EXPECT_GT(json::getString(after, "updatedAt"), json::getString(before, "updatedAt"))
      << "later times compare greater as text";
  EXPECT_EQ(json::getString(after, "updatedByUser"), editor.user.userId);

  struct Case {
    const char* what;
    const SignedIn* user;
    std::vector<Part> parts;
    long status;
  };
  // A form is taken or refused as a whole. The editor may rename but not publish, so the second
  // case must not leave the name "X" behind; the reads after the loop check that the name is still
  // "Renamed" and the mind still private.
  const std::vector<Case> cases = {
      {"editor publishes", &editor.user, {{"public", "true"}}, 403},
      {"editor renames and publishes", &editor.user, {{"name", "X"}, {"public", "true"}}, 403},
      {"viewer renames", &viewer.user, {{"name", "X"}}, 403},
      {"viewer changes the picture", &viewer.user, {{"thumbnail", ""}}, 403},
      {"owner empties the name", &owner, {{"name", " "}}, 400},
      {"owner sends a bad public", &owner, {{"public", "1"}}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sendForm("PATCH", path, *c.user, mindToken(*c.user, id), c.parts).status, c.status);
  }
  EXPECT_EQ(json::getString(dataOf(call("GET", path, owner.idToken)), "name"), "Renamed");
  EXPECT_FALSE(json::getBool(dataOf(call("GET", path, owner.idToken)), "public", true));

  auto published = sendForm("PATCH", path, owner, mindToken(owner, id),
                            {{"public", "true"}, {"file", kPng, "p.png", "image/png"}});
  ASSERT_EQ(published.status, 200) << published.body;
  EXPECT_TRUE(json::getBool(dataOf(published), "public"));
  EXPECT_NE(json::getString(dataOf(published), "thumbnail"), "");
  // An empty thumbnail differs from a missing one: missing keeps the picture, empty clears it. The
  // name is not in this form and must survive.
  auto removed = sendForm("PATCH", path, owner, mindToken(owner, id), {{"thumbnail", ""}});
  EXPECT_EQ(json::getString(dataOf(removed), "thumbnail", "x"), "") << "\"\" removes the picture";
  EXPECT_EQ(json::getString(dataOf(removed), "name"), "Renamed");

  std::string other = createMind(owner, "Other");
  // The owner may change both minds, so the refusal can come only from the token, which names the
  // first mind while the path names the second.
  EXPECT_EQ(sendForm("PATCH", "/core/knowledge-base/" + other, owner, mindToken(owner, id),
                     {{"name", "Y"}})
                .status,
            403)
      << "a token for another mind";
}

TEST_F(KnowledgeBaseApiTest, TheRoleTableHoldsForEveryRequestAndRole) {
  SignedIn owner = account("owner@example.com");
  std::string id = createMind(owner);
  std::string publicId = createMind(owner, "Open", /*isPublic=*/true);
  Member editor = joinAs(owner, id, "editor@example.com", MindRole::kEditor);
  Member viewer = joinAs(owner, id, "viewer@example.com", MindRole::kViewer);
  SignedIn reader = account("reader@example.com");
  // Nobody: a collaborator whose share was removed, holding the token they
  // had.
  Member gone = joinAs(owner, id, "gone@example.com", MindRole::kEditor);
  // Fetched before the share is removed, because the token request answers 404 to this user
  // afterwards. The test then shows that a token still held gives no access.
  std::string goneToken = mindToken(gone.user, id);
  ASSERT_EQ(mindCall("POST", "/core/kb-collab/remove/" + gone.collaborationId, owner,
                     mindToken(owner, id))
                .status,
            200);

  // One row per role: who asks, about which mind, with which token, and the status expected for
  // each kind of request. An empty token is filled in by the loop.
  struct Role {
    const char* name;
    SignedIn user;
    std::string mind;
    std::string token;
    // mind token, content read, rename/picture, public, sharing, delete
    long token_, read, rename, publish, share, del;
    bool modify;
  };
  std::vector<Role> roles = {
      {"owner", owner, id, "", 200, 200, 200, 200, 200, 200, true},
      {"editor", editor.user, id, "", 200, 200, 200, 403, 403, 403, true},
      {"viewer", viewer.user, id, "", 200, 200, 403, 403, 403, 403, false},
      {"public", reader, publicId, "", 200, 200, 403, 403, 403, 403, false},
      {"none", gone.user, id, goneToken, 404, 404, 404, 404, 404, 404, false},
  };
  // The owner's delete comes last: it removes the mind for everyone.
  std::rotate(roles.begin(), roles.begin() + 1, roles.end());
  // The order after the rotation is editor, viewer, public, none, owner. The owner's row also
  // makes the mind public, which would let the removed collaborator read it if that row came
  // earlier. The rows are taken by reference because the token is stored in them.
  for (auto& role : roles) {
    SCOPED_TRACE(role.name);
    const std::string path = "/core/knowledge-base/" + role.mind;
    auto tokenAnswer = call("GET", path + "/token", role.user.idToken);
    EXPECT_EQ(tokenAnswer.status, role.token_);
    // The removed collaborator brings an old token and gets 404 here, so there is no new one to
    // read. For the others the modify claim must match the role; the fallback is its opposite, so
    // a missing claim fails.
    if (role.token.empty()) {
      role.token = json::getString(dataOf(tokenAnswer), "kb_token");
      EXPECT_EQ(json::getBool(claimsOf(role.token), "modify", !role.modify), role.modify);
    }
    EXPECT_EQ(mindCall("GET", path + "/compact", role.user, role.token).status, role.read);
    EXPECT_EQ(mindCall("GET", path + "/icons", role.user, role.token).status, role.read);
    EXPECT_EQ(call("GET", path, role.user.idToken).status, role.read);
    EXPECT_EQ(call("GET", path + "/export", role.user.idToken).status, role.read);
    // For owner and editor these forms really change the mind; later rows depend on its privacy
    // and its existence, not on its name or picture.
    EXPECT_EQ(sendForm("PATCH", path, role.user, role.token, {{"name", "N"}}).status, role.rename);
    EXPECT_EQ(sendForm("PATCH", path, role.user, role.token, {{"thumbnail", ""}}).status,
              role.rename);
    EXPECT_EQ(sendForm("PATCH", path, role.user, role.token, {{"public", "true"}}).status,
              role.publish);
    EXPECT_EQ(mindCall("GET", "/core/kb-collab/list", role.user, role.token).status, role.share);
    // Listing and inviting share one column: only the owner may do either.
    EXPECT_EQ(mindCall("POST", "/core/kb-collab/invite", role.user, role.token,
                       R"({"email":"new@example.com","permissions":{"view":true,"modify":false,)"
                       R"("remove":false,"expand":false}})")
                  .status,
              role.share);
    // The refused deletes must leave the mind in place, or the rows after them would meet 404
    // where they expect 200 or 403.
    EXPECT_EQ(mindCall("DELETE", path, role.user, role.token).status, role.del);
  }
  EXPECT_EQ(call("GET", "/core/knowledge-base/" + id, owner.idToken).status, 404) << "deleted";
}

TEST_F(KnowledgeBaseApiTest, DeletingAMindTakesEverythingInItAndNothingElse) {
  SignedIn owner = account("owner@example.com");
  std::string id = createMind(owner);
  std::string kept = createMind(owner, "Kept");
  Member editor = joinAs(owner, id, "editor@example.com", MindRole::kEditor);
  auto db = database();
  // Both minds get the same set of rows, so a delete that forgets the mind's id would show up in
  // the kept one. The mind id in front of each row id keeps the two sets apart.
  for (const std::string& mind : {id, kept}) {
    Content c(*db, mind, owner.userId);
    c.node(mind + "-n1", "2025-03-01T00:00:00.000Z");
    c.node(mind + "-n2", "2025-03-02T00:00:00.000Z");
    c.resource(mind + "-n2", "https://example.org", "Link");
    c.area(mind + "-a1");
    c.membership(mind + "-a1", mind + "-n1");
    c.relation(mind + "-r1", mind + "-n1", mind + "-n2");
  }
  // The same address is invited to both minds, so a delete by address would remove one invitation
  // too many. Nobody joins the kept mind, so its collaborations row checked below comes from this
  // invitation.
  invite(owner, id, "pending@example.com", MindRole::kViewer);
  invite(owner, kept, "pending@example.com", MindRole::kViewer);
  // Both tokens are fetched while the mind exists, to be tried again after the delete.
  std::string editorToken = mindToken(editor.user, id);
  std::string ownerToken = mindToken(owner, id);

  // Tried before the real delete, so that a 403 is about the wrong token and not about a mind
  // already gone.
  auto refused = mindCall("DELETE", "/core/knowledge-base/" + id, owner, mindToken(owner, kept));
  EXPECT_EQ(refused.status, 403) << "the token must be for the mind deleted";
  auto done = mindCall("DELETE", "/core/knowledge-base/" + id, owner, ownerToken);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_FALSE(json::getBool(parseJson(done.body), "err", true));

  for (const char* table :
       {"nodes", "resources", "areas", "area_memberships", "relations", "collaborations"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(*db, table, id), 0);
    EXPECT_GT(count(*db, table, kept), 0);
  }
  EXPECT_EQ(db::queryInt(*db, "SELECT count(*) FROM invitations").value(), 1) << "kept's";
  EXPECT_EQ(call("GET", "/core/knowledge-base/" + id + "/token", owner.idToken).status, 404);
  // The tokens were issued properly, yet the answer is 404: the mind is looked up again and not
  // taken from the token. A second delete ends the same way.
  EXPECT_EQ(mindCall("GET", "/core/knowledge-base/" + id + "/compact", owner, ownerToken).status,
            404);
  EXPECT_EQ(
      mindCall("GET", "/core/knowledge-base/" + id + "/compact", editor.user, editorToken).status,
      404);
  EXPECT_EQ(mindCall("DELETE", "/core/knowledge-base/" + id, owner, ownerToken).status, 404);
  EXPECT_EQ(accessible(editor.user).Size(), 0u);
}

TEST_F(KnowledgeBaseApiTest, TheCompactReadHoldsTheWholeMindInTheModelsShape) {
  SignedIn owner = account("owner@example.com");
  std::string id = createMind(owner);
  auto db = database();
  Content c(*db, id, owner.userId);
  // The nodes are written in the order old, new, suggested but dated March 1, 3 and 2, so
  // insertion order cannot pass for newest first. Only n-old has contents, which the compact read
  // must omit and the export must return.
  c.node("n-old", "2025-03-01T00:00:00.000Z", "Acorn", false,
         R"([{"type":"paragraph","children":[{"text":"body"}]}])");
  c.node("n-new", "2025-03-03T00:00:00.000Z", "LinkDefault");
  c.node("n-suggested", "2025-03-02T00:00:00.000Z", nullptr, /*suggestion=*/true);
  c.resource("n-new", "https://example.org/a", "Link");
  c.area("a-one", "Acorn");
  c.area("a-pending", nullptr, /*pending=*/true);
  c.membership("a-one", "n-old");
  c.membership("a-one", "n-new");
  c.membership("a-pending", "n-old", /*pending=*/true);
  c.relation("r-1", "n-old", "n-new", /*mention=*/true);
  c.relation("r-2", "n-new", "n-old");

  auto r = mindCall("GET", "/core/knowledge-base/" + id + "/compact", owner, mindToken(owner, id));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("cache-control"), "no-store");
  auto doc = parseJson(r.body);
  // This and the references taken from it point into doc, which has to stay alive while they are
  // used.
  const json::Value& mind = *json::member(doc, "data");
  EXPECT_EQ(json::getString(mind, "id"), id);
  EXPECT_EQ(json::getString(mind, "name"), "Research");

  const json::Value& nodes = *json::member(mind, "nodes");
  ASSERT_EQ(nodes.Size(), 3u);
  EXPECT_EQ(json::getString(nodes[0], "id"), "n-new") << "newest first";
  EXPECT_EQ(json::getString(nodes[1], "id"), "n-suggested");
  EXPECT_EQ(json::getString(nodes[2], "id"), "n-old");
  EXPECT_TRUE(json::getBool(nodes[1], "suggestion"));
  EXPECT_FALSE(json::getBool(nodes[1], "applied", true));
  EXPECT_EQ(json::member(nodes[2], "contents"), nullptr) << "bodies are read with one item";
  // Both areas count, the pending one too: suggested memberships are listed along with applied
  // ones and told apart by their flags.
  EXPECT_EQ(json::member(nodes[2], "areaMappings")->Size(), 2u);
  EXPECT_EQ(json::member(nodes[1], "areaMappings")->Size(), 0u);
  // A node without an icon has the member with null, while a relation without a name, checked
  // further down, has no such member at all.
  EXPECT_TRUE(json::member(nodes[1], "icon")->IsNull());
  const json::Value& resource = *json::member(nodes[0], "resource");
  EXPECT_EQ(json::getString(resource, "nodeId"), "n-new");
  EXPECT_EQ(json::getString(resource, "type"), "Link");
  EXPECT_EQ(json::getString(*json::member(resource, "linkPreviewData"), "title"), "T");
  EXPECT_EQ(json::member(resource, "data"), nullptr)
      << "page metadata stays out of the compact read";

  const json::Value& areas = *json::member(mind, "areas");
  ASSERT_EQ(areas.Size(), 2u);
  EXPECT_EQ(json::member(areas[0], "nodeMappings")->Size(), 2u);
  // The areas come in the order they were created, so the second is the pending one and its single
  // mapping is the suggested membership of n-old.
  const json::Value& pending = (*json::member(areas[1], "nodeMappings"))[0];
  EXPECT_TRUE(json::getBool(pending, "suggestion"));
  EXPECT_FALSE(json::getBool(pending, "applied", true));
  EXPECT_EQ(json::getString(pending, "nodeId"), "n-old");
  EXPECT_TRUE(json::getBool(areas[1], "suggestion"));
  const json::Value& applied = (*json::member(areas[0], "nodeMappings"))[0];
  EXPECT_EQ(json::getString(*json::member(applied, "data"), "appliedFrom"), "vantrel");

  const json::Value& relations = *json::member(mind, "relations");
  ASSERT_EQ(relations.Size(), 2u);
  EXPECT_EQ(json::getString(relations[0], "name"), "mention");
  EXPECT_EQ(json::member(relations[1], "name"), nullptr);

  // Read back through the model and written again, the text is the same:
  // the streaming writer and the model's writer agree member by member.
  auto record = knowledgeBaseCompactFromJson(mind);
  ASSERT_TRUE(record.isOk()) << record.status().message();
  json::Writer again;
  writeKnowledgeBaseCompact(again, record.value());
  // A comparison as text also catches a changed member order, or null written where the member
  // should be absent.
  EXPECT_EQ(again.str(), json::stringify(mind));

  // The export adds what the compact read leaves out, the contents and the page data. The nodes
  // keep the same order, so index 2 is still n-old and index 0 n-new. Contents come back as a JSON
  // array, not as a quoted string.
  auto exported = dataOf(call("GET", "/core/knowledge-base/" + id + "/export", owner.idToken));
  const json::Value& exportedNodes = *json::member(exported, "nodes");
  EXPECT_EQ(json::stringify(*json::member(exportedNodes[2], "contents")),
            R"([{"type":"paragraph","children":[{"text":"body"}]}])");
  EXPECT_EQ(
      json::getString(*json::member(*json::member(exportedNodes[0], "resource"), "data"), "title"),
      "Page");
}

TEST_F(KnowledgeBaseApiTest, IconsAreTheDrawingsOfEveryIconTheMindUses) {
  SignedIn owner = account("owner@example.com");
  std::string id = createMind(owner);
  std::string other = createMind(owner, "Other");
  auto db = database();
  // Acorn is used by a node and an area but must appear once. NoSuchIcon has no drawing and n4 has
  // no icon, so neither adds an entry. Airplane belongs to the other mind. Five icon names in use
  // here come down to three.
  Content c(*db, id, owner.userId);
  c.node("n1", "2025-03-01T00:00:00.000Z", "Acorn");
  c.node("n2", "2025-03-01T00:00:00.000Z", "NoteDefault");
  c.node("n3", "2025-03-01T00:00:00.000Z", "NoSuchIcon");
  c.node("n4", "2025-03-01T00:00:00.000Z");
  c.area("a1", "Acorn");
  c.area("a2", "YinYang");
  Content(*db, other, owner.userId).node("o1", "2025-03-01T00:00:00.000Z", "Airplane");

  auto r = mindCall("GET", "/core/knowledge-base/" + id + "/icons", owner, mindToken(owner, id));
  ASSERT_EQ(r.status, 200) << r.body;
  auto icons = dataOf(r);
  std::vector<std::string> names;
  for (const auto& icon : icons.GetArray()) names.push_back(json::getString(icon, "name"));
  // The vectors are compared with their order, so the icons have to come in exactly this sequence;
  // the checks below rely on it by index.
  EXPECT_EQ(names, (std::vector<std::string>{"Acorn", "NoteDefault", "YinYang"}))
      << "distinct, known, of this mind only";
  const json::Value& acorn = icons[0];
  EXPECT_EQ(json::getString(acorn, "id"), "Acorn");
  EXPECT_EQ(json::getString(acorn, "viewBox"), "0 0 256 256");
  const json::Value& glyph = (*json::member(acorn, "paths"))[0];
  EXPECT_EQ(json::getString(glyph, "fill"), "currentColor");
  EXPECT_EQ(json::getString(glyph, "path").rfind("M230,104a54.06", 0), 0u);
  const json::Value& note = icons[1];
  // The view box and fill differ between these two drawings, 256 units with currentColor against
  // 20 units with none, so a reader must take both from the answer.
  EXPECT_EQ(json::getString(note, "viewBox"), "0 0 20 20");
  EXPECT_EQ(json::getString((*json::member(note, "paths"))[0], "fill"), "none");
}

TEST_F(KnowledgeBaseApiTest, StockPicturesAreListedAndServed) {
  SignedIn ann = account("ann@example.com");
  auto r = call("GET", "/core/knowledge-base/static-images", ann.idToken);
  ASSERT_EQ(r.status, 200);
  auto list = dataOf(r);
  // At least three are required, which also keeps the loop below from passing on an empty list.
  ASSERT_GE(list.Size(), 3u);
  for (const auto& url : list.GetArray()) {
    std::string address = url.GetString();
    ASSERT_EQ(address.rfind(origin() + "/static/kb-thumbnails/", 0), 0u) << address;
    // No token is passed here: the pictures are open to read, while the list of them answers 401
    // without a sign-in, as the last check shows.
    auto picture = client().get(address.substr(origin().size()));
    EXPECT_EQ(picture.status, 200) << address;
    EXPECT_EQ(picture.header("content-type"), "image/svg+xml");
    EXPECT_EQ(picture.body.rfind("<svg", 0), 0u);
    // A stock picture is a valid thumbnail.
    EXPECT_EQ(
        sendForm("POST", "/core/knowledge-base", ann, "", {{"name", "M"}, {"thumbnail", address}})
            .status,
        200);
  }
  EXPECT_EQ(client().get("/static/kb-thumbnails/nope.svg").status, 404);
  EXPECT_EQ(call("GET", "/core/knowledge-base/static-images", "false").status, 401);
}

TEST_F(KnowledgeBaseApiTest, TheShareOriginIsThePublicSettingElseTheServer) {
  SignedIn ann = account("ann@example.com");
  auto r = call("GET", "/core/knowledge-base/share-origin", ann.idToken);
  ASSERT_EQ(r.status, 200);
  auto data = dataOf(r);
  // With no public address set, the member is present but null, and serverUrl falls back to the
  // address the test server listens on.
  EXPECT_TRUE(json::member(data, "publicUrl")->IsNull());
  EXPECT_EQ(json::getString(data, "serverUrl"), origin());
  EXPECT_EQ(call("GET", "/core/knowledge-base/share-origin", "false").status, 401);

  // Once the setting is there, both members give it, and the server's own address no longer
  // appears in the answer.
  restart([](Settings& s) { s.publicUrl = "https://minds.example"; });
  SignedIn bea = account("bea@example.com");
  data = dataOf(call("GET", "/core/knowledge-base/share-origin", bea.idToken));
  EXPECT_EQ(json::getString(data, "publicUrl"), "https://minds.example");
  EXPECT_EQ(json::getString(data, "serverUrl"), "https://minds.example");
}

}  // namespace
}  // namespace corvexa::server::testing
