// The vocabularies of minds: colours, icon names, node and resource types
// with the node-type filters, search kinds, and telling records apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "corvexa/model/records/record_kinds.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/icon_type.h"
#include "corvexa/model/vocab/node_type.h"
#include "corvexa/model/vocab/search_kinds.h"
#include "corvexa/model/vocab/vocabularies.h"

namespace corvexa {
namespace {

json::Document parse(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.isOk()) << text;
  return std::move(r.value());
}

TEST(Color, NamesInPickerOrderRoundTripAndEveryShadeIsAColour) {
  const auto& names = colors();
  EXPECT_EQ(names.front(), "pomegranate");
  EXPECT_EQ(names[9], "accent");
  EXPECT_EQ(names.back(), "darkindigo");
  // Collects the names so that its final size shows there are no duplicates.
  std::set<std::string_view> seen;
  for (size_t i = 0; i < kColorCount; ++i) {
    auto color = colorFromName(names[i]);
    ASSERT_TRUE(color) << names[i];
    // The enum value of a colour is its index in the list, so inserting or moving a name on one
    // side alone breaks this.
    EXPECT_EQ(static_cast<size_t>(*color), i);
    EXPECT_EQ(colorName(*color), names[i]);
    seen.insert(names[i]);
    for (auto shade : colorShades(*color)) {
      // Stops the test before shade[0] is read, which an empty text would not allow. A shade is
      // '#' and six hexadecimal digits, in capitals.
      ASSERT_EQ(shade.size(), 7u) << names[i];
      EXPECT_EQ(shade[0], '#');
      EXPECT_EQ(shade.find_first_not_of("0123456789ABCDEF", 1), std::string_view::npos) << shade;
    }
  }
  EXPECT_EQ(seen.size(), kColorCount);
  // Names are matched with their exact case.
  EXPECT_FALSE(colorFromName("Accent"));
  EXPECT_FALSE(colorFromName(""));
  EXPECT_EQ(colorName(kDefaultColor), "accent");
  EXPECT_EQ(colorShade(Color::kAccent, "normal"), "#4354DD");
  EXPECT_EQ(colorShade(Color::kGray, "darker"), "#353735");
  EXPECT_EQ(colorShade(Color::kPomegranate, "light-hover"), "#F5E0E5");
  // An unknown shade name gives an empty text rather than a fallback colour.
  EXPECT_EQ(colorShade(Color::kAccent, "medium"), "");
}

TEST(Color, RandomColorMapsTheWholeUnitRangeOntoSixteenNames) {
  // The unit range is cut into sixteen slices of 0.0625: 0.0624 * 16 is just under 1 and stays on
  // index 0, while 0.0625 * 16 is 1, "orange". 1.0 would give index 16, one past the end, and is
  // held at the last name. Negative numbers and NaN go to the first.
  struct Case {
    double random;
    const char* color;
  } cases[] = {
      {0.0, "pomegranate"},  {0.0624, "pomegranate"},       {0.0625, "orange"},
      {0.5, "violet"},       {0.9999, "darkindigo"},        {1.0, "darkindigo"},
      {-0.5, "pomegranate"}, {std::nan(""), "pomegranate"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colorName(getRandomColor([&] { return c.random; })), c.color) << c.random;
  }
}

TEST(Color, SeededRandomIsReproducibleAndReachesEveryColour) {
  // Two generators with the same seed must agree draw by draw, and each draw must lie in [0, 1).
  auto a = seededRandom(7);
  auto b = seededRandom(7);
  std::map<Color, int> counts;
  for (int i = 0; i < 16000; ++i) {
    double x = a();
    ASSERT_EQ(x, b());
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
  auto c = seededRandom(42);
  // A colour enters the map only when it is drawn, so the map's size shows whether all were
  // reached. 16000 draws over 16 colours make 1000 each, and the fixed seed keeps the counts from
  // varying between runs.
  for (int i = 0; i < 16000; ++i) ++counts[getRandomColor(c)];
  EXPECT_EQ(counts.size(), kColorCount);
  for (const auto& [color, n] : counts) {
    EXPECT_GT(n, 800) << colorName(color);  // 1000 expected each
    EXPECT_LT(n, 1200) << colorName(color);
  }
  EXPECT_NE(seededRandom(1)(), seededRandom(2)());
}

TEST(IconType, GlyphsInCatalogueOrderWithTheSystemNamesAfterTheirStems) {
  const auto& list = icons();
  // The exact count is pinned, so adding or removing an icon means changing this number too.
  ASSERT_EQ(list.size(), 1517u);
  EXPECT_EQ(list[0], "Acorn");
  EXPECT_EQ(list[1], "AddressBook");
  EXPECT_EQ(list.back(), "YoutubeLogo");
  // A set drops duplicates, so equal sizes mean that each name occurs once.
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), list.size());
  struct Case {
    // Each "own" name must stand directly after its stem in the list. The pairs are not all alike
    // in spelling: "LinkDefault" follows "LinkBreak", and "YoutubeDefault" follows "YinYang".
    const char* stem;
    const char* own;
  } cases[] = {{"FileDashed", "FileDefault"},
               {"Image", "ImageDefault"},
               {"LinkBreak", "LinkDefault"},
               {"Note", "NoteDefault"},
               {"YinYang", "YoutubeDefault"}};
  for (const auto& c : cases) {
    auto stem = std::find(list.begin(), list.end(), c.stem);
    ASSERT_NE(stem, list.end()) << c.stem;
    // Needed before the next line, since a stem in last place would make stem + 1 the end
    // iterator, which must not be dereferenced.
    ASSERT_NE(stem + 1, list.end());
    EXPECT_EQ(*(stem + 1), c.own);
    EXPECT_TRUE(isSystemIcon(c.own));
    EXPECT_FALSE(isSystemIcon(c.stem));
  }
  EXPECT_TRUE(isIconType("Prohibit"));
  // The "no icon" choice counts as an icon type, while kLightningDefault below does not.
  EXPECT_TRUE(isIconType(kNoIconChoice));
  EXPECT_TRUE(isIconType("NoteDefault"));
  EXPECT_FALSE(isIconType(kLightningDefault));
  EXPECT_FALSE(isIconType("acorn"));
  EXPECT_FALSE(isIconType(""));
}

