// The export file of the earlier data system: what a valid file gives, and
// the line and reason of every refusal.
#include "corvexa/server/migration/legacy_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_program.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

// Read in binary mode so the reader gets the exact bytes on every platform. A file that can't be
// opened gives an empty text and no error here; the caller's check of the reading has to catch it.
std::string fixtureText() {
  std::ifstream in(CORVEXA_LEGACY_FIXTURE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LegacyExport, TheFixtureReadsWithEveryDomainItemEdgeAndFile) {
  ExportReading r = readLegacyExport(fixtureText());
  ASSERT_TRUE(r.ok) << r.problem.line << ": " << r.problem.reason;
  EXPECT_EQ(r.data.account, "z-ann");
  // An assertion, because the lines below index into the three domains.
  ASSERT_EQ(r.data.domains.size(), 3u);
  EXPECT_EQ(r.data.domains[0].name, "Travel");
  EXPECT_EQ(r.data.domains[0].nodes.size(), 5u);
  EXPECT_EQ(r.data.domains[0].edges.size(), 2u);
  EXPECT_EQ(r.data.domains[1].nodes[2].kind, "pdf");
  // Labels are held as JSON text rather than as a list, so the comparison is with the serialised
  // form.
  EXPECT_EQ(r.data.domains[0].nodes[0].labelsJson, R"(["trip"])");
  // A document body given as JSON is kept as its text.
  EXPECT_EQ(r.data.domains[2].nodes[1].body.substr(0, 23), R"([{"type":"paragraph","c)");
  ASSERT_EQ(r.data.files.size(), 5u);
  EXPECT_EQ(r.data.files.at("txt-1"), "Packing list: tent, stove, map.\n");
}

// reason is matched as a substring, so a message may gain detail around it without breaking the
// case, while line must match exactly.
struct Refused {
  const char* name;
  std::string text;
  int line;
  const char* reason;  // a part of the reason
};

TEST(LegacyExport, AFileThatBreaksTheFormatIsRefusedWithItsLineAndReason) {
  const std::string head = "{\n  \"version\": 1,\n  \"domains\": [\n";
  const std::string tail = "\n  ]\n}\n";
  auto domain = [](const std::string& nodes, const std::string& edges = "") {
    return "    {\"uuid\": \"d1\", \"name\": \"D\",\n     \"nodes\": [\n" + nodes +
           "\n     ],\n     \"edges\": [" + edges + "]}";
  };
  const Refused cases[] = {
      {"not JSON", head + "    {\"uuid\": \"d1\",, \"name\": \"D\"}" + tail, 4, "not valid JSON"},
      {"cut short", head + "    {\"uuid\": \"d1\"", 4, "not valid JSON"},
      {"text after the value", "{\"version\": 1, \"domains\": []}\n\nmore", 3, "not valid JSON"},
      {"not an object", "[1, 2]", 1, "must be a JSON object"},
      {"no version", "{\n \"domains\": []\n}", 1, "\"version\" must be 1"},
      {"a later version", "{\"version\": 2, \"domains\": []}", 1, "\"version\" must be 1"},
      {"no domains", "{\"version\": 1}", 1, "\"domains\" must be a list"},
      {"a domain without name", head + "    {\"uuid\": \"d1\"}" + tail, 4, "has no \"name\""},
      {"the same domain twice",
       head + "    {\"uuid\": \"d1\", \"name\": \"A\"},\n    {\"uuid\": \"d1\", \"name\": \"B\"}" +
           tail,
       5, "appears twice"},
      {"an unknown kind", head + domain("      {\"uuid\": \"n1\", \"kind\": \"folder\"}") + tail, 6,
       "\"kind\" must be one of note, link"},
      {"an unknown body format",
       head + domain("      {\"uuid\": \"n1\", \"bodyFormat\": \"rtf\"}") + tail, 6,
       "\"bodyFormat\" must be one of"},
      {"a title that is a number", head + domain("      {\"uuid\": \"n1\", \"title\": 7}") + tail,
       6, "\"title\" must be a text"},
      {"a link to a script",
       head + domain("      {\"uuid\": \"n1\", \"kind\": \"link\", \"url\": \"javascript:x\"}") +
           tail,
       6, "needs an http or https \"url\""},
      {"a file without its key",
       head + domain("      {\"uuid\": \"n1\", \"kind\": \"pdf\"}") + tail, 6,
       "needs a \"fileKey\""},
      {"a file not in files",
       head + domain("      {\"uuid\": \"n1\", \"kind\": \"pdf\", \"fileKey\": \"k\"}") + tail, 6,
       "no file \"k\""},
      {"a document body that is no document",
       head +
           domain(
               "      {\"uuid\": \"n1\", \"bodyFormat\": \"content-json\", \"body\": \"[1,2]\"}") +
           tail,
       6, "not a content document"},
      {"the same item twice",
       head + domain("      {\"uuid\": \"n1\"},\n      {\"uuid\": \"n1\"}") + tail, 7,
       "item \"n1\" appears twice"},
      {"an edge to nowhere",
       head +
           domain("      {\"uuid\": \"n1\"}",
                  "\n       {\"uuid\": \"e1\", \"source\": \"n1\", \"target\": \"n9\"}") +
           tail,
       9, "no item \"n9\""},
      {"an edge from another domain's item",
       head +
           domain("      {\"uuid\": \"n1\"}",
                  "\n       {\"uuid\": \"e1\", \"source\": \"n7\", \"target\": \"n1\"}") +
           tail,
       9, "its source must be an item of domain \"d1\""},
      {"bad Base64", "{\"version\": 1, \"domains\": [],\n \"files\": {\"k\": \"@@@\"}}", 2,
       "not valid Base64"},
      {"a file of a refused type",
       head + domain("      {\"uuid\": \"n1\", \"kind\": \"file\", \"fileKey\": \"k\"}") +
           "\n  ],\n  \"files\": {\"k\": \"TVqQAAMAAAAEAAAA//8AALgAAAAAAAAAQAAAAAAAAAA=\"}\n}",
       6, "is not of an accepted type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportReading r = readLegacyExport(c.text);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.problem.line, c.line) << r.problem.reason;
    EXPECT_NE(r.problem.reason.find(c.reason), std::string::npos) << r.problem.reason;
    // A refused reading hands over no domains, so a caller can't import the part that was read
    // before the fault.
    EXPECT_TRUE(r.data.domains.empty());
  }
}

// The brackets are balanced, so the text is not refused for being cut short. With 100000 levels, a
// reader that recursed once per level could run out of stack, so the limit has to end the reading
// with an ordinary refusal.
TEST(LegacyExport, NestingDeeperThanTheLimitIsRefusedNotFollowed) {
  std::string deep = "{\"version\": 1, \"domains\": [], \"x\": " + std::string(100000, '[') +
                     std::string(100000, ']') + "}";
  ExportReading r = readLegacyExport(deep);
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.problem.reason.find("nests deeper"), std::string::npos) << r.problem.reason;
}

TEST(LegacyImportCommand, RefusesAMalformedFileWithItsLineAndImportsNothing) {
  TempDir dir;
  auto file = dir.write("export.json",
                        "{\n  \"version\": 1,\n  \"domains\": [\n    {\"uuid\": 5}\n  ]\n}\n");
  Program program({"legacy-import", "--user", "u-1", file.string(), "--data-dir",
                   (dir.path() / "var").string()});
  // Exit code 1 means the import was refused. A command line that lacks an argument ends with 2,
  // as the last part of this test shows.
  EXPECT_EQ(program.wait(), 1);
  std::string err = program.stderrText();
  EXPECT_NE(err.find("export.json:4: a domain's \"uuid\" must be a text of 1 to 200 characters; "
                     "nothing imported"),
            std::string::npos)
      << err;
  // The refusal comes before the database is even opened.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "var" / "corvexa.db"));

  // The fixture is a valid export, so this run gets past the reading and is refused for the user.
  Program unknownUser({"legacy-import", "--user", "u-1", CORVEXA_LEGACY_FIXTURE, "--data-dir",
                       (dir.path() / "var").string()});
  EXPECT_EQ(unknownUser.wait(), 1);
  EXPECT_NE(unknownUser.stderrText().find("there is no user u-1; nothing imported"),
            std::string::npos);

  // The file argument is missing, so this is an error of usage and not a refused import.
  Program noFile({"legacy-import", "--user", "u-1"});
  EXPECT_EQ(noFile.wait(), 2);
}

}  // namespace
}  // namespace corvexa::server::testing
