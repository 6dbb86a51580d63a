// The local suggester on the real server: accepting a suggested area with
// createSuggestions=true suggests the items whose text is like the area's,
// most alike first, and never an item that is in it, was declined, or
// whose suggestion was removed.
#include <gtest/gtest.h>

#include <algorithm>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

std::string body(const std::string& text) {
  return R"([{"type":"paragraph","children":[{"text":)" + json::quote(text) + "}]}]";
}

class AreaSuggestionTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    mind_ = ownMind("gardener@example.com");
    area_ = insertArea(mind_, "Vegetable garden", kPending);
    exec("UPDATE areas SET description = 'Seeds, sowing and harvests' WHERE id = ?1", {area_});
    member_ = item("Tomato seeds", "Sowing tomato seeds in the vegetable garden in March.");
    insertMembership(mind_, area_, member_, kInForce);
    beans_ = item("Planting beans", "Sowing bean seeds in the garden after the harvest of peas.");
    harvest_ = item("Harvest log", "The vegetable harvest of the garden: tomatoes and beans.");
    item("Train to Lisbon", "The night train leaves at nine.");
    item("Empty note", "");
  }

  std::string item(const std::string& name, const std::string& text) {
    return json::getString(
        make(mind_, "node",
             R"({"name":)" + json::quote(name) + R"(,"contents":)" + body(text) + "}"),
        "id");
  }

  // The ids of suggestedNodes after accepting the area.
  std::vector<std::string> accept(bool create = true) {
    auto r = as(mind_, "PATCH",
                "areas/" + area_ + "/apply" + (create ? "?createSuggestions=true" : ""), "{}");
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> ids;
    for (const auto& n : (*json::member(dataOf(r), "suggestedNodes")).GetArray()) {
      ids.push_back(json::getString(n, "id"));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  int64_t pending() {
    return count(
        "SELECT COUNT(*) FROM area_memberships WHERE area_id = ?1 AND suggestion = 1"
        " AND applied = 0 AND rejected = 0",
        area_);
  }

  TestMind mind_;
  std::string area_, member_, beans_, harvest_;
};

TEST_F(AreaSuggestionTest, SuggestsTheItemsLikeTheAreaOnceAndOnlyWhenAsked) {
  EXPECT_EQ(accept(false), std::vector<std::string>{}) << "nothing made without the query";
  EXPECT_EQ(pending(), 0);

  std::vector<std::string> expected = {beans_, harvest_};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(accept(), expected);
  EXPECT_EQ(pending(), 2);
  // Asking again suggests nothing new: the pending ones are answered as
  // they are, the item in the area and the unlike ones never.
  EXPECT_EQ(accept(), expected);
  EXPECT_EQ(pending(), 2);
}

TEST_F(AreaSuggestionTest, ADeclinedOrRemovedSuggestionIsNeverMadeAgain) {
  accept();
  // Declined through the membership's flags, and removed outright.
  ASSERT_EQ(as(mind_, "POST", "areas/" + area_ + "/nodes/" + beans_, R"({"rejected":true})").status,
            200);
  ASSERT_EQ(as(mind_, "DELETE", "areas/" + area_ + "/nodes/" + harvest_).status, 200);
  EXPECT_EQ(accept(), std::vector<std::string>{});
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM area_suggestion_declines WHERE node_id = ?1", harvest_), 1);
}

}  // namespace
}  // namespace corvexa::server::testing