TEST(NodeTypeFilter, ValuesTableInListOrder) {
  const auto& filters = nodeTypesFilter();
  std::vector<std::string_view> names;
  for (const auto& f : filters) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"notes", "images", "videos", "audio", "links",
                                                  "files"}));
  for (const auto& f : filters) {
    EXPECT_EQ(nodeTypeFilterFromName(f.name), f.filter);
    // Compares addresses: the lookup must return the entry of the shared table itself, not a copy
    // of it.
    EXPECT_EQ(&nodeTypeFilterEntry(f.filter), &f);
  }
  // Every resource type belongs to exactly one filter.
  for (ResourceTypes type : allResourceTypes()) {
    // Counts across all filters; 0 would mean a type no filter lists, 2 a type listed twice.
    int owners = 0;
    for (const auto& f : filters)
      owners += std::count(f.resourceTypes.begin(), f.resourceTypes.end(), type);
    EXPECT_EQ(owners, 1) << resourceTypeName(type);
    EXPECT_EQ(resourceTypeFromName(resourceTypeName(type)), type);
  }
}

TEST(NodeTypeFilter, TheResourceTypeDecidesAndANodeTypeOnlyWithoutOne) {
  // When the resource has a type, that alone decides: a Note with a Link resource matches "links"
  // and not "notes", and the unknown "Hologram" matches nothing instead of falling back to the
  // node type. Without a resource type, "Resource" matches the five filters other than "notes".
  struct Case {
    const char* node;
    std::set<std::string_view> matches;
  } cases[] = {
      {R"({"type":"Note"})", {"notes"}},
      {R"({"type":"Resource","resource":{"type":"Image"}})", {"images"}},
      {R"({"type":"Resource","resource":{"type":"YoutubeLink"}})", {"videos"}},
      {R"({"type":"Resource","resource":{"type":"EmbedReactSocial"}})", {"links"}},
      {R"({"type":"Resource","resource":{"type":"PDF"}})", {"files"}},
      // A resource without a type falls back to the node type Resource.
      {R"({"type":"Resource","resource":{"url":"u"}})",
       {"images", "videos", "audio", "links", "files"}},
      {R"({"type":"Resource"})", {"images", "videos", "audio", "links", "files"}},
      {R"({"type":"Note","resource":{"type":"Link"}})", {"links"}},
      {R"({"type":"Resource","resource":{"type":"Hologram"}})", {}},
      {R"({"type":"Task"})", {}},
      {R"({})", {}},
  };
  for (const auto& c : cases) {
    auto node = parse(c.node);
    std::set<std::string_view> got;
    // Each filter is asked on its own, so an unwanted extra match shows up as clearly as a missing
    // one.
    for (const auto& f : nodeTypesFilter()) {
      if (matchesNodeTypeFilter(node, f.filter)) got.insert(f.name);
    }
    EXPECT_EQ(got, c.matches) << c.node;
  }
}

