/*
 * Checks that JSON objects and lists are built with the right members in the right order and own
 * what they hold. Each test parses literal text, feeds it to the builder or the list functions and
 * compares the stringified result, so member order counts as well as content. Two tests free the
 * source before comparing, which is how they show that nothing still points into it.
 */
#include "corvexa/model/json/object_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvexa::json {
namespace {

Document parsed(std::string_view text) {
  auto doc = parse(text);
  EXPECT_TRUE(doc.isOk()) << text;
  return std::move(doc.value());
}

TEST(ObjectBuilder, SetReplacesInPlaceAndCopyAppendsInSourceOrder) {
  Document changes = parsed(R"({"name":"N","id":"ignored","color":"red","name2":1})");
  struct Case {
    const char* what;
    // Building is deferred to the loop below, so each case makes its own document when it is
    // called.
    std::function<Document()> build;
    const char* expected;
  } cases[] = {
      {"id first, the changes after it without their id",
       [&] { return ObjectBuilder().string("id", "n1").copyMembers(changes, {"id"}).take(); },
       R"({"id":"n1","name":"N","color":"red","name2":1})"},
      {"a second set keeps the member's place",
       [] { return ObjectBuilder().string("a", "1").boolean("b", true).integer("a", 2).take(); },
       R"({"a":2,"b":true})"},
      {"a predicate chooses the members",
       [&] {
         // Without a list of names to leave out, "id" is copied too; only name2 is dropped,
         // because 1 is not a string.
         return ObjectBuilder()
             .copyMembersIf(changes, [](std::string_view, const Value& v) { return v.IsString(); })
             .take();
       },
       R"({"name":"N","id":"ignored","color":"red"})"},
      {"copying from a non-object adds nothing",
       [] {
         return ObjectBuilder().copyMembers(Value(3)).strings("ids", {"x", "y"}).take();
       },
       R"({"ids":["x","y"]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(stringify(c.build()), c.expected) << c.what;
}

TEST(ObjectBuilder, OwnsCopiesOfEverythingItWasGiven) {
  ObjectBuilder b;
  {
    auto source = std::make_unique<Document>(parsed(R"({"nested":{"t":"text"},"k":"v"})"));
    std::string name = "key";
    std::string text = "value";
    // "nested" is left out of the copy because it is already set, so copyMembers adds just "k",
    // after "key".
    b.value("nested", (*source)["nested"]).string(name, text).copyMembers(*source, {"nested"});
    // The source is freed and both strings are overwritten before anything is read back; a builder
    // that kept references would show "xxx" or read freed memory.
    source.reset();
    name.assign("xxx");
    text.assign("yyyyy");
  }
  EXPECT_TRUE(b.has("key"));
  EXPECT_FALSE(b.has("xxx"));
  Document first = b.take();
  EXPECT_EQ(stringify(first), R"({"nested":{"t":"text"},"key":"value","k":"v"})");
  // Taken: the builder starts again from an empty object.
  EXPECT_FALSE(b.has("key"));
  EXPECT_EQ(stringify(b.boolean("again", false).take()), R"({"again":false})");
}

TEST(JsonLists, CopiesOfTextsAndValues) {
  auto source = std::make_unique<Document>(parsed(R"([{"id":1},"two"])"));
  Document copies = listOf({&(*source)[0], &(*source)[1]});
  source.reset();
  EXPECT_EQ(stringify(copies), R"([{"id":1},"two"])");
  EXPECT_EQ(stringify(stringList({"a", ""})), R"(["a",""])");
  EXPECT_EQ(stringify(listOf({})), "[]");
}

}  // namespace
}  // namespace corvexa::json
