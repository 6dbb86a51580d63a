// The area graph: the edge cases of its rules on small fixtures, and the
// per-item pair counting against a literal pair-by-pair computation on random
// minds.
#include "corvexa/model/graphs/area_graph_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

namespace corvexa {
namespace {

// A bad fixture is reported with its text, but EXPECT does not stop the test, which goes on with
// an empty document.
json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return r.isOk() ? std::move(r.value()) : json::Document();
}

// Tests compare the whole output as text, so the order of nodes, edges and fields is checked along
// with the values.
std::string graphText(const json::Value& areas, const json::Value& nodes,
                      const AreaIconWriter& icon = writeIconAsGiven) {
  json::Writer w;
  writeAreaGraph(w, generateAreaGraph(areas, nodes), icon);
  return w.str();
}

// m(area, node, flags): a membership; flags among a(pplied), s(uggestion),
// r(ejected).
std::string m(const std::string& area, const std::string& node, const std::string& flags) {
  // Gives the JSON literals as text, so m("A", "n1", "s") has "suggestion":true and the other two
  // flags false.
  auto has = [&](char c) { return flags.find(c) != std::string::npos ? "true" : "false"; };
  return R"({"areaId":")" + area + R"(","nodeId":")" + node + R"(","applied":)" + has('a') +
         R"(,"suggestion":)" + has('s') + R"(,"rejected":)" + has('r') + "}";
}

TEST(AreaGraphBuilder, EdgeCasesOfTheRules) {
  // A and B share n1, n2 in force and n3, n4, n5 as suggestions; C and D share
  // only suggestions (one applied + one open, and two open); S is suggested and
  // rejected, so it is no vertex, yet it shares n1 with A; R is rejected but
  // was never suggested, so it stays. n6 has only a pending suggestion (in C)
  // and n7 none: both are uncategorized. n8 has only a declined suggestion.
  json::Document areas = parse(
      std::string("[") +
      R"({"id":"A","name":"Alpha","color":"blue","icon":"Acorn","applied":true,"nodeMappings":[)" +
      m("A", "n1", "a") + "," + m("A", "n2", "a") + "," + m("A", "n3", "s") + "," +
      m("A", "n4", "a") + "," + m("A", "n5", "s") + "]}," +
      R"({"id":"B","name":"Beta","applied":true,"nodeMappings":[)" + m("B", "n1", "a") + "," +
      m("B", "n2", "a") + "," + m("B", "n3", "s") + "," + m("B", "n4", "s") + "," +
      m("B", "n5", "a") + "]}," +
      R"({"id":"C","name":"Gamma","applied":true,"icon":null,"nodeMappings":[)" +
      m("C", "n9", "a") + "," + m("C", "n10", "s") + "," + m("C", "n6", "s") + "]}," +
      R"({"id":"D","name":"Delta","applied":true,"nodeMappings":[)" + m("D", "n9", "s") + "," +
      m("D", "n10", "s") + "]}," +
      R"({"id":"S","name":"Sugg","suggestion":true,"rejected":true,"nodeMappings":[)" +
      m("S", "n1", "a") + "]}," + R"({"id":"R","name":"Rej","rejected":true}])");
  // These lists decide which items are uncategorized, while the edges between areas come from the
  // areas' own lists: n9 and n10 are missing here and still give C and D their weight of 2.
  json::Document nodes =
      parse(std::string("[") + R"({"id":"n1","areaMappings":[)" + m("A", "n1", "a") + "]}," +
            R"({"id":"n6","areaMappings":[)" + m("C", "n6", "s") + "," + m("D", "n6", "s") + "]}," +
            R"({"id":"n7"},)" + R"({"id":"n8","areaMappings":[)" + m("A", "n8", "sr") + "]}," +
            R"({"id":"n11","areaMappings":[]}])");

  // A counts n1, n2 and n4, its applied memberships. A firm edge weighs only items applied on both
  // sides, so n3 to n5 add nothing to the 2 between A and B. R has no nodeMappings and therefore
  // no nodeCount, whereas D has a list and gets 0. The three uncategorized items are n6, n7 and
  // n11, whose list is empty.
  EXPECT_EQ(
      graphText(areas, nodes),
      R"({"nodes":[)"
      R"({"id":"A","name":"Alpha","nodeCount":3,"color":"blue","suggestion":false,"applied":true,"rejected":false,"icon":"Acorn"},)"
      R"({"id":"B","name":"Beta","nodeCount":3,"suggestion":false,"applied":true,"rejected":false},)"
      R"({"id":"C","name":"Gamma","nodeCount":1,"suggestion":false,"applied":true,"rejected":false,"icon":null},)"
      R"({"id":"D","name":"Delta","nodeCount":0,"suggestion":false,"applied":true,"rejected":false},)"
      R"({"id":"R","name":"Rej","suggestion":false,"applied":false,"rejected":true},)"
      R"({"id":"uncategorized","name":"Uncategorized","nodeCount":3,"color":"gray","suggestion":false,"applied":false,"rejected":false}],)"
      R"("edges":[)"
      R"({"source":"A","target":"B","weight":2},)"
      R"({"source":"A","target":"S","weight":1},)"
      R"({"source":"B","target":"S","weight":1},)"
      R"({"source":"C","target":"D","weight":2,"suggestion":true},)"
      R"({"source":"uncategorized","target":"C","weight":1,"suggestion":true},)"
      R"({"source":"uncategorized","target":"D","weight":1,"suggestion":true}]})");
}

TEST(AreaGraphBuilder, NoUncategorizedItemsMeansNoPseudoAreaNorItsEdges) {
  json::Document areas =
      parse(R"([{"id":"A","name":"A","applied":true,"nodeMappings":[)" + m("A", "n1", "a") + "]}]");
  // The applied membership in A is enough to make n1 categorized, so its open suggestion in B
  // draws no edge from the pseudo-area.
  json::Document nodes = parse(R"([{"id":"n1","areaMappings":[)" + m("A", "n1", "a") + "," +
                               m("B", "n1", "s") + "]}]");
  EXPECT_EQ(
      graphText(areas, nodes),
      R"({"nodes":[{"id":"A","name":"A","nodeCount":1,"suggestion":false,"applied":true,"rejected":false}],"edges":[]})");
}

TEST(AreaGraphBuilder, EdgesBetweenTheSameEndsMerge) {
  // Two list entries with one id: their edges to B join; a suggestion edge
  // merged with a firm one is firm. A duplicate membership counts once, by
  // its last state (n1 is a suggestion in the first A).
  json::Document areas = parse(
      std::string("[") + R"({"id":"A","nodeMappings":[)" + m("A", "n1", "a") + "," +
      m("A", "n1", "s") + "]}," + R"({"id":"B","nodeMappings":[)" + m("B", "n1", "a") + "," +
      m("B", "n2", "a") + "]}," + R"({"id":"A","nodeMappings":[)" + m("A", "n2", "a") + "]}]");
  json::Document nodes = parse("[]");
  GeneratedAreaGraph g = generateAreaGraph(areas, nodes);
  // ASSERT rather than EXPECT, since the lines below index the first edge.
  ASSERT_EQ(g.edges.size(), 1u);
  EXPECT_EQ(g.edges[0].source, "A");
  EXPECT_EQ(g.edges[0].target, "B");
  // One from n1, a suggestion in the first A, and one from n2, applied in the second A and in B.
  EXPECT_EQ(g.edges[0].weight, 2);
  EXPECT_FALSE(g.edges[0].suggestion);
  EXPECT_EQ(g.nodes[0].nodeCount, 1);  // the count reads the list as it is
}

TEST(AreaGraphBuilder, BadInputReadsAsAbsent) {
  json::Document notLists = parse(R"({"id":"A"})");
  // An object in place of either list gives an empty graph, not an error.
  EXPECT_EQ(graphText(notLists, notLists), R"({"nodes":[],"edges":[]})");
  // The 3 is skipped. A's nodeMappings is no list, so nodeCount is left out, and "yes" is no
  // boolean, so applied is false. B does have a list, but nothing in it counts, hence 0.
  json::Document areas = parse(
      R"([3,{"id":"A","nodeMappings":"x","applied":"yes"},{"id":"B","nodeMappings":[5,{"nodeId":7}]}])");
  // The entry 1 is no open suggestion, so n does not count as uncategorized and no pseudo-area
  // appears.
  json::Document nodes = parse(R"([null,{"id":"n","areaMappings":[1]}])");
  EXPECT_EQ(
      graphText(areas, nodes),
      R"({"nodes":[{"id":"A","name":"","suggestion":false,"applied":false,"rejected":false},)"
      R"({"id":"B","name":"","nodeCount":0,"suggestion":false,"applied":false,"rejected":false}],"edges":[]})");
}

TEST(AreaGraphBuilder, IconsAsNamesOrAsDrawings) {
  json::Document areas = parse(
      R"([{"id":"A","icon":"Acorn"},{"id":"B","icon":"Missing"},{"id":"C","icon":{"paths":[]}},{"id":"D"}])");
  // Two drawings share a name to show that the first one wins. The path also has an id and the
  // drawing has tags, neither of which may reach the output.
  json::Document libs = parse(
      R"([{"name":"Acorn","paths":[{"fill":"none","path":"M0 0","id":"p"}],"viewBox":"0 0 20 20","tags":[]},)"
      R"({"name":"Acorn","paths":[],"viewBox":"second"}])");
  json::Document nodes = parse("[]");
  SvgIconResolver icons(libs);
  std::string drawn = graphText(
      areas, nodes, [&](json::Writer& w, const json::Value& a) { icons.writeIcon(w, a); });
  // In the drawn form the member "path" is written as "d".
  EXPECT_NE(drawn.find(R"("icon":{"paths":[{"fill":"none","d":"M0 0"}],"viewBox":"0 0 20 20"})"),
            std::string::npos)
      << drawn;
  // A name without a drawing is left out altogether; no area here has a name that could contain
  // the word.
  EXPECT_EQ(drawn.find("Missing"), std::string::npos);
  // An icon that is already an object passes through unchanged.
  EXPECT_NE(drawn.find(R"("icon":{"paths":[]})"), std::string::npos);
  std::string named = graphText(areas, nodes);
  EXPECT_NE(named.find(R"("icon":"Missing")"), std::string::npos);

  // The record form keeps the icon as given, and an area without one has an empty optional. There
  // are no items, so the four areas are the only nodes.
  IAreaGraph record = areaGraphRecord(generateAreaGraph(areas, nodes));
  ASSERT_EQ(record.nodes.size(), 4u);
  ASSERT_TRUE(record.nodes[0].icon.has_value());
  EXPECT_EQ(json::stringify(*record.nodes[0].icon), R"("Acorn")");
  EXPECT_FALSE(record.nodes[3].icon.has_value());
}

// The rules as written: every pair of areas compared through maps.
std::string literalGraphText(const json::Value& areas, const json::Value& nodes) {
  struct Edge {
    std::string s, t;
    double w;
    bool sugg;
  };
  std::vector<Edge> edges;
  std::map<std::pair<std::string, std::string>, size_t> index;
  // The key ignores direction, so edges from either end merge, while the stored edge keeps the
  // direction in which it was first added.
  auto add = [&](const std::string& s, const std::string& t, double w, bool sugg) {
    auto key = s < t ? std::make_pair(s, t) : std::make_pair(t, s);
    auto it = index.find(key);
    if (it == index.end()) {
      // The size before push_back is the position the new edge gets.
      index[key] = edges.size();
      edges.push_back({s, t, w, sugg});
    } else {
      edges[it->second].w += w;
      // One firm part is enough to make the merged edge firm.
      edges[it->second].sugg = edges[it->second].sugg && sugg;
    }
  };
  auto byNode = [](const json::Value& area) {
    std::map<std::string, const json::Value*> out;
    // Assignment overwrites, so the last of several memberships for one item counts. The lookup of
    // nodeMappings is unchecked, so each area in the fixture must have that list.
    for (const auto& mm : area["nodeMappings"].GetArray()) out[json::getString(mm, "nodeId")] = &mm;
    return out;
  };
  const auto& list = areas.GetArray();
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    auto a = byNode(list[i]);
    // Starting at i + 1 visits each pair once. Two areas with the same id are still a pair and can
    // give an edge from an id to itself.
    for (rapidjson::SizeType j = i + 1; j < list.Size(); ++j) {
      auto b = byNode(list[j]);
      int applied = 0, suggested = 0;
      for (const auto& [node, ma] : a) {
        auto it = b.find(node);
        if (it == b.end()) continue;
        const json::Value& x = *ma;
        const json::Value& y = *it->second;
        bool xa = json::getBool(x, "applied"), ya = json::getBool(y, "applied");
        // A membership that is both suggested and applied counts as applied.
        bool xs = json::getBool(x, "suggestion") && !xa, ys = json::getBool(y, "suggestion") && !ya;
        bool rej = json::getBool(x, "rejected") || json::getBool(y, "rejected");
        if (xa && ya) ++applied;
        // At least one side must be an open suggestion and the other open or applied. A rejection
        // on either side rules the item out here, but does not affect the applied count.
        if (!rej && ((xs && ys) || (xs && ya) || (xa && ys))) ++suggested;
      }
      std::string ia = json::getString(list[i], "id"), ib = json::getString(list[j], "id");
      // Items in force hide the suggested ones: with 2 applied and 3 suggested the edge is firm
      // and weighs 2, not 5.
      if (applied)
        add(ia, ib, applied, false);
      else if (suggested)
        add(ia, ib, suggested, true);
    }
  }
  // A vector instead of a map keeps the order in which the areas first appear, which the
  // comparison of edge lists depends on.
  std::vector<std::pair<std::string, int>> counts;
  int uncategorized = 0;
  for (const auto& n : nodes.GetArray()) {
    const auto& ms = n["areaMappings"].GetArray();
    // Stays true for an empty list, so an item without memberships is uncategorized.
    bool none = true;
    for (const auto& mm : ms) {
      if (!(json::getBool(mm, "suggestion") && !json::getBool(mm, "applied") &&
            !json::getBool(mm, "rejected")))
        none = false;
    }
    if (!none) continue;
    ++uncategorized;
    for (const auto& mm : ms) {
      if (json::getBool(mm, "rejected")) continue;
      std::string id = json::getString(mm, "areaId");
      auto it =
          std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == id; });
      if (it == counts.end())
        counts.push_back({id, 1});
      else
        ++it->second;
    }
  }
  if (uncategorized) {
    // The edges from the pseudo-area come after those between areas and are always suggestions.
    for (const auto& [id, c] : counts) add("uncategorized", id, c, true);
  }
  // The uncategorized count comes first, then the edges in order. The weight is a double, so an
  // edge looks like "a0>a1:2.000000s;", where the s marks a suggestion.
  std::string out = std::to_string(uncategorized) + "|";
  for (const auto& e : edges)
    out += e.s + ">" + e.t + ":" + std::to_string(e.w) + (e.sugg ? "s" : "") + ";";
  return out;
}

