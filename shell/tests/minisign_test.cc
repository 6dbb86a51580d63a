/*
 * Runs the updater's signature check against files that the real minisign program has just signed.
 * The fixture writes an artefact to a temporary directory, generated key pairs sign it, and the
 * signature text then goes, as it is or altered, to `minisign::verify` together with the parsed
 * public key. Keys are read both from minisign's own file and from its Base64 form.
 */
#include "corvexa/shell/updater/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "test_files.h"

namespace corvexa::shell {

namespace {

using testing::MinisignKey;
using testing::TempDir;

// The leading `::` is needed: inside this namespace a plain `testing` means the helpers of
// test_files.h, not GoogleTest.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running; `run` gives 127 when the program
    // cannot be executed.
    ASSERT_EQ(testing::run({MINISIGN_PROGRAM, "-v"}), 0) << "Debian's minisign is needed";
    testing::writeText(dir / "artefact", artefact);
  }
  // Signs the artefact with `key`, prehashed or in the legacy format, and
  // gives the signature file's text.
  std::string sign(const MinisignKey& key, bool legacy,
                   const std::string& comment = "release 0.1.13") {
    // Two keys signing in the same format write the same file, which is harmless because callers
    // keep the text and not the path.
    std::string sig = dir / (legacy ? "artefact.legacy.minisig" : "artefact.minisig");
    std::vector<std::string> args = {
        MINISIGN_PROGRAM, "-S", "-s", key.secretKeyFile, "-m", dir / "artefact", "-x", sig, "-t",
        comment};
    if (legacy) args.push_back("-l");
    // ASSERT cannot be used in a function that returns a value, so a failed signing is recorded
    // and the test goes on.
    EXPECT_EQ(testing::run(args), 0);
    return testing::readText(sig);
  }
  minisign::PublicKey publicKey(const MinisignKey& key) {
    std::optional<minisign::PublicKey> k =
        minisign::parsePublicKey(testing::readText(key.publicKeyFile));
    EXPECT_TRUE(k);
    // After a failed parse the test continues with an empty key instead of reading an empty
    // optional.
    return k.value_or(minisign::PublicKey{});
  }

  TempDir dir;
  // The literal is split after `\x7f` because `E` is a hex digit and would otherwise be read as
  // part of the escape. The whole is 21 + 3000 = 3021 bytes.
  std::string artefact = std::string(
                             "\x7f"
                             "ELF the new program\n") +
                         std::string(3000, 'z');
};

// Changes the first match and gives the text back unaltered if there is none.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(MinisignTest, AcceptsOnlyUnchangedBytesSignedByTheKey) {
  MinisignKey key(dir, "release", MINISIGN_PROGRAM);
  MinisignKey other(dir, "other", MINISIGN_PROGRAM);
  std::string prehashed = sign(key, false);
  std::string legacy = sign(key, true);
  std::string changed = artefact;
  // Flips the lowest bit of the `e` in "new" (0x65 becomes 0x64, `d`), so the length stays the
  // same and one bit differs.
  changed[10] ^= 1;

  // The cut for "no trusted comment" searches up to the word "release", because the opening
  // "untrusted comment:" line also contains "trusted comment:".
  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    bool ok;
    const char* error;
  } cases[] = {
      {"prehashed", prehashed, artefact, true, ""},
      {"legacy", legacy, artefact, true, ""},
      {"changed byte, prehashed", prehashed, changed, false, "signature verification failed"},
      {"changed byte, legacy", legacy, changed, false, "signature verification failed"},
      {"another key", sign(other, false), artefact, false,
       "the signature was made with another key"},
      {"edited trusted comment", replaceOnce(prehashed, "release 0.1.13", "release 9.9.99"),
       artefact, false, "the trusted comment does not match its signature"},
      {"no trusted comment", prehashed.substr(0, prehashed.find("trusted comment: release")),
       artefact, false, "malformed signature"},
      {"empty", "", artefact, false, "malformed signature"},
  };
  minisign::PublicKey pk = publicKey(key);
  for (const Case& c : cases) {
    minisign::Verdict v = minisign::verify(pk, c.signature, c.data);
    EXPECT_EQ(v.ok, c.ok) << c.name;
    // A success must leave the error empty, so this is compared in the good cases too.
    EXPECT_EQ(v.error, c.error) << c.name;
    if (c.ok) {
      EXPECT_EQ(v.trustedComment, "release 0.1.13") << c.name;
    }
  }
}

TEST_F(MinisignTest, RefusesAnUnknownAlgorithm) {
  MinisignKey key(dir, "release", MINISIGN_PROGRAM);
  std::string signature = sign(key, false);
  // Rewrite the algorithm bytes "ED" of the signature line as "EX".
  size_t start = signature.find('\n') + 1;
  // The signature's Base64 is the second line, between the first two newlines; the first line is
  // the untrusted comment.
  size_t end = signature.find('\n', start);
  std::optional<std::string> raw = minisign::decodeBase64(signature.substr(start, end - start));
  ASSERT_TRUE(raw);
  (*raw)[1] = 'X';
  // The encoded length counts a terminating NUL, which the string has to hold while sodium writes
  // and which is cut off below.
  std::string line(sodium_base64_encoded_len(raw->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(line.data(), line.size(), reinterpret_cast<const unsigned char*>(raw->data()),
                    raw->size(), sodium_base64_VARIANT_ORIGINAL);
  line.resize(line.size() - 1);
  signature.replace(start, end - start, line);
  // Artefact and key still match, so the altered algorithm byte is what the error has to name.
  EXPECT_EQ(minisign::verify(publicKey(key), signature, artefact).error,
            "unsupported signature algorithm");
}

TEST_F(MinisignTest, ReadsTheKeyFromTheBase64BuildSetting) {
  MinisignKey key(dir, "release", MINISIGN_PROGRAM);
  // minisign writes the key id in its comment line without leading zeros,
  // so the file's length (and its Base64's) varies with the key.
  std::string setting = testing::base64File(key.publicKeyFile);
  // A key file that was never written reads as empty text and would give an empty setting;
  // `MinisignKey` does not report a failed generation itself.
  ASSERT_FALSE(setting.empty());
  std::optional<minisign::PublicKey> fromSetting = minisign::parsePublicKeyBase64(setting);
  ASSERT_TRUE(fromSetting);
  minisign::PublicKey fromFile = publicKey(key);
  EXPECT_EQ(fromSetting->keyId, fromFile.keyId);
  EXPECT_EQ(fromSetting->key, fromFile.key);

  // The last string consists of Base64 characters alone, so a valid alphabet is not enough to be
  // accepted as a key.
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR"}) {
    EXPECT_FALSE(minisign::parsePublicKeyBase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace corvexa::shell
