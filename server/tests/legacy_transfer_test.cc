// Transfers from the earlier data system on the real server: the fixture
// export transferred combined and separate and the resulting minds checked
// record by record, the refusals, a job that fails half-way, and a server
// killed in the middle of a job.
#include "corvexa/server/migration/legacy_transfer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "corvexa/server/migration/legacy_export.h"
#include "corvexa/server/minds/stock_pictures.h"
#include "mind_fixture.h"
#include "test_program.h"

namespace corvexa::server::testing {
namespace {

// Reads the bytes unchanged. A missing file gives an empty text, which importText then reports as
// a failed reading.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of a query, each row its columns joined by "|".
std::vector<std::string> rows(db::Connection& db, const std::string& sql,
                              std::initializer_list<std::string_view> params = {}) {
  // Rows are compared as plain text. A NULL column becomes the word NULL, which keeps it apart
  // from an empty text: "Music||1|0|NULL" has an empty description and no icon. A value that
  // itself contains "|" is not escaped.
  std::vector<std::string> out;
  Status s = db::forEachRow(db, sql, params, [&](db::Statement& r) {
    std::string row;
    for (int i = 0; i < r.columnCount(); ++i) {
      if (i) row += "|";
      row += r.isNull(i) ? "NULL" : r.getText(i);
    }
    out.push_back(std::move(row));
  });
  // A failed query marks the test as failed and shows its SQL, but the rows gathered so far are
  // still returned, so the caller goes on and may report a second mismatch.
  EXPECT_TRUE(s.isOk()) << s.message() << " in " << sql;
  return out;
}

// Exports are imported by calling the import code directly on the server's database, while
// transfers, job status and the list of domains go through HTTP. The resulting records are then
// read with SQL, so the checks don't depend on the API's own view of the data.
class LegacyTransferTest : public MindFixture {
 protected:
  // Imports an export for `user`.
  void importText(const SignedIn& user, const std::string& text) {
    // The assertions in this helper leave only the helper. A test whose import failed is marked as
    // failed but runs on without the imported domains.
    ExportReading reading = readLegacyExport(text);
    ASSERT_TRUE(reading.ok) << reading.problem.line << ": " << reading.problem.reason;
    auto db = database();
    auto done = importLegacyExport(*db, user.userId, reading.data, isoTime(systemNowMs()));
    ASSERT_TRUE(done.isOk()) << done.status().message();
  }
  void importFixture(const SignedIn& user) { importText(user, readFile(CORVEXA_LEGACY_FIXTURE)); }

  // The first stock picture as a full address on this server. It serves as a thumbnail that a
  // request may name, and as the one expected when a request names none.
  std::string stockPicture() const {
    return origin() + std::string(kStockPicturePath) + std::string(stockPictures().front().name);
  }

  HttpResult transfer(const SignedIn& user, const std::string& body) {
    return call("POST", "/core/time-machine/transfer/domains", user.idToken, body);
  }

  std::string jobStatus(const SignedIn& user, const std::string& id) {
    auto r = call("GET", "/core/time-machine/job/" + id, user.idToken);
    // The status is 200 and the id is echoed even for a job the caller may not see. Only the
    // status text tells the difference, so this helper also serves the "Job not found" checks.
    EXPECT_EQ(r.status, 200) << r.body;
    auto data = dataOf(r);
    EXPECT_EQ(json::getString(data, "id"), id);
    return json::getString(data, "status");
  }

