// The search index's schema steps on a database that already holds content:
// a mind stored before completion had its own table of names is indexed by
// the upgrade, and from then on its triggers keep names, bodies and areas
// current.
#include <gtest/gtest.h>

#include <algorithm>

#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/db/migrations.h"
#include "corvexa/server/db/sqlite_connection.h"
#include "corvexa/server/search/search_index.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

using Names = std::vector<std::string>;

class SearchSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = db::openSqlite(dir_.path() / "corvexa.db");
    ASSERT_TRUE(c.isOk()) << c.status().message();
    db_ = std::move(c).value();
    // The rows below stand alone, without their users and minds.
    ASSERT_TRUE(db_->execute("PRAGMA foreign_keys=OFF").isOk());
  }

  Status migrateTo(int version) {
    std::vector<db::Migration> steps;
    for (const auto& m : db::schemaMigrations()) {
      if (m.version <= version) steps.push_back(m);
    }
    return db::migrate(*db_, steps);
  }

  void run(const std::string& sql) { ASSERT_TRUE(db_->execute(sql).isOk()) << sql; }

  void addNode(const std::string& id, const std::string& mind, const std::string& name,
               const std::string& text) {
    run("INSERT INTO nodes (id, mind_id, type, name, description, contents, suggestion, applied,"
        " rejected, created_by, created_at, updated_at) VALUES ('" +
        id + "', '" + mind + "', 'Note', '" + name +
        "', '', '[{\"type\":\"paragraph\",\"children\":[{\"text\":\"" + text +
        "\"}]}]', 0, 0, 0, 'u', 't', 't')");
  }

  Names complete(const std::string& mind, const std::string& text) {
    auto hits = SearchIndex(*db_, mind).autocomplete(text, 10);
    EXPECT_TRUE(hits.isOk()) << hits.status().message();
    Names out;
    if (hits.isOk()) {
      for (const auto& h : hits.value()) out.push_back(h.name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  Names find(const std::string& mind, const std::string& text) {
    auto page = SearchIndex(*db_, mind).search(text, 1, 15);
    EXPECT_TRUE(page.isOk()) << page.status().message();
    Names out;
    if (page.isOk()) {
      for (const auto& h : page.value().hits) out.push_back(h.name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  std::unique_ptr<db::Connection> db_;
};

TEST_F(SearchSchemaTest, TheUpgradeIndexesStoredNamesForCompletionFromOneLetter) {
  ASSERT_TRUE(migrateTo(7).isOk());
  addNode("n1", "m1", "Red fox den", "the quick brown fox");
  addNode("n2", "m1", "Rowan tree", "berries in autumn");
  addNode("n3", "m2", "Red kite", "a bird of the other mind");
  run("INSERT INTO areas (id, mind_id, name, applied, created_by, created_at, updated_at)"
      " VALUES ('a1', 'm1', 'Rivers', 1, 'u', 't', 't')");
  ASSERT_TRUE(migrateTo(1000).isOk());

  // One letter, two, a word and a prefix; names only, of this mind only.
  EXPECT_EQ(complete("m1", "r"), (Names{"Red fox den", "Rivers", "Rowan tree"}));
  EXPECT_EQ(complete("m1", "ro"), Names{"Rowan tree"});
  EXPECT_EQ(complete("m1", "red f"), Names{"Red fox den"});
  EXPECT_EQ(complete("m1", "quick"), Names{}) << "body words are not completions";
  EXPECT_EQ(complete("m2", "r"), Names{"Red kite"});
  // Search still reads every text.
  EXPECT_EQ(find("m1", "quick"), Names{"Red fox den"});
  EXPECT_EQ(find("m1", "rivers"), Names{"Rivers"});

  // The new triggers follow a rename, a new item and a deletion.
  run("UPDATE nodes SET name = 'Badger sett' WHERE id = 'n1'");
  addNode("n4", "m1", "Bramble jam", "blackberries");
  run("DELETE FROM nodes WHERE id = 'n2'");
  EXPECT_EQ(complete("m1", "b"), (Names{"Badger sett", "Bramble jam"}));
  EXPECT_EQ(complete("m1", "r"), Names{"Rivers"});
  EXPECT_EQ(find("m1", "quick"), Names{"Badger sett"}) << "the body stays indexed";
  int64_t names = -1;
  ASSERT_TRUE(
      db::forEachRow(*db_, "SELECT count(*) FROM search_names", {}, [&](db::Statement& row) {
        names = row.getInt(0);
      }).isOk());
  EXPECT_EQ(names, 4) << "one row per name: two items here, one in the other mind, an area";
}

}  // namespace
}  // namespace corvexa::server::testing
