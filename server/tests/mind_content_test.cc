// The text of a whole mind written straight from its rows: the same whatever
// the string it is appended to, values longer than the writer's block, the
// spare capacity left untouched, and a read stopped for a client that left.
#include "corvexa/server/minds/mind_content.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>

#include "corvexa/model/json/json.h"
#include "corvexa/server/minds/mind_seed.h"
#include "corvexa/server/minds/mind_store.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

class MindContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedOptions options;
    options.email = "content@example.com";
    options.password = "content password";
    options.size = MindSize{200, 10, 400, 150};
    auto lease = server_.server().context()->pool().acquire();
    ASSERT_TRUE(lease.isOk());
    auto seeded = seedMinds(*server_.server().context(), *lease.value(), options);
    ASSERT_TRUE(seeded.isOk()) << seeded.status().message();
    mindId_ = seeded.value().minds.front().id;
  }

  // Appends the mind to `out` in one read transaction.
  Status append(std::string& out, MindContentOptions options = {}) {
    auto lease = server_.server().context()->pool().acquire();
    if (!lease.isOk()) return lease.status();
    db::Connection& db = *lease.value();
    auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
    if (!tx.isOk()) return tx.status();
    auto mind = MindStore(db).find(mindId_);
    if (!mind.isOk()) return mind.status();
    if (!mind.value()) return Status::notFound(mindId_);
    return appendMindContent(db, toKnowledgeBase(*mind.value(), {}), out, options);
  }

  void setDescription(const std::string& text) {
    auto db = server_.server().context()->pool().acquire();
    ASSERT_TRUE(db.isOk());
    auto st =
        db::prepare(*db.value(),
                    "UPDATE nodes SET description = ?1 WHERE id ="
                    " (SELECT id FROM nodes WHERE mind_id = ?2 ORDER BY updated_at DESC LIMIT 1)");
    ASSERT_TRUE(st.isOk());
    st.value()->bindText(1, text).bindText(2, mindId_);
    auto stepped = st.value()->step();
    ASSERT_TRUE(stepped.isOk()) << stepped.status().message();
  }

  TestServer server_;
  std::string mindId_;
};

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

TEST_F(MindContentTest, WritesTheSameTextIntoAnyStringAndKeepsLongValuesWhole) {
  // One value longer than the writer's block, written across it.
  std::string longText(200 * 1024, 'd');
  longText[100 * 1024] = '"';  // escaped, so the value grows as it is written
  setDescription(longText);

  std::string plain;
  ASSERT_TRUE(append(plain).isOk());
  std::string prefixed = "PREFIX";
  prefixed.reserve(1 << 20);
  ASSERT_TRUE(append(prefixed).isOk());
  EXPECT_EQ(prefixed, "PREFIX" + plain);

  auto doc = json::parse(plain);
  ASSERT_TRUE(doc.isOk());
  const auto& nodes = doc.value()["nodes"];
  ASSERT_EQ(nodes.Size(), 200u);
  EXPECT_EQ(json::getString(nodes[0], "description"), longText);
  EXPECT_EQ(doc.value()["areas"].Size(), 10u);
  EXPECT_EQ(doc.value()["relations"].Size(), 150u);
}

TEST_F(MindContentTest, LeavesTheSpareCapacityOfTheAnswerUntouched) {
  std::string out;
  ASSERT_TRUE(append(out).isOk());  // warm: statements prepared, caches read
  const size_t written = out.size();

  // Room for far more than the mind, never written: its pages must not be
  // touched (a zero-filled reserve faults every one of them in).
  std::string big;
  big.reserve(64u << 20);
  long before = minorFaults();
  ASSERT_TRUE(append(big).isOk());
  long faults = minorFaults() - before;
  EXPECT_EQ(big.size(), written);
  EXPECT_LT(faults, static_cast<long>(written / 4096) + 2000) << "64 MiB is 16,384 pages";
}

TEST_F(MindContentTest, StopsWhenAskedTo) {
  std::atomic<bool> stop{true};
  std::string out;
  Status s = append(out, {.stop = &stop});
  EXPECT_EQ(s.code(), Status::Code::kUnavailable);
  stop = false;
  out.clear();
  EXPECT_TRUE(append(out, {.stop = &stop}).isOk());
  EXPECT_TRUE(json::parse(out).isOk());
}

TEST_F(MindContentTest, WholeMindReadsAreLongWorkAndOthersAreNot) {
  struct Case {
    const char* method;
    const char* target;
    bool isLong;
  } cases[] = {
      {"GET", "/core/knowledge-base/m-1/compact", true},
      {"GET", "/core/knowledge-base/m-1/export", true},
      {"GET", "/core/user", false},
      {"GET", "/core/knowledge-base/m-1", false},
      {"GET", "/m-1/library", false},
  };
  for (const auto& c : cases) {
    Request head;
    head.method = c.method;
    head.target = c.target;
    EXPECT_EQ(server_.server().app().longWork(head), c.isLong) << c.target;
  }
}

}  // namespace
}  // namespace corvexa::server::testing