  // Waits until the job has ended and gives its last status.
  std::string waitForJob(const SignedIn& user, const std::string& id) {
    // A steady clock keeps the 30 second limit unaffected by changes of the system time. When time
    // runs out the last status seen is returned, so the caller's comparison fails and shows where
    // the job stood.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string status;
    while (std::chrono::steady_clock::now() < until) {
      status = jobStatus(user, id);
      if (status == "completed" || status == "failed") return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  }

  // Keeps the order of the reply, which the tests compare as well. A reply whose data is not a
  // list also gives an empty result.
  std::vector<std::string> domainIds(const SignedIn& user) {
    auto r = call("GET", "/core/time-machine/user/domains", user.idToken);
    std::vector<std::string> ids;
    auto data = dataOf(r);
    if (data.IsArray()) {
      for (const auto& d : data.GetArray()) ids.push_back(json::getString(d, "uuid"));
    }
    return ids;
  }

  // The new item that earlier item `uuid` became.
  std::string newId(db::Connection& db, const std::string& uuid) {
    // The earlier id is searched for inside the item's JSON data. The closing quote in the pattern
    // keeps an id such as n1 from also matching n10.
    auto r = rows(db, "SELECT id FROM nodes WHERE data LIKE ?1",
                  {"%\"transferredFrom\":\"" + uuid + "\"%"});
    // Anything but exactly one match gives an empty id, so an item that was not transferred, or
    // was transferred twice, makes the checks that look up its contents find nothing.
    return r.size() == 1 ? r[0] : "";
  }
  std::string contentsOf(db::Connection& db, const std::string& uuid) {
    auto r = rows(db, "SELECT contents FROM nodes WHERE id = ?1", {newId(db, uuid)});
    return r.empty() ? "" : r[0];
  }
};

TEST_F(LegacyTransferTest, CombinedTransferMakesOneMindWithAnAreaPerDomain) {
  SignedIn ann = account();
  importFixture(ann);
  EXPECT_EQ(domainIds(ann), (std::vector<std::string>{"d-music", "d-food", "d-travel"}));

  auto r = transfer(ann, R"({"domainUuids":["d-travel","d-food","d-music"],)"
                         R"("kbInput":{"name":"Old notes","thumbnail":")" +
                             stockPicture() + R"("}})");
  ASSERT_EQ(r.status, 200) << r.body;
  std::string jobId = json::getString(dataOf(r), "jobId");
  ASSERT_FALSE(jobId.empty());
  // Queued domains are no longer offered, and choosing the transfer is done.
  EXPECT_TRUE(domainIds(ann).empty());
  // Read without waiting for the job: queueing the transfer is enough to complete the onboarding
  // step.
  auto steps = dataOf(call("GET", "/core/onboarding/steps", ann.idToken));
  for (const auto& s : steps.GetArray()) {
    if (json::getString(s, "key") == "migrate_using_time_machine") {
      EXPECT_TRUE(json::getBool(s, "isCompleted"));
    }
  }
  // The job runs in the server after the request has been answered, so the database is read only
  // once it has ended.
  ASSERT_EQ(waitForJob(ann, jobId), "completed");

  auto db = database();
  auto minds = rows(*db,
                    "SELECT id, name, description, thumbnail, is_public FROM minds"
                    " WHERE owner_id = ?1",
                    {ann.userId});
  ASSERT_EQ(minds.size(), 1u);
  // The id is the first column and is made by the server, so it is cut from the row and then used
  // to build the expected one.
  std::string mindId = minds[0].substr(0, minds[0].find('|'));
  EXPECT_EQ(minds[0], mindId + "|Old notes|Transferred from Zelph|" + stockPicture() + "|0");
  // Name and description come from the domain. Music has no description text and gets an empty
  // one. The areas count as applied at once and not as suggestions.
  EXPECT_EQ(rows(*db,
                 "SELECT name, description, applied, suggestion, icon FROM areas"
                 " WHERE mind_id = ?1 ORDER BY name",
                 {mindId}),
            (std::vector<std::string>{"Music||1|0|NULL", "Recipes|Things to cook|1|0|NULL",
                                      "Travel|Trips and plans|1|0|NULL"}));
  // Every item in the area of its domain, by the transfer.
  EXPECT_EQ(rows(*db,
                 "SELECT a.name, n.name, n.type, n.icon, m.applied, m.data FROM area_memberships m"
                 " JOIN areas a ON a.id = m.area_id JOIN nodes n ON n.id = m.node_id"
                 " WHERE m.mind_id = ?1 ORDER BY a.name, n.name",
                 {mindId}),
            (std::vector<std::string>{
                R"(Music|Fado song|Resource|LinkDefault|1|{"appliedFrom":"time-machine"})",
                R"(Music|Lyrics|Note|NoteDefault|1|{"appliedFrom":"time-machine"})",
                R"(Music|Untitled|Note|NoteDefault|1|{"appliedFrom":"time-machine"})",
                R"(Recipes|Fish soup|Note|NoteDefault|1|{"appliedFrom":"time-machine"})",
                R"(Recipes|Knife skills|Resource|YoutubeDefault|1|{"appliedFrom":"time-machine"})",
                R"(Recipes|Menu|Resource|FileDefault|1|{"appliedFrom":"time-machine"})",
                R"(Travel|Guide notes|Note|NoteDefault|1|{"appliedFrom":"time-machine"})",
                R"(Travel|Packing list|Resource|LinkDefault|1|{"appliedFrom":"time-machine"})",
                R"(Travel|Tourism site|Resource|LinkDefault|1|{"appliedFrom":"time-machine"})",
                R"(Travel|Tram photo|Resource|ImageDefault|1|{"appliedFrom":"time-machine"})",
                R"(Travel|Trip plan|Note|NoteDefault|1|{"appliedFrom":"time-machine"})"}));
  // Labels and creation time are carried over from the export, so the item keeps its earlier time
  // instead of the time of the transfer.
  EXPECT_EQ(rows(*db, "SELECT labels, created_at FROM nodes WHERE id = ?1", {newId(*db, "n-plan")}),
            (std::vector<std::string>{R"(["trip"]|2021-03-02T10:00:00.000Z)"}));

