// The changes that span the nodes and areas slices: after each, a
// membership is on both sides or on neither.
#include "corvexa/engine/store/content_changes.h"

#include <gtest/gtest.h>

#include <functional>

#include "../support/client_fixture.h"

namespace corvexa::engine {
namespace {

using testing::Client;

json::Document parsed(std::string_view text) {
  auto doc = json::parse(text);
  EXPECT_TRUE(doc.isOk()) << text;
  return std::move(doc.value());
}

// "node:areas…" for every node, then "area:nodes…" for every area, from the
// two sides' own lists (a membership's state marked "?" for a suggestion).
std::string sides(Client& c) {
  std::string out;
  auto listOf = [](const json::Value& record, const char* list, const char* other) {
    std::string text;
    if (const json::Value* ms = json::member(record, list); ms && ms->IsArray()) {
      for (const auto& m : ms->GetArray()) {
        text += json::getString(m, other);
        if (json::getBool(m, "suggestion") && !json::getBool(m, "applied")) text += "?";
      }
    }
    return text;
  };
  json::Document nodes = parsed(c.state("nodes"));
  for (const auto& n : nodes["nodes"].GetArray())
    out += json::getString(n, "id") + ":" + listOf(n, "areaMappings", "areaId") + " ";
  out += "|";
  json::Document areas = parsed(c.state("areas"));
  for (const auto& a : areas["areas"].GetArray())
    out += " " + json::getString(a, "id") + ":" + listOf(a, "nodeMappings", "nodeId");
  return out;
}

std::string membership(const char* area, const char* node, bool suggestion = false) {
  return std::string(R"({"areaId":")") + area + R"(","nodeId":")" + node + R"(","applied":)" +
         (suggestion ? "false" : "true") + R"(,"suggestion":)" + (suggestion ? "true" : "false") +
         "}";
}

TEST(ContentChanges, KeepEveryMembershipOnBothSides) {
  Client c;
  c.engine.dispatch("nodes/setNodes", R"({"nodes":[{"id":"a"},{"id":"b"}]})");
  c.engine.dispatch("areas/setAreas", R"([{"id":"x"},{"id":"y"}])");
  Store& store = c.engine.store();
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* sides;
  } steps[] = {
      {"applying x to a and b",
       [&] {
         json::Document ma = parsed(membership("x", "a")), mb = parsed(membership("x", "b", true));
         content::addMemberships(store, {&ma, &mb}, {"a", "b"}, parsed(R"({"id":"x"})"));
       },
       "a:x b:x? | x:ab? y:"},
      {"accepting the suggestion",
       [&] { content::updateMembership(store, parsed(membership("x", "b")), "b"); },
       "a:x b:x | x:ab y:"},
      {"a new node that comes with a membership in y",
       [&] {
         content::addNode(store,
                          parsed(R"({"id":"c","areaMappings":[)" + membership("y", "c") + "]}"));
       },
       "c:y a:x b:x | x:ab y:c"},
      {"a read node brings a membership in y",
       [&] {
         content::updateReadNode(
             store, parsed(R"({"id":"a","areaMappings":[)" + membership("x", "a") + "," +
                           membership("y", "a") + "]}"));
       },
       "c:y a:xy b:x | x:ba y:ca"},
      {"taking a out of x",
       [&] { content::removeMemberships(store, parsed(R"([{"areaId":"x","nodeId":"a"}])")); },
       "c:y a:y b:x | x:b y:ca"},
      {"deleting node c", [&] { content::removeNodes(store, {"c"}); }, "a:y b:x | x:b y:a"},
      {"deleting area y", [&] { content::removeArea(store, "y"); }, "a: b:x | x:b"},
      {"no memberships, no ids: nothing changes",
       [&] {
         content::addMemberships(store, {}, {}, json::Value());
         content::removeMemberships(store, parsed("[]"));
         content::removeNodes(store, {});
       },
       "a: b:x | x:b"},
  };
  for (const auto& s : steps) {
    s.change();
    EXPECT_EQ(sides(c), s.sides) << s.what;
  }
}

}  // namespace
}  // namespace corvexa::engine