TEST(SearchKinds, LegacyValuesReadAsTheirKindsAndNodeKinds) {
  // Lower-case "node" and "resource" are read as the Note and Resource kinds, but lower-case
  // "note" is not a known value. Exact spelling matters here too.
  struct Case {
    const char* value;
    std::optional<SearchResultType> type;
    bool namesNode;
  } cases[] = {
      {"Note", SearchResultType::kNote, true},
      {"Goal", SearchResultType::kGoal, true},
      {"Todo", SearchResultType::kTodo, true},
      {"Resource", SearchResultType::kResource, true},
      {"Area", SearchResultType::kArea, false},
      {"Label", SearchResultType::kLabel, false},
      {"Entity", SearchResultType::kEntity, false},
      {"node", SearchResultType::kNote, true},
      {"resource", SearchResultType::kResource, true},
      {"note", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto type = searchResultTypeFromName(c.value);
    EXPECT_EQ(type, c.type) << c.value;
    // An unknown value has no kind to ask about, so its namesNode entry is not used.
    if (type) {
      EXPECT_EQ(isSearchResultTypeNode(*type), c.namesNode) << c.value;
    }
  }
  for (auto t :
       {SearchEntityType::kNode, SearchEntityType::kResourceContent, SearchEntityType::kArea}) {
    EXPECT_EQ(searchEntityTypeFromName(searchEntityTypeName(t)), t);
  }
  EXPECT_EQ(searchEntityTypeName(SearchEntityType::kResourceContent), "RESOURCE_CONTENT");
}

TEST(RecordKinds, NodesHaveATypeAndResourcesAResource) {
  // The presence of the member counts, not its value: a null "type" still makes a node, and a null
  // "resource" a resource. One record can be both. Values that are not objects are neither, even
  // the string "type".
  struct Case {
    const char* record;
    bool node;
    bool resource;
  } cases[] = {
      {R"({"type":"Note"})", true, false},
      {R"({"type":null,"resource":{}})", true, true},
      {R"({"resource":null})", false, true},
      {R"({"name":"area"})", false, false},
      {R"(null)", false, false},
      {R"("type")", false, false},
  };
  for (const auto& c : cases) {
    auto v = parse(c.record);
    EXPECT_EQ(instanceOfNode(v), c.node) << c.record;
    EXPECT_EQ(instanceOfResource(v), c.resource) << c.record;
  }
  EXPECT_FALSE(instanceOfNode(nullptr));
  EXPECT_FALSE(instanceOfResource(nullptr));
}

TEST(Vocabularies, OneTextForTheWebClient) {
  // The text must parse as a whole before its parts are compared with the tables tested above.
  auto doc = parse(vocabulariesJson());
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc["colors"].Size(), kColorCount);
  // Compared as text, so the order of the ten shades, from light to darker, is fixed as well as
  // their values.
  EXPECT_EQ(
      json::stringify(doc["shades"]["accent"]),
      R"({"light":"#ECEEFC","light-hover":"#E3E5FA","light-active":"#C5CAF4","normal":"#4354DD","normal-hover":"#3C4CC7","normal-active":"#3643B1","dark":"#323FA6","dark-hover":"#283285","dark-active":"#1E2663","darker":"#171D4D"})");
  EXPECT_EQ(doc["icons"].Size(), icons().size());
  // Index 2 is "videos", as in the filter list, so the order must carry over into the JSON.
  EXPECT_EQ(
      json::stringify(doc["nodeTypesFilter"][2]),
      R"({"name":"videos","nodeTypes":["Resource"],"resourceTypes":["Video","YoutubeLink"]})");
}

}  // namespace
}  // namespace corvexa