  // Links keep their address; files are copies in the upload store.
  auto resources = rows(*db,
                        "SELECT n.name, r.type, r.url FROM resources r JOIN nodes n"
                        " ON n.id = r.node_id WHERE r.mind_id = ?1 ORDER BY n.name",
                        {mindId});
  // An assertion, because the loop below pairs each resource with the entry of the same index in
  // the expected list. Both are in order of name, so a new resource has to be added at its sorted
  // place.
  ASSERT_EQ(resources.size(), 6u);
  // The first text is the start of the row, up to where the address begins. The second is how the
  // served bytes must begin, and a null pointer marks the one plain link, which has no file to
  // fetch.
  const std::pair<const char*, const char*> expected[] = {
      {"Fado song|Audio|", "OggS"},    {"Knife skills|Video|", "\x1a\x45\xdf\xa3"},
      {"Menu|PDF|", "%PDF-1.4"},       {"Packing list|File|", "Packing list: tent"},
      {"Tourism site|Link|", nullptr}, {"Tram photo|Image|", "\x89PNG"}};
  for (size_t i = 0; i < resources.size(); ++i) {
    SCOPED_TRACE(resources[i]);
    ASSERT_EQ(resources[i].rfind(expected[i].first, 0), 0u);
    std::string url = resources[i].substr(std::string(expected[i].first).size());
    if (!expected[i].second) {
      EXPECT_EQ(url, "https://www.visitlisboa.com/en");
      continue;
    }
    // The copy must be served by this server. The origin is then cut off, because the client takes
    // a path and not a full address.
    ASSERT_EQ(url.rfind(origin() + "/files/", 0), 0u);
    auto served = client().get(url.substr(origin().size()));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body.rfind(expected[i].second, 0), 0u);
  }
  // Six resources, of which one is a plain link, leave five uploads, all owned by the user who
  // asked for the transfer.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM uploads WHERE user_id = ?1", {ann.userId}),
            (std::vector<std::string>{"5"}));

  // Bodies, with references pointing at the new items.
  std::string packing = newId(*db, "n-packing");
  // The mention carries the new id of the packing list, which is known only after the transfer and
  // is therefore spliced into the expected text. The empty text at the end is there because a
  // paragraph may not end with a mention in the normal form.
  EXPECT_EQ(contentsOf(*db, "n-plan"),
            R"([{"type":"paragraph","children":[{"text":"Day one: Lisbon"}]},)"
            R"({"type":"paragraph","children":[{"text":"Day two: see "},{"type":"mention",)"
            R"("value":{"type":"resource","node":{"uuid":")" +
                packing +
                R"(","name":"Packing list"}},"children":[{"text":"Packing list"}]},)"
                R"({"text":""}]}])");
  EXPECT_NE(contentsOf(*db, "n-guide").find(R"({"text":"tram 28","bold":true})"),
            std::string::npos);
  // The soup is in d-food and the plan in d-travel. The reference can become a mention here
  // because both domains went into one mind; the test of separate transfers expects plain text for
  // the same body.
  EXPECT_NE(contentsOf(*db, "n-soup").find(R"("uuid":")" + newId(*db, "n-plan")),
            std::string::npos);
  // The body's script is dropped whole, its text included.
  EXPECT_EQ(contentsOf(*db, "n-soup").find("alert"), std::string::npos);
  EXPECT_NE(contentsOf(*db, "n-lyrics").find(R"("uuid":")" + newId(*db, "n-song")),
            std::string::npos);
  EXPECT_EQ(contentsOf(*db, "n-empty"), R"([{"type":"paragraph","children":[{"text":""}]}])");

  // Every edge, inside and across domains, and one mention per reference.
  EXPECT_EQ(
      rows(*db,
           "SELECT s.name, t.name, COALESCE(r.name, '-'), COALESCE(r.data, '-')"
           " FROM relations r JOIN nodes s ON s.id = r.source_node_id"
           " JOIN nodes t ON t.id = r.target_node_id WHERE r.mind_id = ?1"
           " ORDER BY s.name, t.name",
           {mindId}),
      (std::vector<std::string>{
          R"(Fado song|Trip plan|-|{"label":"played on"})", R"(Fish soup|Knife skills|-|-)",
          R"(Fish soup|Trip plan|mention|-)", R"(Guide notes|Fish soup|mention|-)",
          R"(Lyrics|Fado song|mention|-)", R"(Menu|Tram photo|-|{"label":"illustrated by"})",
          R"(Trip plan|Packing list|mention|-)", R"(Trip plan|Tourism site|-|{"label":"uses"})"}));
  // Each domain records both the mind and the job it went into. This record outlives the job and
  // is what bars a second transfer.
  EXPECT_EQ(
      rows(*db,
           "SELECT uuid, transferred_kb_id, transferred_job_id FROM legacy_domain"
           " ORDER BY uuid"),
      (std::vector<std::string>{"d-food|" + mindId + "|" + jobId, "d-music|" + mindId + "|" + jobId,
                                "d-travel|" + mindId + "|" + jobId}));

  // The mind reads through the core API like any other, found by search too.
  std::string token = mindToken(ann, mindId);
  auto compact = mindCall("GET", "/core/knowledge-base/" + mindId + "/compact", ann, token);
  EXPECT_EQ(compact.status, 200) << compact.body;
  // A domain goes over once.
  EXPECT_EQ(transfer(ann, R"({"domainUuids":["d-food"]})").status, 409);
}