std::string fastGraphText(const json::Value& areas, const json::Value& nodes) {
  GeneratedAreaGraph g = generateAreaGraph(areas, nodes);
  // The cast prints the count without decimals, as the int in literalGraphText does. The rest must
  // keep the same layout too, since the two texts are compared for equality.
  std::string out = std::to_string(static_cast<int>(g.uncategorizedCount)) + "|";
  for (const auto& e : g.edges) {
    out += std::string(e.source) + ">" + std::string(e.target) + ":" + std::to_string(e.weight) +
           (e.suggestion ? "s" : "") + ";";
  }
  return out;
}

TEST(AreaGraphBuilder, AgreesWithThePairByPairComputationOnRandomMinds) {
  // The seed is fixed and the standard defines the output of mt19937, so each run builds the same
  // minds and a failure can be repeated.
  std::mt19937 rng(7);
  // Applied, open suggestion, declined suggestion, suggested and applied, rejected without a
  // suggestion, and no flag at all.
  const char* kFlags[] = {"a", "s", "sr", "as", "r", ""};
  for (int round = 0; round < 40; ++round) {
    const int areaCount = 1 + static_cast<int>(rng() % 12);
    const int nodeCount = 1 + static_cast<int>(rng() % 40);
    std::vector<std::string> areaMs(areaCount), nodeMs(nodeCount);
    for (int n = 0; n < nodeCount; ++n) {
      // Up to three draws. The set drops repeats, and an item with no draw gets an empty list and
      // is uncategorized.
      const int k = static_cast<int>(rng() % 4);
      std::set<int> chosen;
      for (int c = 0; c < k; ++c) chosen.insert(static_cast<int>(rng() % areaCount));
      for (int a : chosen) {
        // Each side of a membership may hold a different state (the store
        // has not caught up with one of them).
        std::string id = "a" + std::to_string(a % std::max(1, areaCount - 1));  // some ids repeat
        std::string onArea = m(id, "n" + std::to_string(n), kFlags[rng() % 6]);
        // In two of three cases both sides agree; otherwise the item's side draws its flags anew
        // and may differ.
        std::string onNode = rng() % 3 ? onArea : m(id, "n" + std::to_string(n), kFlags[rng() % 6]);
        areaMs[a] += (areaMs[a].empty() ? "" : ",") + onArea;
        nodeMs[n] += (nodeMs[n].empty() ? "" : ",") + onNode;
      }
    }
    std::string areasText = "[", nodesText = "[";
    for (int a = 0; a < areaCount; ++a) {
      // With two or more areas the last one takes the id a0 of the first, so merging of edges is
      // exercised. The list is written even when empty, as literalGraphText reads it without a
      // check.
      areasText += (a ? "," : "") + std::string(R"({"id":"a)") +
                   std::to_string(a % std::max(1, areaCount - 1)) + R"(","nodeMappings":[)" +
                   areaMs[a] + "]}";
    }
    for (int n = 0; n < nodeCount; ++n) {
      nodesText += (n ? "," : "") + std::string(R"({"id":"n)") + std::to_string(n) +
                   R"(","areaMappings":[)" + nodeMs[n] + "]}";
    }
    json::Document areas = parse(areasText + "]"), nodes = parse(nodesText + "]");
    // Stops at the first mind that differs and prints both inputs, which are enough to rebuild the
    // case.
    ASSERT_EQ(fastGraphText(areas, nodes), literalGraphText(areas, nodes)) << areasText << "\n"
                                                                           << nodesText;
  }
}

}  // namespace
}  // namespace corvexa
