/*
 * Checks how translate settles on a text and fills it in. An empty default gives way to the id,
 * and {{name}} placeholders are then replaced from a list of pairs or from a JSON object.
 */
#include "corvexa/engine/i18n/catalogue.h"

#include <gtest/gtest.h>

namespace corvexa::engine {
namespace {

TEST(Catalogue, GivesTheDefaultOrTheIdNeverAnEmptyText) {
  EXPECT_EQ(translate("common.failed_to_get_minds", "Failed to get minds"), "Failed to get minds");
  EXPECT_EQ(translate("common.no_default", ""), "common.no_default");
}

// Spaces inside the braces are ignored, and a placeholder without a value or without its closing
// braces stays as written.
TEST(Catalogue, FillsPlaceholdersWithoutEscaping) {
  struct Case {
    const char* text;
    Placeholders values;
    const char* out;
  } cases[] = {
      {"Hello {{name}}!", {{"name", "Ada"}}, "Hello Ada!"},
      {"{{ count }} items", {{"count", "3"}}, "3 items"},
      {"<b>{{name}}</b>", {{"name", "<i>x</i> & y"}}, "<b><i>x</i> & y</b>"},
      {"{{missing}} stays", {{"name", "Ada"}}, "{{missing}} stays"},
      {"unclosed {{name", {{"name", "Ada"}}, "unclosed {{name"},
      {"{{a}}{{a}}", {{"a", "{{a}}"}}, "{{a}}{{a}}"},  // values are not re-scanned
  };
  for (const auto& c : cases) EXPECT_EQ(translate("id", c.text, c.values), c.out) << c.text;
}

TEST(Catalogue, PlaceholderValuesFromJson) {
  auto values = json::parse(R"({"name":"Ada","count":3})");
  // The value is read next, so a failed parse has to end the test here.
  ASSERT_TRUE(values.isOk());
  EXPECT_EQ(translate("id", "{{name}} has {{count}}", values.value()), "Ada has 3");
}

}  // namespace
}  // namespace corvexa::engine