TEST_F(LegacyTransferTest, SeparateTransfersMakeAMindPerDomainWithoutCrossLinks) {
  SignedIn ann = account();
  importFixture(ann);
  std::vector<std::string> jobs;
  // One request per domain and none with kbInput: each mind then takes its name from the domain
  // and its picture from the stock. All three are queued before the first is waited for, so the
  // jobs may overlap with later requests.
  for (const char* d : {"d-travel", "d-food", "d-music"}) {
    auto r = transfer(ann, std::string(R"({"domainUuids":[")") + d + R"("]})");
    ASSERT_EQ(r.status, 200) << r.body;
    jobs.push_back(json::getString(dataOf(r), "jobId"));
  }
  for (const auto& j : jobs) EXPECT_EQ(waitForJob(ann, j), "completed");

  auto db = database();
  // The three counts are items, areas and memberships. A mind made from one domain gets no areas,
  // since an area holding everything would tell nothing apart.
  EXPECT_EQ(
      rows(*db,
           "SELECT m.name, m.thumbnail, (SELECT COUNT(*) FROM nodes n WHERE n.mind_id = m.id),"
           " (SELECT COUNT(*) FROM areas a WHERE a.mind_id = m.id),"
           " (SELECT COUNT(*) FROM area_memberships a WHERE a.mind_id = m.id)"
           " FROM minds m WHERE owner_id = ?1 ORDER BY m.name",
           {ann.userId}),
      (std::vector<std::string>{"Music|" + stockPicture() + "|3|0|0",
                                "Recipes|" + stockPicture() + "|3|0|0",
                                "Travel|" + stockPicture() + "|5|0|0"}));
  // Only relations with both ends in the same mind remain. The edge from Fado song to Trip plan
  // and the one from Menu to Tram photo, both present after the combined transfer, are left out
  // here.
  EXPECT_EQ(rows(*db,
                 "SELECT m.name, s.name, t.name, COALESCE(r.name, '-') FROM relations r"
                 " JOIN minds m ON m.id = r.mind_id JOIN nodes s ON s.id = r.source_node_id"
                 " JOIN nodes t ON t.id = r.target_node_id WHERE m.owner_id = ?1"
                 " ORDER BY m.name, s.name, t.name",
                 {ann.userId}),
            (std::vector<std::string>{
                "Music|Lyrics|Fado song|mention", "Recipes|Fish soup|Knife skills|-",
                "Travel|Trip plan|Packing list|mention", "Travel|Trip plan|Tourism site|-"}));
  // A reference into another mind stays as its text.
  std::string soup = contentsOf(*db, "n-soup");
  EXPECT_EQ(soup.find("mention"), std::string::npos);
  // The words of the link survive although its target is not in this mind, so the sentence still
  // reads.
  EXPECT_NE(soup.find("the trip"), std::string::npos);
  EXPECT_EQ(contentsOf(*db, "n-guide").find("mention"), std::string::npos);
}

TEST_F(LegacyTransferTest, RefusedRequestsMakeNoJob) {
  SignedIn ann = account();
  SignedIn bob = account("bob@example.com");
  importFixture(ann);
  // Bob gets a domain of his own, so that Ann can name one that exists but belongs to another
  // account. The export shows the smallest accepted domain, with only an id and a name.
  importText(bob, R"({"version":1,"account":"z-bob","domains":[{"uuid":"d-bob","name":"Bob's"}]})");
  // This one accepted transfer takes d-food, which the last case then tries to queue again. It is
  // also the single job that the counts after the loop allow for.
  ASSERT_EQ(transfer(ann, R"({"domainUuids":["d-food"]})").status, 200);

  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* message;
  };
  // The name " ab " has four characters but only two once the spaces around it are removed, below
  // the minimum of three. Another account's domain and an unknown one get the same answer, so the
  // reply does not reveal that an id exists. In the mixed lists one bad domain refuses the whole
  // request.
  const Case cases[] = {
      {"no list", R"({})", 400, "domainUuids must be a list"},
      {"an empty list", R"({"domainUuids":[]})", 400, "Choose at least one domain"},
      {"several without a mind", R"({"domainUuids":["d-travel","d-music"]})", 400, "needs kbInput"},
      {"a short name", R"({"domainUuids":["d-travel"],"kbInput":{"name":" ab "}})", 400,
       "Minimum 3 characters"},
      {"an outside picture",
       R"({"domainUuids":["d-travel"],"kbInput":{"name":"Mine","thumbnail":"https://evil.example/x.png"}})",
       400, "thumbnail must be"},
      {"another account's domain",
       R"({"domainUuids":["d-travel","d-bob"],"kbInput":{"name":"Mine"}})", 409, "is not yours"},
      {"an unknown domain", R"({"domainUuids":["nope"]})", 409, "is not yours"},
      {"an already queued domain",
       R"({"domainUuids":["d-travel","d-food"],"kbInput":{"name":"Mine"}})", 409,
       "already being transferred"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = transfer(ann, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(r.body.find(c.message), std::string::npos) << r.body;
  }
  auto db = database();
  // The count of one is the accepted transfer of d-food. The next check shows that d-travel, named
  // in several refused lists, was not claimed by any of them.
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM migration_job"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM legacy_domain WHERE transferred_job_id IS NOT NULL"),
            (std::vector<std::string>{"1"}));

  // Job ids that are not the caller's are not found, with a 200.
  std::string annJob = rows(*db, "SELECT id FROM migration_job")[0];
  EXPECT_EQ(jobStatus(ann, "no-such-job"), "Job not found");
  // The job is real but belongs to Ann, and Bob gets the same answer as for an id that does not
  // exist.
  EXPECT_EQ(jobStatus(bob, annJob), "Job not found");
  EXPECT_EQ(call("POST", "/core/time-machine/transfer/domains", "false", "{}").status, 401);
}

TEST_F(LegacyTransferTest, AJobThatFailsHalfWayLeavesNoMindAndFreesItsDomains) {
  if (onPostgres()) GTEST_SKIP() << "the failure is injected with an SQLite trigger";
  SignedIn ann = account();
  importFixture(ann);
  auto db = database();
  // Relations are written last, after the mind, its areas and its items.
  ASSERT_TRUE(db->execute("CREATE TRIGGER refuse_relations BEFORE INSERT ON relations"
                          " BEGIN SELECT RAISE(ABORT, 'refused for the test'); END")
                  .isOk());
  // The directory's entries are counted beforehand, so the later check compares with this number
  // and does not assume that the directory starts empty.
  auto filesBefore =
      std::distance(std::filesystem::directory_iterator(server_->dataDir() / "files"),
                    std::filesystem::directory_iterator());
  auto r = transfer(ann, R"({"domainUuids":["d-travel","d-food"],"kbInput":{"name":"Half"}})");
  // The request itself succeeds, since the job is only queued here. The failure shows later in the
  // job's status.
  ASSERT_EQ(r.status, 200);
  std::string jobId = json::getString(dataOf(r), "jobId");
  EXPECT_EQ(waitForJob(ann, jobId), "failed");

  EXPECT_TRUE(rows(*db, "SELECT id FROM minds WHERE owner_id = ?1", {ann.userId}).empty());
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM nodes"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(rows(*db, "SELECT COUNT(*) FROM uploads"), (std::vector<std::string>{"0"}));
  // Rolling back the database does not remove files from the disk, so the job has to delete its
  // copies itself. This check covers that separate step.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server_->dataDir() / "files"),
                          std::filesystem::directory_iterator()),
            filesBefore);
  // The two failed domains are offered again beside d-music, which was never queued.
  EXPECT_EQ(domainIds(ann), (std::vector<std::string>{"d-music", "d-food", "d-travel"}));
  // The job keeps the database's own message, here the text raised by the trigger, so the cause
  // can be read afterwards.
  EXPECT_NE(rows(*db, "SELECT error FROM migration_job")[0].find("refused for the test"),
            std::string::npos);

  // Offered again, they transfer once the fault is gone.
  ASSERT_TRUE(db->execute("DROP TRIGGER refuse_relations").isOk());
  r = transfer(ann, R"({"domainUuids":["d-travel","d-food"],"kbInput":{"name":"Whole"}})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(waitForJob(ann, json::getString(dataOf(r), "jobId")), "completed");
  // Only the mind of the second attempt exists. One named "Half" would mean that the failed
  // attempt had left something behind.
  EXPECT_EQ(rows(*db, "SELECT name FROM minds WHERE owner_id = ?1", {ann.userId}),
            (std::vector<std::string>{"Whole"}));
}

