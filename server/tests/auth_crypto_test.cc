// Token signing, password hashes, the signing key file and the one-time
// secrets' store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/auth/password_hash.h"
#include "corvexa/server/auth/signing_key.h"
#include "corvexa/server/auth/token_signer.h"
#include "test_server.h"

namespace corvexa::server {
namespace {

class CryptoTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test calls the crypto functions
  // uninitialised.
  void SetUp() override { ASSERT_TRUE(crypto::initCrypto().isOk()); }
};

TEST_F(CryptoTest, SignedTokensVerifyAndAnyChangeIsRefused) {
  TokenSigner signer(std::string(32, 'k'));
  std::string token = signer.sign("JWT", R"({"sub":"u1","exp":5})");
  auto payload = signer.verify(token, "JWT");
  ASSERT_TRUE(payload.isOk()) << payload.status().message();
  EXPECT_EQ(json::getString(payload.value(), "sub"), "u1");

  // A token is three parts joined by dots, so the first and last dot bound the body. For "h.bb.s",
  // a is 1 and b is 4, and substr(2, 2) gives "bb".
  size_t a = token.find('.');
  size_t b = token.rfind('.');
  std::string header = token.substr(0, a);
  std::string body = token.substr(a + 1, b - a - 1);
  std::string signature = token.substr(b + 1);
  auto otherBody = base64UrlEncode(R"({"sub":"u2","exp":5})");
  auto noneHeader = base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
  auto hs512Header = base64UrlEncode(R"({"alg":"HS512","typ":"JWT"})");
  struct Case {
    const char* name;
    std::string token;
    // Only the first case names another kind; it pairs an untouched token with "at+jwt", so a good
    // signature alone must not be enough.
    std::string typ = "JWT";
  } cases[] = {
      {"other kind", token, "at+jwt"},
      {"changed payload", header + "." + otherBody + "." + signature},
      {"alg none, no signature", noneHeader + "." + body + "."},
      {"alg none, old signature", noneHeader + "." + body + "." + signature},
      {"other algorithm", hs512Header + "." + body + "." + signature},
      {"other key", TokenSigner(std::string(32, 'x')).sign("JWT", R"({"sub":"u1","exp":5})")},
      {"two parts", header + "." + body},
      {"four parts", token + ".x"},
      {"not Base64url", header + "." + body + ".!!!"},
      {"payload not an object", TokenSigner(std::string(32, 'k')).sign("JWT", "[1]")},
      {"empty", ""},
      {"false", "false"},
  };
  // The "payload not an object" token is signed with the signer's own key, so its signature holds
  // and the refusal must come from the payload check.
  for (const auto& c : cases) {
    EXPECT_FALSE(signer.verify(c.token, c.typ).isOk()) << c.name;
  }
}

TEST_F(CryptoTest, PasswordHashesAreArgon2idAndCheckOnlyTheirPassword) {
  auto hash = hashPassword("correct horse");
  ASSERT_TRUE(hash.isOk());
  EXPECT_EQ(hash.value().rfind("$argon2id$", 0), 0u) << hash.value();
  EXPECT_NE(hash.value(), hashPassword("correct horse").value()) << "salted";
  EXPECT_TRUE(verifyPassword(hash.value(), "correct horse"));
  // One character missing, another case, nothing, and a trailing space: the password must not be
  // trimmed, case-folded or cut before the check.
  for (const char* wrong : {"correct hors", "Correct horse", "", "correct horse "}) {
    EXPECT_FALSE(verifyPassword(hash.value(), wrong)) << wrong;
  }
  EXPECT_FALSE(verifyPassword("", "x"));
  // Here the stored text equals the password, so an implementation that fell back to a plain
  // comparison would fail.
  EXPECT_FALSE(verifyPassword("not a hash", "not a hash"));
}

TEST_F(CryptoTest, RandomValuesHaveTheirForm) {
  std::string uuid = crypto::newUuid();
  ASSERT_EQ(uuid.size(), 36u);
  // In the 8-4-4-4-12 layout the third group starts at 8+1+4+1 = 14 with the version digit, and
  // the fourth at 19 with the variant, which is 8, 9, a or b.
  EXPECT_EQ(uuid[14], '4');
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
  EXPECT_NE(crypto::newUuid(), uuid);
  EXPECT_EQ(crypto::randomToken().size(), 43u);
  EXPECT_EQ(crypto::sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, test case 2.
  std::string mac = crypto::hmacSha256("Jefe", "what do ya want for nothing?");
  // The MAC comes back as raw bytes, hence the encoding before the comparison with printable text.
  EXPECT_EQ(base64UrlEncode(mac), "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM");
  EXPECT_TRUE(crypto::constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(crypto::constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(crypto::constantTimeEquals("abc", "abcd"));
}

TEST_F(CryptoTest, SigningKeyFileIsMadeOncePrivateAndReusedConfiguredKeyWins) {
  testing::TempDir dir;
  auto file = dir.path() / "jwt.key";
  auto first = loadSigningKey("", file);
  ASSERT_TRUE(first.isOk()) << first.status().message();
  EXPECT_GE(first.value().size(), TokenSigner::kMinKeyBytes);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(loadSigningKey("", file).value(), first.value()) << "the same key after a restart";

  std::string configured(40, 'c');
  EXPECT_EQ(loadSigningKey(configured, dir.path() / "unused.key").value(), configured);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "unused.key"));
  // The file still holds a good key, so this shows that a bad configured key is an error and not a
  // reason to fall back to the file.
  auto tooShort = loadSigningKey("short", file);
  EXPECT_EQ(tooShort.status().code(), Status::Code::kInvalidArgument);
  // This also bars the word "short" from the message itself, so a wording such as "too short"
  // would fail the test.
  EXPECT_EQ(tooShort.status().message().find("short"), std::string::npos)
      << "the key is not echoed";

  // The mode is set to 0600 so that the check for files open to others passes; otherwise
  // kInvalidArgument could hide the kCorrupt expected below.
  std::filesystem::permissions(
      dir.write("broken.key", "not base64 !!\n"),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(loadSigningKey("", dir.path() / "broken.key").status().code(), Status::Code::kCorrupt);
  EXPECT_EQ(loadSigningKey("", dir.path() / "missing-dir" / "jwt.key").status().code(),
            Status::Code::kIoError);
}

// A key file others may read is refused, as ssh refuses a private key
// others may read, with the command that fixes it; the owner's own modes
// are accepted.
TEST_F(CryptoTest, SigningKeyFileOpenToOthersIsRefused) {
  testing::TempDir dir;
  auto file = dir.path() / "jwt.key";
  auto made = loadSigningKey("", file);
  ASSERT_TRUE(made.isOk());
  struct Case {
    ::mode_t mode;
    // The accepted rows have no group or other bits; each refused row has at least one, down to
    // 0610, where the group may only execute.
    bool accepted;
  } cases[] = {{0600, true},  {0400, true},  {0640, false}, {0644, false},
               {0604, false}, {0660, false}, {0610, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    auto key = loadSigningKey("", file);
    EXPECT_EQ(key.isOk(), c.accepted) << std::oct << c.mode;
    if (c.accepted) {
      EXPECT_EQ(key.value(), made.value());
    } else {
      EXPECT_EQ(key.status().code(), Status::Code::kInvalidArgument);
      EXPECT_NE(key.status().message().find("chmod 600 '" + file.string() + "'"), std::string::npos)
          << key.status().message();
      EXPECT_EQ(key.status().message().find(made.value()), std::string::npos);
    }
  }
}

// Processes of one database sharing a key file on first start: one key is
// made, every process reads it whole, and no partial file is left behind.
TEST_F(CryptoTest, ProcessesStartingTogetherAllGetTheOneNewKey) {
  for (int round = 0; round < 20; ++round) {
    testing::TempDir dir;
    auto file = dir.path() / "jwt.key";
    // Every slot starts as an error, so one that no thread fills fails the check. The vector has
    // its full size beforehand, so the threads write separate elements and nothing is reallocated.
    std::vector<Result<std::string>> keys(8, Status::ioError("not run"));
    std::vector<std::thread> starts;
    for (size_t i = 0; i < keys.size(); ++i) {
      starts.emplace_back([&, i] { keys[i] = loadSigningKey("", file); });
    }
    for (auto& t : starts) t.join();
    for (const auto& key : keys) {
      ASSERT_TRUE(key.isOk()) << "round " << round << ": " << key.status().message();
      EXPECT_EQ(key.value(), keys[0].value());
    }
    // The key file is the only entry allowed; a leftover temporary or lock file would make the
    // count 2.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
  }
}

}  // namespace
}  // namespace corvexa::server
