// The desktop releases on the real server: the update manifest as bare JSON
// and the artefacts beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_http_client.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

// Serves as the release manifest and its artefacts under the data directory of a running server,
// and reads them back over HTTP. Each test starts its own server, writes files while it runs and
// compares status, headers and body. The manifest constant is both the file written and the body
// expected, so the server must return it byte for byte.
const char* kManifest =
    R"({"version":"0.1.13","pub_date":"2026-12-01T10:00:00Z","platforms":{"linux-x86_64":{"signature":"c2ln","url":"/core/releases/corvexa-shell-0.1.13"}}})";

TEST(Releases, ManifestIsBareJsonAnd404WhileNoneIsPublished) {
  TestServer server;
  HttpClient client(server.port());
  // Asked before the file exists. The refusal has the usual envelope with msg, err and data, while
  // the published manifest comes without one.
  HttpResult none = client.get("/core/app-versions/vantrel");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, R"({"msg":["No release is published"],"err":true,"data":null})");

  server.dir().write("data/releases/manifest.json", kManifest);
  HttpResult published = client.get("/core/app-versions/vantrel");
  EXPECT_EQ(published.status, 200);
  EXPECT_EQ(published.body, kManifest);
  EXPECT_EQ(published.header("content-type"), "application/json");
}

TEST(Releases, ServesArtefactsButNothingHiddenOrLinked) {
  TestServer server;
  server.dir().write("data/releases/corvexa-shell-0.1.13",
                     "\x7f"
                     "ELF program");
  server.dir().write("data/releases/.hidden", "secret");
  server.dir().write("data/outside", "outside");
  // The target exists, so the 404 below is due to the link and not to a missing file. The writes
  // above come first because releases must exist to hold the link.
  ASSERT_EQ(symlink((server.dataDir() / "outside").c_str(),
                    (server.dataDir() / "releases/linked").c_str()),
            0);
  HttpClient client(server.port());

  HttpResult artefact = client.get("/core/releases/corvexa-shell-0.1.13");
  EXPECT_EQ(artefact.status, 200);
  EXPECT_EQ(artefact.body,
            "\x7f"
            "ELF program");
  EXPECT_EQ(artefact.header("content-type"), "application/octet-stream");
  // One byte for \x7f and eleven for "ELF program". The literal is split because the E would
  // otherwise be read as part of the hex escape.
  EXPECT_EQ(artefact.header("content-length"), "12");

  for (const char* path :
       {"/core/releases/.hidden", "/core/releases/linked", "/core/releases/missing"}) {
    EXPECT_EQ(client.get(path).status, 404) << path;
  }
}

}  // namespace
}  // namespace corvexa::server::testing
