/*
 * Checks how an update manifest is turned into an offer, and which addresses updates may come
 * from. Both tests run tables of inputs through one function each and name the failing row.
 * Manifests are built as plain text, so malformed input takes the same route as good input.
 */
#include "corvexa/shell/updater/update_manifest.h"

#include <gtest/gtest.h>

namespace corvexa::shell {
namespace {

// Both arguments are pasted in unescaped, so platforms must already be valid JSON.
std::string manifest(const std::string& version, const std::string& platforms) {
  return R"({"version":")" + version +
         R"(","notes":"Faster maps","pub_date":"2026-12-01T10:00:00Z","platforms":)" + platforms +
         "}";
}

const std::string kLinux =
    R"({"linux-x86_64":{"url":"/core/releases/corvexa-shell","signature":"c2ln"}})";

// An up-to-date program gets no offer and an empty error, while an unusable manifest gets no offer
// and a message. The "older" row needs numeric comparison: as text, "0.1.9" would sort after
// "0.1.12".
TEST(UpdateManifest, OffersOnlyANewerVersionOfThisPlatform) {
  struct Case {
    const char* name;
    std::string json;
    bool offer;
    const char* error;
  } cases[] = {
      {"newer", manifest("0.1.13", kLinux), true, ""},
      {"written with v", manifest("v0.1.13", kLinux), true, ""},
      {"same", manifest("0.1.12", kLinux), false, ""},
      {"older", manifest("0.1.9", kLinux), false, ""},
      {"newer, other platform only",
       manifest("0.2.0", R"({"darwin-aarch64":{"url":"u","signature":"s"}})"), false,
       "the update manifest has no entry for linux-x86_64"},
      {"entry without signature", manifest("0.2.0", R"({"linux-x86_64":{"url":"u"}})"), false,
       "the platform entry needs a url and a signature"},
      {"no version", R"({"platforms":{}})", false, "the update manifest has no version"},
      {"not json", "<html>", false, "the update manifest is not a JSON object"},
  };
  for (const Case& c : cases) {
    ManifestResult r = readManifest(c.json, "linux-x86_64", "0.1.12");
    EXPECT_EQ(r.offer.has_value(), c.offer) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  ManifestResult r = readManifest(manifest("0.1.13", kLinux), "linux-x86_64", "0.1.12");
  // Fatal, since the lines below dereference the offer.
  ASSERT_TRUE(r.offer);
  EXPECT_EQ(r.offer->version, "0.1.13");
  EXPECT_EQ(r.offer->currentVersion, "0.1.12");
  EXPECT_EQ(r.offer->body, "Faster maps");
  EXPECT_EQ(r.offer->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.offer->url, "/core/releases/corvexa-shell");
  EXPECT_EQ(r.offer->signature, "c2ln");
}

// Plain http is accepted for loopback hosts only. The host must match as a whole:
// "127.0.0.1.example.com" merely begins like one. A loopback host does not excuse another scheme
// such as ftp.
TEST(UpdateManifest, UpdatesComeOverHttpsOrFromThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://releases.corvexa.app/core/app-versions/vantrel", true},
      {"http://127.0.0.1:8080/core/app-versions/vantrel", true},
      {"http://localhost:9000/x", true},
      {"http://[::1]:9000/x", true},
      {"http://releases.corvexa.app/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///tmp/x", false},
      {"not a url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAllowedUpdateUrl(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace corvexa::shell
