// Link previews on the real server against a local page server: the page's
// metadata, the guard that keeps fetches off internal addresses (on the
// first address and on every redirect), and the limits on time, size and
// redirects. Also the address guard's table of ranges.
#include <gtest/gtest.h>

#include <chrono>

#include "content_fixture.h"
#include "corvexa/server/content/address_guard.h"
#include "corvexa/server/content/page_metadata.h"
#include "page_server.h"

namespace corvexa::server::testing {
namespace {

// Percent-encodes an address so that it fits into one query parameter; a raw "&" or "?" in it
// would otherwise be read as part of the outer request. Letters, digits, "-", "." and "_" pass
// unchanged, and other bytes become "%" and two hex digits: ":" is 0x3A and gives "%3A".
std::string escape(const std::string& url) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  // The byte must be unsigned: as a signed char, a value above 0x7F would be negative, and the
  // shift below would index before the start of hex.
  for (unsigned char c : url) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Each oddity here has a matching expectation in ReadsThePageAfterItsRedirects: a title with a
// line break and runs of spaces, relative and scheme-relative addresses, a stylesheet link that is
// no icon, a JSON-LD array with a stray number, and a JSON-LD block that does not parse.
const std::string kArticle = R"(<!DOCTYPE html>
<html lang="en-GB"><head>
<meta charset="utf-8">
<title>  A   field guide
 to moths </title>
<meta name="description" content="Moths of the northern woods.">
<meta name="author" content="R. Alder">
<meta property="og:title" content="Field guide: moths">
<meta property="og:image" content="../pictures/moth.jpg">
<meta property="og:site_name" content="Woodland Notes">
<link rel="canonical" href="/guides/moths">
<link rel="icon" href="favicon.ico">
<link rel="shortcut icon" href="/img/icon.png" sizes="32x32">
<link rel="apple-touch-icon" href="//cdn.example.org/touch.png">
<link rel="stylesheet" href="style.css">
<script type="application/ld+json">{"@type": "Article", "headline": "Moths", "image": "https://example.org/m.jpg"}</script>
<script type="application/ld+json">[{"@type": "Person", "name": "R. Alder"}, 3]</script>
<script type="application/ld+json">{not json</script>
</head><body>
<h1>Moths <em>of</em> the woods</h1><h2>Night flyers</h2>
<img src="wing.png" alt="A wing" width="40" height="30">
</body></html>)";

class LinkEnrichmentTest : public ContentFixture {
 protected:
  // A server that may reach the page server (by its IP address only).
  void allowPageServer(int64_t timeoutMs = 10'000) {
    // Settings are applied by restarting the server, so the tests call this before they make a
    // mind or send a request.
    restart([timeoutMs](Settings& s) {
      s.enrichmentAllowHosts = {"127.0.0.1"};
      s.enrichmentTimeoutMs = timeoutMs;
    });
  }
  // Asks for the metadata of one address as the given mind. The address is escaped first, so its
  // own port, path and query arrive as a single value.
  HttpResult enrich(const TestMind& m, const std::string& url) {
    return as(m, "GET", "resource/enrichment?url=" + escape(url));
  }
  PageServer pages_;
};

TEST_F(LinkEnrichmentTest, ReadsThePageAfterItsRedirects) {
  allowPageServer();
  TestMind m = ownMind("pages@example.com");
  pages_.page("/articles/moths/index.html", "text/html; charset=utf-8", kArticle);
  // The chain mixes both forms of Location: this one is a bare path, the next a full address with
  // status 301. Both have to be followed to reach the article.
  pages_.redirect("/start", "/moved");
  pages_.redirect("/moved", pages_.url("/articles/moths/index.html"), 301);

  auto r = enrich(m, pages_.url("/start"));
  ASSERT_EQ(r.status, 200) << r.body;
  json::Document page = dataOf(r);
  // The page server's address with an empty path, used as the prefix of the resolved addresses
  // expected below.
  const std::string base = pages_.url("");
  // The address asked for and the address finally reached are reported separately, so a caller can
  // still match the answer to its request.
  EXPECT_EQ(json::getString(page, "requestUrl"), pages_.url("/start"));
  EXPECT_EQ(json::getString(page, "url"), pages_.url("/articles/moths/index.html"));
  // Runs of spaces and the line break inside the title collapse to single spaces, and both ends
  // are trimmed.
  EXPECT_EQ(json::getString(page, "title"), "A field guide to moths");
  EXPECT_EQ(json::getString(page, "description"), "Moths of the northern woods.");
  EXPECT_EQ(json::getString(page, "author"), "R. Alder");
  EXPECT_EQ(json::getString(page, "lang"), "en-GB");
  EXPECT_EQ(json::getString(page, "charset"), "utf-8");
  EXPECT_EQ(json::getString(page, "og:title"), "Field guide: moths");
  // The source is taken from og:site_name.
  EXPECT_EQ(json::getString(page, "source"), "Woodland Notes");
  // Relative addresses are resolved against the final address.
  EXPECT_EQ(json::getString(page, "image"), base + "/articles/pictures/moth.jpg");
  EXPECT_EQ(json::getString(page, "og:image"), base + "/articles/pictures/moth.jpg");
  EXPECT_EQ(json::getString(page, "canonical"), base + "/guides/moths");
  // Links whose rel names an icon are listed in page order, and the stylesheet is left out.
  // "favicon.ico" resolves beside index.html, "/img/icon.png" from the root, and
  // "//cdn.example.org/touch.png" takes over the page's http scheme. The sizes key appears just
  // for the link that has one.
  EXPECT_EQ(json::stringify(*json::member(page, "favicons")),
            "[{\"rel\":\"icon\",\"href\":\"" + base +
                "/articles/moths/favicon.ico\"},{\"rel\":\"shortcut icon\",\"href\":\"" + base +
                "/img/icon.png\",\"sizes\":\"32x32\"},{\"rel\":\"apple-touch-icon\",\"href\":"
                "\"http://cdn.example.org/touch.png\"}]");
  // The blocks are merged into one flat list: the array's object is lifted out, while the bare
  // number 3 and the block that is not valid JSON are dropped without failing the page.
  EXPECT_EQ(json::stringify(*json::member(page, "jsonld")),
            R"([{"@type":"Article","headline":"Moths","image":"https://example.org/m.jpg"},)"
            R"({"@type":"Person","name":"R. Alder"}])");
  // Inline markup inside a heading is removed but its text stays, so "Moths <em>of</em> the woods"
  // becomes one plain string.
  EXPECT_EQ(json::stringify(*json::member(page, "headings")),
            R"([{"level":1,"text":"Moths of the woods"},{"level":2,"text":"Night flyers"}])");
  EXPECT_EQ(
      json::stringify(*json::member(page, "imgTags")),
      "[{\"src\":\"" + base +
          "/articles/moths/wing.png\",\"alt\":\"A wing\",\"width\":\"40\",\"height\":\"30\"}]");
  // The preview prefers og:title to the title element, falls back to the plain description because
  // the page has no og:description, and uses the final address rather than the canonical one.
  EXPECT_EQ(json::stringify(*json::member(page, "linkPreviewData")),
            "{\"title\":\"Field guide: moths\",\"description\":\"Moths of the northern woods.\","
            "\"image\":\"" +
                base + "/articles/pictures/moth.jpg\",\"url\":\"" + base +
                "/articles/moths/index.html\"}");
}

TEST_F(LinkEnrichmentTest, CharsetOfTheAnswerOrThePageDecodesTheText) {
  allowPageServer();
  TestMind m = ownMind("charset@example.com");
  // Here the charset comes from the Content-Type header. Byte E9 is "é" in ISO-8859-1 and must
  // come out as the UTF-8 pair C3 A9.
  pages_.page("/latin", "text/html; charset=ISO-8859-1", "<title>Caf\xE9 cr\xE8me</title>");
  // The header names no charset, so the page's own meta element decides. Bytes 93 and 94 are curly
  // quotes in windows-1252 but control characters in ISO-8859-1, so the title shows which table
  // was used.
  pages_.page("/declared", "text/html",
              "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
              "charset=windows-1252\"><title>\x93quoted\x94</title></head></html>");
  pages_.page("/picture", "image/png",
              std::string("\x89PNG\r\n\x1A\n", 8) + std::string(1000, 'x'));

  json::Document latin = dataOf(enrich(m, pages_.url("/latin")));
  EXPECT_EQ(json::getString(latin, "title"), "Caf\xC3\xA9 cr\xC3\xA8me");
  EXPECT_EQ(json::getString(latin, "charset"), "iso-8859-1");
  json::Document declared = dataOf(enrich(m, pages_.url("/declared")));
  EXPECT_EQ(json::getString(declared, "title"), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
  EXPECT_EQ(json::getString(declared, "charset"), "windows-1252");
  // A page that is no HTML gives its addresses only.
  auto picture = enrich(m, pages_.url("/picture"));
  ASSERT_EQ(picture.status, 200) << picture.body;
  // The whole object is compared, so an extra key such as a title or a charset would fail the test
  // too.
  EXPECT_EQ(json::stringify(dataOf(picture)), "{\"requestUrl\":\"" + pages_.url("/picture") +
                                                  "\",\"url\":\"" + pages_.url("/picture") + "\"}");
}

TEST_F(LinkEnrichmentTest, InternalAddressesAreRefusedBeforeAnyConnection) {
  // The allow-list is off by default: the page server itself is internal.
  TestMind m = ownMind("guard@example.com");
  // The page exists, so a request that slipped through would be answered and counted, not merely
  // fail to connect.
  pages_.page("/secret", "text/html", "<title>secret</title>");
  const std::string port = std::to_string(pages_.port());
  for (const std::string& url :
       {pages_.url("/secret"), "http://localhost:" + port + "/secret",
        "http://[::1]:" + port + "/secret", std::string("http://10.0.0.1/"),
        std::string("http://169.254.169.254/latest/meta-data/"),
        std::string("http://0.0.0.0:") + port, "http://[::ffff:127.0.0.1]:" + port + "/secret",
        std::string("http://192.168.1.1/"), std::string("http://2130706433:") + port + "/secret"}) {
    auto r = enrich(m, url);
    EXPECT_EQ(r.status, 400) << url << ": " << r.body;
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err")) << url;
  }
  // Schemes other than http and https are refused with the same status as internal addresses.
  for (const char* url :
       {"ftp://example.com/file", "file:///etc/passwd", "gopher://example.com/"}) {
    EXPECT_EQ(enrich(m, url).status, 400) << url;
  }
  EXPECT_EQ(pages_.totalHits(), 0) << "no request reached the page server";

  // The guard holds for a link made with enrichOnTheFly: the item is made,
  // named by its address, without metadata.
  auto made = sendForm("POST", "/core/resource", m.owner, m.token,
                       {{"url", pages_.url("/secret")}, {"enrichOnTheFly", "true"}});
  ASSERT_EQ(made.status, 200) << made.body;
  json::Document node = dataOf(made);
  EXPECT_EQ(json::getString(node, "name"), pages_.url("/secret"));
  // The fetch was refused, so the stored resource has neither data nor the enrichOnTheFly flag.
  // EnrichOnTheFlyKeepsTheFetchedMetadata shows the opposite case, where both are kept.
  EXPECT_EQ(json::member(*json::member(node, "resource"), "data"), nullptr);
  EXPECT_EQ(json::member(*json::member(node, "resource"), "enrichOnTheFly"), nullptr);
  EXPECT_EQ(pages_.totalHits(), 0);
}

TEST_F(LinkEnrichmentTest, EveryRedirectIsCheckedAgain) {
  allowPageServer();
  TestMind m = ownMind("hops@example.com");
  pages_.page("/secret", "text/html", "<title>secret</title>");
  const std::string port = std::to_string(pages_.port());
  struct Case {
    const char* name;
    std::string location;
  } cases[] = {
      // Only the name 127.0.0.1 is allowed, not other names of it.
      {"loopback by name", "http://localhost:" + port + "/secret"},
      {"IPv6 loopback", "http://[::1]:" + port + "/secret"},
      {"private", "http://10.0.0.1/"},
      {"metadata service", "http://169.254.169.254/latest/meta-data/"},
      {"another scheme", "file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    // The same path is pointed at a new target in each round, so the first hop is always an
    // allowed address and the target alone decides the result.
    pages_.redirect("/hop", c.location);
    auto r = enrich(m, pages_.url("/hop"));
    // A refused target gives 400, as it does for a direct request; the 422 of the next test stands
    // for a fetch that was permitted but failed.
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
  }
  EXPECT_EQ(pages_.hits("/secret"), 0);
  // One hit for each of the five cases: the first hop really was fetched, so the refusal came from
  // checking its Location.
  EXPECT_EQ(pages_.hits("/hop"), 5);
}

TEST_F(LinkEnrichmentTest, SlowEndlessHugeAndLoopingPagesFail) {
  // A short limit keeps the test quick and lies far below the 3000 ms pause of "/slow".
  allowPageServer(/*timeoutMs=*/400);
  TestMind m = ownMind("limits@example.com");
  pages_.on("/slow", [](PageServer& s, int fd) {
    if (s.pause(3000)) s.write(fd, PageServer::head(200, "text/html", 5) + "<p>x</p>");
  });
  // Sends headers without a length and then 64 KiB chunks until a write fails, which happens once
  // the client hangs up. Nothing in the answer announces its size, so the client has to stop by
  // itself.
  pages_.on("/endless", [](PageServer& s, int fd) {
    if (!s.write(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n")) {
      return;
    }
    std::string chunk(64 * 1024, 'a');
    while (s.write(fd, chunk)) {
    }
  });
  pages_.page("/huge", "text/html", "<title>big</title>" + std::string(2 * 1024 * 1024 + 1, ' '));
  // The title element takes 19 bytes, so the body is exactly 2 MiB (2097152 bytes) and must still
  // be accepted. "/huge" above is 19 bytes larger and must fail.
  pages_.page("/just-fits", "text/html",
              "<title>fits</title>" + std::string(2 * 1024 * 1024 - 19, ' '));
  // Builds a chain from "/loop0" to "/loop7". Starting at "/loop0" takes seven redirects, which is
  // too many; starting at "/loop2" takes five, which is still allowed.
  for (int i = 0; i < 7; ++i) {
    pages_.redirect("/loop" + std::to_string(i), "/loop" + std::to_string(i + 1));
  }
  pages_.page("/loop7", "text/html", "<title>end</title>");
  pages_.page("/gone", "text/html", "");
  // An error status fails the fetch even though the answer carries readable HTML.
  pages_.on("/gone", [](PageServer& s, int fd) {
    s.write(fd, PageServer::head(404, "text/html", 11) + "<p>gone</p>");
  });

  for (const char* path : {"/slow", "/endless", "/huge", "/loop0", "/gone"}) {
    auto started = std::chrono::steady_clock::now();
    auto r = enrich(m, pages_.url(path));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 422) << path << ": " << r.body;
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err")) << path;
    // The bound equals the pause of "/slow", so a client that waited for that answer could not
    // pass.
    EXPECT_LT(took, std::chrono::seconds(3)) << path << " is cut off by the time limit";
  }
  // Five redirects are followed; the server is still well afterwards.
  EXPECT_EQ(json::getString(dataOf(enrich(m, pages_.url("/loop2"))), "title"), "end");
  EXPECT_EQ(json::getString(dataOf(enrich(m, pages_.url("/just-fits"))), "title"), "fits");
}

TEST_F(LinkEnrichmentTest, EnrichOnTheFlyKeepsTheFetchedMetadata) {
  allowPageServer();
  TestMind m = ownMind("onthefly@example.com");
  pages_.page("/a", "text/html", kArticle);
  auto r = sendForm("POST", "/core/resource", m.owner, m.token,
                    {{"url", pages_.url("/a")}, {"enrichOnTheFly", "true"}});
  ASSERT_EQ(r.status, 200) << r.body;
  const json::Value& resource = *json::member(dataOf(r), "resource");
  // The flag stays on the resource when the fetch succeeded, and the metadata is stored beside it
  // under "data".
  EXPECT_TRUE(json::getBool(resource, "enrichOnTheFly"));
  EXPECT_EQ(json::getString(resource, "type"), "Link");
  EXPECT_EQ(json::getString(*json::member(resource, "data"), "title"), "A field guide to moths");
  // Creating the item fetches the page once, not a second time for the stored copy.
  EXPECT_EQ(pages_.hits("/a"), 1);
}

TEST(AddressGuard, RefusesEveryInternalRange) {
  struct Case {
    const char* address;
    // Text that does not parse as an address counts as not allowed, so the guard fails closed.
    bool allowed;
  } cases[] = {
      {"93.184.216.34", true},
      {"8.8.8.8", true},
      {"2606:4700::1111", true},
      {"127.0.0.1", false},
      {"127.255.0.9", false},
      {"10.0.0.1", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.168.0.1", false},
      {"169.254.169.254", false},
      {"100.64.0.1", false},
      {"100.100.100.200", false},
      {"0.0.0.0", false},
      {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"198.18.0.1", false},
      {"192.0.2.1", false},
      {"::", false},
      {"::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:8.8.8.8", true},
      {"::127.0.0.1", false},
      {"fe80::1", false},
      {"fc00::1", false},
      {"fd00:ec2::254", false},
      {"ff02::1", false},
      {"64:ff9b::a00:1", false},
      {"64:ff9b::808:808", true},
      {"2002:a00:1::", false},
      {"2001:db8::1", false},
      {"2001::1", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPublicAddressText(c.address), c.allowed) << c.address;
}

TEST(PageMetadata, ResolvesReferencesByTheRules) {
  const std::string base = "https://ex.com/a/b/page.html?q=1";
  struct Case {
    // A relative path replaces the last segment of the base and drops its query; "../up.png"
    // climbs from /a/b/ to /a/. A reference of just a query keeps page.html and replaces q=1.
    const char* reference;
    // An empty result means there is no usable address. That covers javascript: and data:
    // references, and also the empty reference, which does not resolve to the page itself.
    const char* resolved;
  } cases[] = {
      {"favicon.ico", "https://ex.com/a/b/favicon.ico"},
      {"/favicon.ico", "https://ex.com/favicon.ico"},
      {"../up.png", "https://ex.com/a/up.png"},
      {"//cdn.ex.com/f.ico", "https://cdn.ex.com/f.ico"},
      {"https://other.org/i.png", "https://other.org/i.png"},
      {"?v=2", "https://ex.com/a/b/page.html?v=2"},
      {"javascript:alert(1)", ""},
      {"data:image/png;base64,AAAA", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveAddress(base, c.reference), c.resolved) << c.reference;
}

TEST(PageMetadata, DeepAndBrokenMarkupIsRead) {
  std::string deep = "<title>deep</title>";
  // None of the 20000 elements is closed, so they nest to that depth. Code that recursed once per
  // level could exhaust the stack here.
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  deep += "<h3>bottom</h3>";
  IEnrichmentResource page = readPageMetadata(deep, "", "https://ex.com/");
  EXPECT_EQ(page.title.value_or(""), "deep");
  IEnrichmentResource broken =
      readPageMetadata("<title>un<b>closed<meta name=description content=x", "", "https://ex.com/");
  // Neither the title nor the meta tag is closed. The test asks just that some title comes back
  // and leaves its exact text open.
  EXPECT_TRUE(broken.title.has_value());
}

}  // namespace
}  // namespace corvexa::server::testing
