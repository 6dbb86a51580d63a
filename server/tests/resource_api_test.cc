// The resource endpoints on the real server: link and file items from the
// multipart form, the type the server decides, the refusals that store
// nothing, who may create, and the link metadata read.
#include <gtest/gtest.h>

#include <filesystem>

#include "content_fixture.h"

namespace corvexa::server::testing {
namespace {

// Sends multipart forms to the resource endpoint and checks the item and resource they create,
// what later reads return, and the files behind them. Most tests go through made, which expects
// success and hands back the new node; create gives the raw reply for refusals. The member helpers
// turn JSON values into text for comparison, while stored and filesKept look past the API at the
// database and the file directory, to show that a refused form left nothing behind. The two byte
// strings are the smallest samples used where the server judges a file by its content.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\1", 20);
// The length is given because the bytes begin with a zero, at which a plain C string would end.
// The literal is split since the f of "ftyp" would otherwise join the hex escape.
const std::string kMp4(
    "\0\0\0\x18"
    "ftypmp42",
    12);

class ResourceApiTest : public ContentFixture {
 protected:
  // Posts as the mind's owner with that mind's token. The order of the parts is the order in which
  // they are sent, which matters where a name occurs twice.
  HttpResult create(const TestMind& m, const std::vector<Part>& parts) {
    return sendForm("POST", "/core/resource", m.owner, m.token, parts);
  }
  json::Document made(const TestMind& m, const std::vector<Part>& parts) {
    auto r = create(m, parts);
    EXPECT_EQ(r.status, 200) << r.body;
    return dataOf(r);
  }
  // Returns the member as JSON text, so expected strings keep their quotes, as in "\"teal\"". A
  // missing member gives "<absent>", which sets it apart from one that is null.
  static std::string member(const json::Value& v, const char* name) {
    const json::Value* m = json::member(v, name);
    return m ? json::stringify(*m) : "<absent>";
  }
  static std::string resourceMember(const json::Value& node, const char* name) {
    const json::Value* res = json::member(node, "resource");
    return res ? member(*res, name) : "<no resource>";
  }
  // The node with `id` in the mind's compact read.
  json::Document compactNode(const TestMind& m, const std::string& id) {
    auto r = as(m, "GET", "knowledge-base/" + m.id + "/compact");
    EXPECT_EQ(r.status, 200) << r.body;
    json::Document data = dataOf(r);
    json::Document out;
    for (const auto& n : (*json::member(data, "nodes")).GetArray()) {
      if (json::getString(n, "id") == id) out.CopyFrom(n, out.GetAllocator());
    }
    return out;
  }
  // Adds the nodes and resources rows of the mind: 0 means that neither was written, and one
  // created resource counts 2, its item and itself.
  int64_t stored(const TestMind& m) {
    return count("SELECT COUNT(*) FROM nodes WHERE mind_id = ?1", m.id) +
           count("SELECT COUNT(*) FROM resources WHERE mind_id = ?1", m.id);
  }
  // Counts the entries directly in the files directory, whoever they belong to, so it is only
  // useful as a comparison of before and after. The directory must exist, or the iterator throws.
  size_t filesKept() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(server_->dataDir() / "files"))
      ++n;
    return n;
  }
};