// ---- a server killed in the middle of a job ----

// An export of one domain with `count` Markdown notes, each mentioning the
// one before, so a transfer takes long enough to be interrupted.
std::string largeExport(int count) {
  // The JSON is put together by hand. In the raw string literals a \n stays as two characters,
  // which JSON reads as an escaped line break.
  std::string text =
      R"({"version":1,"account":"z-big","domains":[{"uuid":"d-big","name":"Big","nodes":[)";
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    // For i = 2 the note is n2, titled "Note 2", and its body links to node:n1. Note 0 has nothing
    // before it and gets no link, so count notes give count - 1 mentions.
    text += R"({"uuid":"n)" + std::to_string(i) + R"(","title":"Note )" + std::to_string(i) +
            R"(","bodyFormat":"markdown","body":"# Note\n\nSome **text** about )" +
            std::to_string(i) + (i ? " and [the last](node:n" + std::to_string(i - 1) + ")" : "") +
            R"(.\n\n- one\n- two\n"})";
  }
  // Three files, so a killed attempt may leave copies behind.
  for (int f = 0; f < 3; ++f) {
    text += R"(,{"uuid":"f)" + std::to_string(f) + R"(","title":"File )" + std::to_string(f) +
            R"(","kind":"file","fileKey":"k)" + std::to_string(f) + R"(","mimeType":"text/plain"})";
  }
  text += R"(],"edges":[]}],"files":{"k0":"b25lCg==","k1":"dHdvCg==","k2":"dGhyZWUK"}})";
  return text;
}

