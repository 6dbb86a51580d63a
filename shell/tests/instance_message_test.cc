/*
 * Pins down the byte format that holds a working directory and arguments, the text printed for
 * them, the detection of links and the socket path made from an identifier.
 */
#include "corvexa/shell/instance/instance_message.h"

#include <gtest/gtest.h>

#include "corvexa/shell/app/shell_config.h"

namespace corvexa::shell {
namespace {

using namespace std::string_literals;

TEST(InstanceMessage, WireFormat) {
  InstanceMessage m{"/home/ada", {"/usr/bin/corvexa-shell", "corvexa://node/1", ""}};
  std::string bytes = encodeInstanceMessage(m);
  // Two NULs end the directory and single NULs separate the arguments, so the last NUL here is
  // followed by the empty third argument. The s suffix keeps the NULs inside the literal.
  EXPECT_EQ(bytes, "/home/ada\0\0/usr/bin/corvexa-shell\0corvexa://node/1\0"s);
  std::optional<InstanceMessage> back = decodeInstanceMessage(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->workingDirectory, m.workingDirectory);
  EXPECT_EQ(back->arguments, m.arguments);

  EXPECT_FALSE(decodeInstanceMessage("no separator"));
  // The length is given because a plain C string would end at the first NUL; one slash, two NULs
  // and four letters make 7.
  std::optional<InstanceMessage> single = decodeInstanceMessage(std::string("/\0\0only", 7));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->arguments, std::vector<std::string>{"only"});
}

// Quotes, backslashes and control characters are escaped, valid UTF-8 stays as it is, and an
// invalid byte turns into U+FFFD.
TEST(InstanceMessage, PrintsArgumentsInDebugForm) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {
      {{}, "[]"},
      {{"a"}, "[\"a\"]"},
      {{"/bin/c", "corvexa://x"}, "[\"/bin/c\", \"corvexa://x\"]"},
      {{"say \"hi\"", "back\\slash"}, "[\"say \\\"hi\\\"\", \"back\\\\slash\"]"},
      {{"tab\there\nnew"}, "[\"tab\\there\\nnew\"]"},
      {{"bell\x07"}, "[\"bell\\u{7}\"]"},
      {{"caf\xC3\xA9"}, "[\"caf\xC3\xA9\"]"},
      {{"bad\xFF"}, "[\"bad\xEF\xBF\xBD\"]"},
  };
  for (const Case& c : cases) EXPECT_EQ(debugList(c.args), c.printed);
  EXPECT_EQ(secondInstanceLine({"/bin/c", "x"}),
            "a new app instance was opened with [\"/bin/c\", \"x\"] and the deep link event was "
            "already triggered");
}

// The scheme matches in either case and keeps its spelling, while a scheme with nothing after the
// colon is dropped.
TEST(InstanceMessage, FindsCorvexaLinks) {
  EXPECT_EQ(deepLinksIn(
                {"/bin/c", "corvexa://node/1", "--flag", "https://x", "CORVEXA:open", "corvexa:"}),
            (std::vector<std::string>{"corvexa://node/1", "CORVEXA:open"}));
}

TEST(InstanceMessage, SocketPathFromIdentifier) {
  EXPECT_EQ(singleInstanceSocketPath("com.corvexa.app"), "/tmp/com_corvexa_app_si.sock");
  EXPECT_EQ(singleInstanceSocketPath("a-b.c"), "/tmp/a_b_c_si.sock");
}

}  // namespace
}  // namespace corvexa::shell