// Fills in nearly every part a link can have, then compares the reply of the creation with the
// compact read and the single read, so that the three cannot drift apart.
TEST_F(ResourceApiTest, LinkKeepsItsFieldsAndReadsBackTheSameEverywhere) {
  TestMind m = ownMind("links@example.com");
  json::Document node =
      made(m, {{"url", "https://www.youtube.com/watch?v=abc"},
               {"name", "A talk"},
               {"icon", "YoutubeDefault"},
               {"contents", R"([{"type":"paragraph","children":[{"text":"notes"}]}])"},
               {"description", "What the page says"},
               {"previewUrl", "https://img.test/explicit.png"},
               {"data", R"({"title":"A talk","favicons":[{"rel":"icon","href":"/f.ico"}]})"},
               {"color", "teal"},
               {"thumbnail", "https://img.test/thumb.png"},
               {"previewUrl", "https://img.test/thumb.png"}});
  EXPECT_EQ(member(node, "type"), R"("Resource")");
  EXPECT_EQ(member(node, "name"), R"("A talk")");
  EXPECT_EQ(member(node, "icon"), R"("YoutubeDefault")");
  EXPECT_EQ(member(node, "color"), R"("teal")");
  EXPECT_EQ(member(node, "description"), R"("What the page says")");
  EXPECT_EQ(member(node, "thumbnail"), R"("https://img.test/thumb.png")");
  // contents and data were sent as JSON text and come back as JSON with the same order of members;
  // a comparison of text would notice a reordering.
  EXPECT_EQ(member(node, "contents"), R"([{"type":"paragraph","children":[{"text":"notes"}]}])");
  EXPECT_EQ(member(node, "suggestion"), "false");
  EXPECT_EQ(member(node, "areaMappings"), "[]");
  EXPECT_EQ(resourceMember(node, "url"), R"("https://www.youtube.com/watch?v=abc")");
  EXPECT_EQ(resourceMember(node, "type"), R"("YoutubeLink")");
  EXPECT_EQ(resourceMember(node, "previewUrl"), R"("https://img.test/explicit.png")")
      << "the first preview address given wins over the copy of the thumbnail";
  EXPECT_EQ(resourceMember(node, "data"),
            R"({"title":"A talk","favicons":[{"rel":"icon","href":"/f.ico"}]})");

  std::string id = json::getString(node, "id");
  json::Document compact = compactNode(m, id);
  ASSERT_TRUE(compact.IsObject()) << "the new item is in the compact read";
  // The compact read leaves a link's page metadata out; the rest is the same.
  json::Document withoutData;
  // Works on a copy, since node is compared again further down with its data in place. EraseMember
  // keeps the order of the remaining members, which the comparison of text needs.
  withoutData.CopyFrom(*json::member(node, "resource"), withoutData.GetAllocator());
  withoutData.EraseMember("data");
  EXPECT_EQ(member(compact, "resource"), json::stringify(withoutData));
  EXPECT_EQ(member(compact, "name"), member(node, "name"));
  EXPECT_EQ(member(compact, "thumbnail"), member(node, "thumbnail"));
  json::Document read = dataOf(as(m, "GET", "node/" + id));
  EXPECT_EQ(member(read, "resource"), member(node, "resource"));

  // Only the copy of the thumbnail: that becomes the preview.
  json::Document second = made(m, {{"url", "https://example.org/page"},
                                   {"thumbnail", "https://img.test/t.png"},
                                   {"previewUrl", "https://img.test/t.png"}});
  EXPECT_EQ(resourceMember(second, "previewUrl"), R"("https://img.test/t.png")");
  EXPECT_EQ(member(second, "name"), R"("https://example.org/page")") << "named by its address";
  EXPECT_EQ(resourceMember(second, "enrichOnTheFly"), "<absent>");
}

// Checks that the type depends on the host alone, not on text that looks like a known host
// elsewhere in the address.
TEST_F(ResourceApiTest, LinkTypeComesFromTheHost) {
  TestMind m = ownMind("hosts@example.com");
  struct Case {
    const char* url;
    const char* type;
  } cases[] = {
      {"https://www.youtube.com/watch?v=1", "YoutubeLink"},
      {"https://m.youtube.com/watch?v=1", "YoutubeLink"},
      {"https://youtu.be/xyz", "YoutubeLink"},
      {"https://vimeo.com/123", "YoutubeLink"},
      {"HTTPS://VIMEO.COM:443/123", "YoutubeLink"},
      {"https://en.wikipedia.org/wiki/Map", "WikiLink"},
      {"https://wikipedia.org/", "WikiLink"},
      {"https://notyoutube.com/watch", "Link"},
      {"https://wikipedia.org.evil.test/wiki", "Link"},
      {"https://example.com/youtube.com", "Link"},
      {"https://youtube.com@evil.test/", "Link"},
      {"https://www.instagram.com/p/Cabc/", "EmbedReactSocial"},
      {"https://instagr.am/p/Cabc/", "EmbedReactSocial"},
      {"https://x.com/someone/status/1", "EmbedReactSocial"},
      {"https://twitter.com/someone/status/1", "EmbedReactSocial"},
      {"https://www.linkedin.com/posts/a-b", "EmbedReactSocial"},
      {"https://www.tiktok.com/@a/video/1", "EmbedReactSocial"},
      {"https://pin.it/abc", "EmbedReactSocial"},
      {"https://www.facebook.com/a/posts/1", "EmbedReactSocial"},
      {"https://evil.test/?x=instagram.com", "Link"},
      {"https://notx.com/status/1", "Link"},
      {"https://instagram.com.evil.test/p/1", "Link"},
  };
  for (const auto& c : cases) {
    // The icon is the same for all cases, so it cannot be what sets the type.
    json::Document node = made(m, {{"url", c.url}, {"icon", "LinkDefault"}});
    EXPECT_EQ(resourceMember(node, "type"), std::string("\"") + c.type + "\"") << c.url;
  }
}

// Uploads one file of each kind, then fetches it from the address in the reply, so that both the
// type and the stored bytes are checked.
TEST_F(ResourceApiTest, FileIsStoredAsAnUploadAndTypedByItsBytes) {
  TestMind m = ownMind("files@example.com");
  // The declared type is sent along but not trusted: the expected type follows the bytes, and what
  // is none of the special kinds becomes "File".
  struct Case {
    const char* fileName;
    const char* declared;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"shot.png", "image/png", kPng, "Image"},
      {"paper.pdf", "application/pdf", "%PDF-1.7\n", "PDF"},
      {"clip.mp4", "video/mp4", kMp4, "Video"},
      {"song.mp3", "audio/mpeg", "ID3\x04\0\0", "Audio"},
      {"notes.txt", "text/plain", "plain words\n", "File"},
      // The declared type does not decide: these bytes are a picture.
      {"fake.pdf", "application/pdf", kPng, "Image"},
  };
  for (const auto& c : cases) {
    json::Document node =
        made(m, {{"file", c.bytes, c.fileName, c.declared}, {"icon", "FileDefault"}});
    EXPECT_EQ(resourceMember(node, "type"), std::string("\"") + c.type + "\"") << c.fileName;
    EXPECT_EQ(member(node, "name"), std::string("\"") + c.fileName + "\"")
        << "named by the file without a name part";
    std::string url = json::getString(*json::member(node, "resource"), "url");
    // The address is absolute, while the test client takes a path, so the origin is cut off in
    // front. An ASSERT, since the cut would be meaningless if the address began otherwise.
    ASSERT_EQ(url.rfind(origin() + "/files/", 0), 0u) << url;
    auto file = client().get(url.substr(origin().size()));
    EXPECT_EQ(file.status, 200) << c.fileName;
    EXPECT_EQ(file.body, c.bytes) << c.fileName;
    EXPECT_EQ(file.header("x-content-type-options"), "nosniff");
  }
  // A name part wins; a picture part becomes the item's picture.
  json::Document named = made(m, {{"file", "%PDF-1.4\n", "x.pdf", "application/pdf"},
                                  {"name", "Annual report"},
                                  {"thumbnailUpload", kPng, "cover.png", "image/png"}});
  EXPECT_EQ(member(named, "name"), R"("Annual report")");
  std::string thumbnail = json::getString(named, "thumbnail");
  ASSERT_EQ(thumbnail.rfind(origin() + "/files/", 0), 0u) << thumbnail;
  EXPECT_EQ(client().get(thumbnail.substr(origin().size())).body, kPng);
  // The picture is stored as an upload of its own, apart from the PDF it belongs to.
  EXPECT_NE(thumbnail, json::getString(*json::member(named, "resource"), "url"));
}

// An item moved to another mind is made again from its stored file's
// address: it keeps the kind of the file, not that of a web page.
TEST_F(ResourceApiTest, AStoredFilesAddressKeepsItsKind) {
  TestMind m = ownMind("mover@example.com");
  json::Document pdf = made(m, {{"file", "%PDF-1.7\n", "a.pdf", "application/pdf"}});
  std::string url = json::getString(*json::member(pdf, "resource"), "url");
  // A file name after the key does not hide the stored file, so both addresses give "PDF". An
  // address under /files/ with no file behind it is not refused but becomes a plain "Link".
  struct Case {
    std::string url;
    const char* type;
  } cases[] = {
      {url, "PDF"},
      {url + "/a.pdf", "PDF"},
      {origin() + "/files/" + std::string(43, 'A'), "Link"},  // no such file
      {origin() + "/files/not-a-key", "Link"},
  };
  for (const auto& c : cases) {
    json::Document node = made(m, {{"url", c.url}, {"name", "moved"}, {"icon", "LinkDefault"}});
    EXPECT_EQ(resourceMember(node, "type"), std::string("\"") + c.type + "\"") << c.url;
    // The address is kept as it was sent, with the trailing file name where there was one, not
    // shortened to that of the file.
    EXPECT_EQ(resourceMember(node, "url"), "\"" + c.url + "\"");
  }
}

// Follows one resource through read, change, refusals and removal. The order matters: the refused
// deletes come while the resource still exists, so the later 200 and 404 show that only the
// owner's delete took effect.
TEST_F(ResourceApiTest, ReadChangeAndRemoveByTheResourcesOwnId) {
  TestMind m = ownMind("records@example.com");
  json::Document link =
      made(m, {{"url", "https://example.org/a"}, {"data", R"({"title":"A page"})"}});
  json::Document file = made(m, {{"file", kPng, "a.png", "image/png"}});
  // A resource has its own id besides that of its item. The resource paths take this one, the node
  // paths the other.
  const std::string linkId = json::getString(*json::member(link, "resource"), "id");
  const std::string nodeId = json::getString(link, "id");
  ASSERT_FALSE(linkId.empty());

  auto one = as(m, "GET", "resource/" + linkId);
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(json::getString(dataOf(one), "url"), "https://example.org/a");
  EXPECT_EQ(json::getString(dataOf(one), "nodeId"), nodeId);
  auto all = as(m, "GET", "resource");
  ASSERT_EQ(all.status, 200) << all.body;
  json::Document list = dataOf(all);
  // Both resources of the mind, in the order they were made: the link, then the picture.
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(json::getString(list[0], "type"), "Link");
  EXPECT_EQ(json::getString(list[1], "type"), "Image");

  // The id and createdAt sent along do not make the request fail, but they change nothing, as the
  // check of the id below shows. This differs from url and type, which are refused with 400.
  auto changed = as(m, "PATCH", "resource/" + linkId,
                    R"({"previewUrl":"https://img.test/p.png","data":{"title":"New"},)"
                    R"("linkPreviewData":{"title":"T","description":"D","image":"","url":"u"},)"
                    R"("id":"ignored","createdAt":"ignored"})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  json::Document after = dataOf(changed);
  EXPECT_EQ(json::getString(after, "previewUrl"), "https://img.test/p.png");
  EXPECT_EQ(json::getString(*json::member(after, "linkPreviewData"), "title"), "T");
  EXPECT_EQ(json::getString(*json::member(after, "data"), "title"), "New");
  EXPECT_EQ(json::getString(after, "id"), linkId);
  // The item's own read shows the same change.
  EXPECT_EQ(resourceMember(dataOf(as(m, "GET", "node/" + nodeId)), "previewUrl"),
            R"("https://img.test/p.png")");

  // url and type are fixed once the resource exists. The other three name members that may change
  // but give them the wrong kind of value: a number for the address, an array or a text where an
  // object is expected.
  struct Refusal {
    const char* body;
    int status;
  } refusals[] = {
      {R"({"url":"https://elsewhere.test/"})", 400},
      {R"({"type":"PDF"})", 400},
      {R"({"previewUrl":12})", 400},
      {R"({"data":[1]})", 400},
      {R"({"linkPreviewData":"text"})", 400},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(as(m, "PATCH", "resource/" + linkId, c.body).status, c.status) << c.body;
  }
  EXPECT_EQ(json::getString(dataOf(as(m, "GET", "resource/" + linkId)), "url"),
            "https://example.org/a")
      << "a refused change changes nothing";

  // Another mind's token, a viewer, an unknown id.
  TestMind other = ownMind("records-other@example.com");
  // To another mind the resource does not exist: the same 404 as for an unknown id, not a 403 that
  // would confirm it. A viewer of the same mind may read it, so a refused change is a 403 there.
  EXPECT_EQ(as(other, "GET", "resource/" + linkId).status, 404);
  EXPECT_EQ(as(other, "DELETE", "resource/" + linkId).status, 404);
  Member viewer = joinAs(m.owner, m.id, "records-viewer@example.com", MindRole::kViewer);
  const std::string viewerToken = mindToken(viewer.user, m.id);
  EXPECT_EQ(mindCall("GET", "/core/resource/" + linkId, viewer.user, viewerToken).status, 200);
  EXPECT_EQ(mindCall("PATCH", "/core/resource/" + linkId, viewer.user, viewerToken,
                     R"({"previewUrl":null})")
                .status,
            403);
  EXPECT_EQ(mindCall("DELETE", "/core/resource/" + linkId, viewer.user, viewerToken).status, 403);
  EXPECT_EQ(as(m, "GET", "resource/no-such-id").status, 404);

  auto removed = as(m, "DELETE", "resource/" + linkId);
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(as(m, "GET", "resource/" + linkId).status, 404);
  EXPECT_EQ(as(m, "DELETE", "resource/" + linkId).status, 404);
  // Only the picture is left. Removing a resource does not remove its item, which the node path
  // still finds.
  EXPECT_EQ(dataOf(as(m, "GET", "resource")).Size(), 1u);
  EXPECT_EQ(as(m, "GET", "node/" + nodeId).status, 200) << "the item stays";
}

// A form is refused as a whole: one bad part means that the good parts beside it are not kept
// either.
TEST_F(ResourceApiTest, RefusedFormsStoreNothing) {
  // The low limit lets a 2,000-byte text go past it, while the small samples of the other cases
  // stay well below and are refused for their own reason.
  restart([](Settings& s) { s.uploadMaxBytes = 1000; });
  TestMind m = ownMind("refused@example.com");
  // Taken after the restart and the creation of the mind, so a difference at the end can only come
  // from the forms.
  const size_t filesBefore = filesKept();
  // 400 stands for a part with an unusable value, 415 for bytes of an unaccepted kind and 413 for
  // size. The cases that pair a good part with a bad one matter most: a valid picture with broken
  // data must not leave the picture on disk, nor a valid address with a wrong thumbnail leave an
  // item.
  struct Case {
    const char* name;
    std::vector<Part> parts;
    int status;
  } cases[] = {
      {"no file and no url", {{"name", "x"}}, 400},
      {"not a web address", {{"url", "example.com/page"}}, 400},
      {"unknown bytes", {{"file", std::string("\x01\x02\x03", 3), "a.bin", "image/png"}}, 415},
      {"a page is no accepted file",
       {{"file", std::string("<svg>\0</svg>", 12), "a.svg", "image/svg+xml"}},
       415},
      {"past the upload limit", {{"file", std::string(2000, 'a'), "big.txt", "text/plain"}}, 413},
      {"picture that is no JPEG or PNG",
       {{"url", "https://example.com"}, {"thumbnailUpload", "%PDF-1.4\n", "p.png", "image/png"}},
       415},
      {"contents not JSON", {{"url", "https://example.com"}, {"contents", "{not json"}}, 400},
      {"contents not a document", {{"url", "https://example.com"}, {"contents", "{}"}}, 400},
      {"data not an object", {{"url", "https://example.com"}, {"data", "[1,2]"}}, 400},
      {"data not JSON", {{"file", kPng, "a.png", "image/png"}, {"data", "title=x"}}, 400},
      {"unknown colour", {{"url", "https://example.com"}, {"color", "plaid"}}, 400},
      {"unknown icon", {{"url", "https://example.com"}, {"icon", "NoSuchIcon"}}, 400},
  };
  for (const auto& c : cases) {
    auto r = create(m, c.parts);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
  }
  EXPECT_EQ(stored(m), 0) << "no item or resource row";
  EXPECT_EQ(filesKept(), filesBefore) << "no file kept";
  // The uploads table is checked by user, as a row there could be left behind even when the file
  // itself is gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM uploads WHERE user_id = ?1", m.owner.userId), 0);
}

// Tries the same two forms with several users and tokens. 403 means that the token is good but the
// role may not write; 401 means that the token is missing or does not belong to the user who shows
// it.
TEST_F(ResourceApiTest, OnlyWritersOfTheTokensOwnMindCreate) {
  TestMind m = ownMind("owner@example.com");
  Member viewer = joinAs(m.owner, m.id, "viewer@example.com", MindRole::kViewer);
  Member editor = joinAs(m.owner, m.id, "editor@example.com", MindRole::kEditor);
  TestMind other = ownMind("other@example.com");
  const std::vector<Part> link = {{"url", "https://example.com/a"}};
  const std::vector<Part> file = {{"file", kPng, "a.png", "image/png"}};

  // Link and file are both tried, so that neither form gets round the check.
  for (const auto* parts : {&link, &file}) {
    EXPECT_EQ(sendForm("POST", "/core/resource", viewer.user, mindToken(viewer.user, m.id), *parts)
                  .status,
              403);
    // A token of another mind, shown by someone it was not issued to.
    EXPECT_EQ(sendForm("POST", "/core/resource", m.owner, other.token, *parts).status, 401);
    EXPECT_EQ(sendForm("POST", "/core/resource", m.owner, "", *parts).status, 401);
  }
  // Both minds are checked, because a form sent with the token of the other mind could have been
  // stored there. This must come before the editor's successful creation.
  EXPECT_EQ(stored(m), 0);
  EXPECT_EQ(stored(other), 0);

  auto r = sendForm("POST", "/core/resource", editor.user, mindToken(editor.user, m.id), link);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(stored(m), 2) << "the editor's item and its resource";
}

// Covers only the refusals of the metadata read; no case expects a page to be fetched.
TEST_F(ResourceApiTest, EnrichmentChecksTheAddressAndWhoAsks) {
  TestMind m = ownMind("enrich@example.com");
  for (const char* bad : {"", "?url=", "?url=example.com", "?url=ftp%3A%2F%2Fexample.com",
                          "?other=https%3A%2F%2Fexample.com"}) {
    EXPECT_EQ(as(m, "GET", std::string("resource/enrichment") + bad).status, 400) << bad;
  }
  // A viewer may read (here: is refused the internal address like anyone);
  // without a mind token nobody may.
  Member viewer = joinAs(m.owner, m.id, "reader@example.com", MindRole::kViewer);
  // The 400 is the point here: the viewer gets past the role check and is stopped at the address.
  // A 403 would mean that viewers may not ask at all.
  EXPECT_EQ(mindCall("GET", "/core/resource/enrichment?url=http%3A%2F%2F10.0.0.1%2F", viewer.user,
                     mindToken(viewer.user, m.id))
                .status,
            400);
  // The address is a proper https one, so the 401 comes from the missing token alone.
  EXPECT_EQ(mindCall("GET", "/core/resource/enrichment?url=https%3A%2F%2Fa.io", m.owner, "").status,
            401);
}

// The stored file of a resource, asked for with `range`.
TEST_F(ResourceApiTest, FilesAreServedInRangesAndSafely) {
  TestMind m = ownMind("ranges@example.com");
  // Nine bytes up to and including the line break, ten digits and the letters a to k. Offset 9 is
  // therefore the first digit and offset 29, the last one, is "k".
  const std::string bytes = "%PDF-1.7\n0123456789abcdefghijk";  // 30 bytes
  json::Document node = made(m, {{"file", bytes, "doc.pdf", "application/pdf"}});
  std::string path =
      json::getString(*json::member(node, "resource"), "url").substr(origin().size());
  // Both ends of a range are inclusive, so 0-3 is four bytes. A suffix counts from the end: -5
  // starts at 30 - 5 = 25. An end past the file is cut to 29, and a suffix longer than the file
  // gives all of it, still as 206. A start at 30 or later and a suffix of 0 select nothing and
  // give 416 with the size alone. A number too large to hold counts as malformed and gets the
  // whole file, not 416.
  struct Case {
    const char* range;
    int status;
    std::string body;
    const char* contentRange;
  } cases[] = {
      {"bytes=0-3", 206, bytes.substr(0, 4), "bytes 0-3/30"},
      {"bytes=9-", 206, bytes.substr(9), "bytes 9-29/30"},
      {"bytes=-5", 206, bytes.substr(25), "bytes 25-29/30"},
      {"bytes=-100", 206, bytes, "bytes 0-29/30"},
      {"bytes=20-1000", 206, bytes.substr(20), "bytes 20-29/30"},
      {"bytes=29-29", 206, "k", "bytes 29-29/30"},
      {"bytes=30-", 416, "", "bytes */30"},
      {"bytes=1000-2000", 416, "", "bytes */30"},
      {"bytes=-0", 416, "", "bytes */30"},
      // Lists, other units and malformed values get the whole file.
      {"bytes=0-1,4-5", 200, bytes, ""},
      {"bytes=5-2", 200, bytes, ""},
      {"bytes=abc", 200, bytes, ""},
      {"items=0-3", 200, bytes, ""},
      {"bytes=99999999999999999999999-", 200, bytes, ""},
  };
  for (const auto& c : cases) {
    auto r = client().request("GET", path, "", {std::string("Range: ") + c.range});
    EXPECT_EQ(r.status, c.status) << c.range;
    // The body of a 416 is left open; the test fixes only its status and headers.
    if (c.status != 416) {
      EXPECT_EQ(r.body, c.body) << c.range;
    }
    EXPECT_EQ(r.header("content-range"), c.contentRange) << c.range;
    // The header offers ranges on the full and the partial reply, and is expected to be missing,
    // read here as an empty string, on a 416.
    EXPECT_EQ(r.header("accept-ranges"), c.status == 416 ? "" : "bytes") << c.range;
  }

  // Pictures, video, audio and PDF show in place; everything else is a
  // download, text among it.
  struct Disposition {
    const char* fileName;
    std::string bytes;
    const char* type;
    const char* disposition;
  } dispositions[] = {
      {"a.pdf", bytes, "application/pdf", "inline"},
      {"a.png", kPng, "image/png", "inline"},
      {"a.mp4", kMp4, "video/mp4", "inline"},
      {"a.mp3", std::string("ID3\x04\0\0", 6), "audio/mpeg", "inline"},
      {"page.html", "<html><script>alert(1)</script></html>\n", "text/plain; charset=utf-8",
       "attachment"},
  };
  for (const auto& d : dispositions) {
    // All of them are declared as text/html, so the content type in the reply must come from the
    // bytes. The page of markup is served as plain text and as a download, which keeps a browser
    // from running its script on this origin.
    json::Document n = made(m, {{"file", d.bytes, d.fileName, "text/html"}});
    auto r =
        client().get(json::getString(*json::member(n, "resource"), "url").substr(origin().size()));
    EXPECT_EQ(r.header("content-type"), d.type) << d.fileName;
    EXPECT_EQ(r.header("content-disposition"), d.disposition) << d.fileName;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << d.fileName;
  }
}

}  // namespace
}  // namespace corvexa::server::testing