// The reply to the sign-up is not looked at, so a second call for an account that already exists
// goes on to log in. An empty result means that the login gave no token.
std::string signUpAndLogIn(HttpClient& client, const std::string& email) {
  client.request(
      "POST", "/dbconnections/signup",
      R"({"client_id":"corvexa-web","email":")" + email +
          R"(","password":"correct horse","connection":"Username-Password-Authentication"})",
      {"Content-Type: application/json"});
  auto r = client.request(
      "POST", "/core/auth/login",
      R"({"username":")" + email + R"(","password":"correct horse","application":"vantrel"})",
      {"Content-Type: application/json", "Authorization: Bearer false"});
  auto doc = json::parse(r.body);
  if (!doc.isOk()) return "";
  const json::Value* data = json::member(doc.value(), "data");
  return data ? json::getString(*data, "id_token") : "";
}

TEST(LegacyTransferRestart, AServerKilledMidJobCompletesTheJobOnceAfterRestart) {
  if (onPostgres()) GTEST_SKIP() << "runs the program on its own SQLite file";
  TempDir dir;
  std::string dataDir = (dir.path() / "var").string();
  // Port 0 lets the system pick a free one, which is then read from the running program. The
  // second server starts with the same arguments and so finds the same data directory, but its
  // port may differ.
  std::vector<std::string> serve = {"--port", "0",         "--data-dir",
                                    dataDir,  "--web-dir", (dir.path() / "web").string()};
  // Held by pointer so that the killed program can be let go before the second one starts on the
  // same files.
  auto first = std::make_unique<Program>(serve);
  uint16_t port = listeningPort(*first);
  ASSERT_NE(port, 0) << first->stderrText();
  HttpClient client(port);
  std::string token = signUpAndLogIn(client, "kim@example.com");
  ASSERT_FALSE(token.empty());
  auto me = json::parse(client.get("/core/user", {"Authorization: Bearer " + token}).body);
  ASSERT_TRUE(me.isOk());
  std::string userId = json::getString(*json::member(me.value(), "data"), "id");
  ASSERT_FALSE(userId.empty());

  // Large enough that the job is still running when the polling below sees it. With a small export
  // it could finish between two looks, and the state "active" would be missed.
  constexpr int kNotes = 6000;
  auto file = dir.write("big.json", largeExport(kNotes));
  // The import is a program of its own and writes to the data directory while the server is
  // running on it.
  Program import({"legacy-import", "--user", userId, file.string(), "--data-dir", dataDir});
  ASSERT_EQ(import.wait(), 0) << import.stderrText();

  auto queued =
      client.request("POST", "/core/time-machine/transfer/domains",
                     R"({"domainUuids":["d-big"],"kbInput":{"name":"Big mind"}})",
                     {"Authorization: Bearer " + token, "Content-Type: application/json"});
  ASSERT_EQ(queued.status, 200) << queued.body;
  auto reply = json::parse(queued.body);
  std::string jobId = json::getString(*json::member(reply.value(), "data"), "jobId");

  // Kill it as soon as the job is running.
  auto db = db::openDatabase(db::parseDatabaseUrl("sqlite:" + dataDir + "/corvexa.db").value());
  ASSERT_TRUE(db.isOk());
  bool active = false;
  // Looks up to 2000 times with a pause of 2 ms, so it waits at least four seconds before giving
  // up. The comparison holds only if there is exactly one job and it is active.
  for (int i = 0; i < 2000 && !active; ++i) {
    active =
        rows(*db.value(), "SELECT status FROM migration_job") == std::vector<std::string>{"active"};
    if (!active) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(active);
  // This signal can't be caught, so the server gets no chance to roll back, delete files or update
  // the job.
  first->signal(SIGKILL);
  EXPECT_EQ(first->wait(), -1);
  first.reset();
  // Nothing of the mind was committed.
  EXPECT_TRUE(rows(*db.value(), "SELECT id FROM minds WHERE owner_id = ?1", {userId}).empty());
  // The job is still marked active although its mind is not there. That mark was committed apart
  // from the transfer's work, and it is what the next server finds.
  EXPECT_EQ(rows(*db.value(), "SELECT status FROM migration_job"),
            (std::vector<std::string>{"active"}));

  // As if the killed attempt had copied a file already: one more leftover
  // under a key it recorded.
  const std::string leftover(43, 'L');
  {
    // The block closes the stream, so the file is complete on disk before the next server starts.
    std::ofstream out(std::filesystem::path(dataDir) / "files" / leftover);
    out << "left behind";
  }
  std::string recorded = rows(*db.value(), "SELECT copied_files FROM migration_job")[0];
  // Puts the leftover first in the recorded JSON list. An empty list becomes a list of one; for
  // ["a"] the opening bracket is dropped and the rest, "a"], follows the new entry and a comma.
  // Without the record the new server would have no ground for deleting the file.
  recorded =
      recorded == "[]" ? "[\"" + leftover + "\"]" : "[\"" + leftover + "\"," + recorded.substr(1);
  {
    // The block ends the statement's life before the second server opens the database. There is no
    // WHERE because the table holds a single job.
    auto st = db::prepare(*db.value(), "UPDATE migration_job SET copied_files = ?1");
    ASSERT_TRUE(st.isOk());
    st.value()->bindText(1, recorded);
    ASSERT_TRUE(db::run(*st.value()).isOk());
  }

  // No request asks for the transfer again. The new server has to find the interrupted job by
  // itself when it starts.
  Program second(serve);
  port = listeningPort(second);
  ASSERT_NE(port, 0) << second.stderrText();
  HttpClient again(port);
  // Tokens name the server's address, which changed with the port.
  token = signUpAndLogIn(again, "kim@example.com");
  std::string status, last;
  // At most 600 looks 50 ms apart, so about thirty seconds at the least. The last reply is kept
  // whole to explain a failure.
  for (int i = 0; i < 600 && status != "completed" && status != "failed"; ++i) {
    last = again.get("/core/time-machine/job/" + jobId, {"Authorization: Bearer " + token}).body;
    auto r = json::parse(last);
    const json::Value* data = r.isOk() ? json::member(r.value(), "data") : nullptr;
    status = data ? json::getString(*data, "status") : "";
    if (status != "completed") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, "completed") << last;
  // Exactly one row, so the repeated job made one mind. It has 6000 notes and 3 files, 6003 items,
  // and 5999 relations, since the first note mentions nothing. Leftovers of the first attempt
  // would raise these numbers.
  EXPECT_EQ(rows(*db.value(),
                 "SELECT m.name, (SELECT COUNT(*) FROM nodes n WHERE n.mind_id = m.id),"
                 " (SELECT COUNT(*) FROM relations r WHERE r.mind_id = m.id)"
                 " FROM minds m WHERE m.owner_id = ?1",
                 {userId}),
            (std::vector<std::string>{"Big mind|" + std::to_string(kNotes + 3) + "|" +
                                      std::to_string(kNotes - 1)}));
  // Files a killed attempt wrote and no upload row took are gone.
  size_t files = 0;
  for ([[maybe_unused]] const auto& f :
       std::filesystem::directory_iterator(std::filesystem::path(dataDir) / "files")) {
    ++files;
  }
  // Three files, one for each upload row counted below. Copies made by both attempts would give
  // more.
  EXPECT_EQ(files, 3u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataDir) / "files" / leftover));
  EXPECT_EQ(rows(*db.value(), "SELECT COUNT(*) FROM uploads"), (std::vector<std::string>{"3"}));
  // The queue marks its job done just after the transfer committed.
  std::vector<std::string> state;
  // The state is read from the queue's own table, not from migration_job, and can lag behind the
  // completed status. The loop allows it about two seconds and reads at least once, because the
  // list starts empty.
  for (int i = 0; i < 100 && state != std::vector<std::string>{"done"}; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state = rows(*db.value(), "SELECT state FROM jobs");
  }
  EXPECT_EQ(state, (std::vector<std::string>{"done"}));
}

}  // namespace
}  // namespace corvexa::server::testing
