/*
 * Exercises maps that are reached through integer handles and JSON text: open() returns a handle,
 * call() runs a named method on that map and answers in JSON, and close() ends it. Handle 0 means
 * that no map was made, while a closed handle or an unknown method answers "null". A mosaic is
 * also driven by tick() and read through positions(), which hands out plain numbers instead of
 * JSON.
 */
#include "corvexa/engine/graph/map_registry.h"

#include <gtest/gtest.h>

namespace corvexa::graph {
namespace {

json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return std::move(r.value());
}

TEST(MapRegistry, OrbitMapsAnswerWithTheirLayout) {
  MapRegistry maps([] { return int64_t{1000}; }, {});
  const int a =
      maps.open("orbit", R"({"config":{"RNode0":80,"hasAddBtn":false},"width":800,"height":600})");
  const int b = maps.open("orbit", R"({"width":400,"height":300})");
  ASSERT_NE(a, 0);
  ASSERT_NE(a, b);

  auto created = parse(maps.call(
      a, "create",
      R"({"nodes":[{"id":"x","name":"X","type":0,"updatedAt":5000},{"id":"y","name":"Y","type":1,"color":"teal"}],
          "relations":[{"id":"r","source":"x","target":"y"}],"centralVertexId":"y"})"));
  const json::Value& vertices = created["layout"]["vertices"];
  ASSERT_EQ(vertices.Size(), 2u);
  // The centre comes first in the layout, although y is the second input. Its x of 400 is half the
  // width given to open().
  EXPECT_STREQ(vertices[0]["id"].GetString(), "y");
  EXPECT_EQ(vertices[0]["position"]["x"].GetDouble(), 400);
  EXPECT_EQ(vertices[0]["vizNodeType"].GetInt(), 1);
  // 16 more than twice the RNode0 of 80.
  EXPECT_NEAR(vertices[0]["width"].GetDouble(), 176, 1e-9);
  EXPECT_STREQ(vertices[1]["bfsParent"].GetString(), "y");
  EXPECT_EQ(maps.call(a, "getCurrentActiveVertex", ""), "\"y\"");

  // Each map has its own central vertex.
  auto other = parse(maps.call(b, "create", R"({"nodes":[{"id":"x","name":"X"}],"relations":[]})"));
  EXPECT_STREQ(other["layout"]["centralId"].GetString(), "x");
  EXPECT_EQ(maps.call(a, "getCurrentActiveVertex", ""), "\"y\"");

  auto moved = parse(maps.call(a, "updateCentralVertexOutside", R"({"id":"x"})"));
  EXPECT_STREQ(moved["layout"]["centralId"].GetString(), "x");
  EXPECT_EQ(parse(maps.call(a, "updateCentralVertexOutside", R"({"id":"q"})"))["layout"].IsNull(),
            true);

  maps.close(a);
  EXPECT_EQ(maps.call(a, "getCurrentActiveVertex", ""), "null");
  EXPECT_EQ(maps.open("pie", "{}"), 0);
  EXPECT_EQ(maps.call(b, "nonsense", "{}"), "null");
  // The node list is empty, yet the centre x from the earlier create stays in the answer.
  EXPECT_EQ(maps.call(b, "create", "{not json"), R"({"layout":{"centralId":"x","vertices":[]}})")
      << "bad arguments are no inputs";
}

TEST(MapRegistry, MosaicTicksAndExposesPositions) {
  MapRegistry maps([] { return int64_t{0}; }, {});
  const int m = maps.open("mosaic", R"({"width":1200,"height":700})");
  auto created = parse(maps.call(
      m, "create",
      R"({"tiles":[{"id":"a","name":"Alpha","nodeCount":1},{"id":"b","name":"Beta","nodeCount":3}]})"));
  ASSERT_EQ(created["tiles"].Size(), 2u);
  EXPECT_STREQ(created["tiles"][0]["tile"]["id"].GetString(), "b");
  EXPECT_TRUE(created["running"].GetBool());
  size_t count = 0;
  const double* before = maps.positions(m, &count);
  // Two numbers per tile, x then y, in list order: index 0 is the x of b and index 2 the x of a.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(before[0], 600);
  EXPECT_TRUE(maps.tick(m));
  const double* after = maps.positions(m, &count);
  EXPECT_NE(after[2], 800);  // the right-hand tile moved
  EXPECT_EQ(maps.call(m, "stop", ""), R"({"running":false})");
  EXPECT_FALSE(maps.tick(m));
  EXPECT_EQ(maps.positions(999, &count), nullptr);
  // count still held 4, so this shows that an unknown handle resets it.
  EXPECT_EQ(count, 0u);
}

TEST(MapRegistry, FitsLabelsInABatch) {
  auto fits = parse(fitLabelsJson(
      R"({"variant":"mosaic","labels":[{"w":200,"h":100,"hasIcon":false,"widths16":[300]},{"w":160,"h":160,"widths16":[]}]})"));
  ASSERT_EQ(fits.Size(), 2u);
  EXPECT_DOUBLE_EQ(fits[0]["fontSize"].GetDouble(), 8);
  // A label without lines gets size 0, unlike a line measured 0 wide, which gets the cap.
  EXPECT_DOUBLE_EQ(fits[1]["fontSize"].GetDouble(), 0);
  EXPECT_EQ(fitLabelsJson("[1"), "null");
}

}  // namespace
}  // namespace corvexa::graph
