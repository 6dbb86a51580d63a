// Uploads on the real server, and finding a file's type from its bytes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "account_fixture.h"
#include "corvexa/server/upload/file_type.h"

namespace corvexa::server::testing {
namespace {

// The explicit length keeps the zero bytes that a bare literal would end at: 8 bytes of signature,
// 4 of chunk length, 4 of "IHDR" and 4 of width make 20.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\1", 20);

std::string form(const std::string& field, const std::string& fileName, const std::string& type,
                 const std::string& bytes) {
  // The boundary xyz must match the one upload() names in its Content-Type header. The arguments
  // go in unescaped, so a quote or line break in a name would change the form's structure.
  return "--xyz\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName +
         "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n--xyz--\r\n";
}

class UploadTest : public AccountFixture {
 protected:
  // Sends the body exactly as given, which lets tests pass broken forms as well as those built by
  // form().
  HttpResult upload(const std::string& token, const std::string& body) {
    return client().request(
        "POST", "/core/upload", body,
        {"Authorization: Bearer " + token, "Content-Type: multipart/form-data; boundary=xyz"});
  }
  // The path of a file address, for the test client.
  std::string pathOf(const std::string& url) { return url.substr(origin().size()); }
  // Counts whatever lies in tmp/, under any name, so it notices a leftover copy of the body as
  // well as a leftover file part.
  size_t tmpEntries() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(server_->dataDir() / "tmp"))
      ++n;
    return n;
  }
};

TEST_F(UploadTest, StoresUnderARandomKeyAndServesWithTheFoundType) {
  SignedIn s = account();
  // The file name tries to climb out of the directory and the declared type is text/html, while
  // the bytes are a PNG. Neither claim may influence where the file lands or how it is served.
  auto r = upload(s.idToken, form("file", "../../etc/passwd.html", "text/html", kPng));
  ASSERT_EQ(r.status, 200) << r.body;
  std::string url = json::getString(dataOf(r), "url");
  ASSERT_EQ(url.rfind(origin() + "/files/", 0), 0u) << url;
  std::string key = url.substr((origin() + "/files/").size());
  EXPECT_EQ(key.size(), 43u);
  // Without a dot or slash the key can be neither a path nor a name with an extension, so nothing
  // of the client's file name has survived in it.
  EXPECT_EQ(key.find_first_of("./"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(server_->dataDir() / "files" / key));

  // A name may follow the key in the address. It is decoration only: both forms must give the same
  // bytes and headers.
  for (const std::string& path : {pathOf(url), pathOf(url) + "/any-name.png"}) {
    auto file = client().get(path);
    EXPECT_EQ(file.status, 200) << path;
    EXPECT_EQ(file.body, kPng);
    EXPECT_EQ(file.header("content-type"), "image/png");
    EXPECT_EQ(file.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(file.header("content-disposition"), "inline");
  }
  EXPECT_EQ(tmpEntries(), 0u) << "no body or part left in tmp/";

  // The same bytes from the same user again: equal content is not merged into one address.
  auto second = upload(s.idToken, form("file", "a.png", "image/png", kPng));
  EXPECT_NE(json::getString(dataOf(second), "url"), url) << "every upload gets its own key";
}

TEST_F(UploadTest, OnlyPicturesAreStoredHere) {
  SignedIn s = account();
  // Accepted resource files that are no pictures: those become resources.
  for (const std::string& bytes :
       {std::string("%PDF-1.7\n"), std::string("<html><script>alert(1)</script></html>\n"),
        std::string("ID3\x04\0\0", 6)}) {
    // All three claim to be image/png, so the 415 can come only from what the bytes show.
    auto r = upload(s.idToken, form("file", "a.png", "image/png", bytes));
    EXPECT_EQ(r.status, 415) << json::quote(bytes) << ": " << r.body;
  }
  const std::string jpeg("\xFF\xD8\xFF\xE0rest", 8);
  auto r = upload(s.idToken, form("file", "photo.jpg", "image/jpeg", jpeg));
  ASSERT_EQ(r.status, 200) << r.body;
  auto file = client().get(pathOf(json::getString(dataOf(r), "url")));
  EXPECT_EQ(file.header("content-type"), "image/jpeg");
  EXPECT_EQ(file.body, jpeg);
}

// A client that asks before sending its body (as curl does for large
// ones) is told to go on at once, instead of waiting for its own time-out.
TEST_F(UploadTest, AnswersExpectContinueBeforeTheBody) {
  SignedIn s = account();
  const std::string body = form("file", "a.png", "image/png", kPng);
  // A plain socket is used because the test must stop between the head and the body and look at
  // the interim answer.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server_->port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // If nothing arrives within 300 ms, recv returns -1 and the assertion below fails instead of the
  // test hanging.
  timeval timeout{0, 300 * 1000};  // well under curl's one second
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string head = "POST /core/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                     s.idToken +
                     "\r\nContent-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n";
  ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  char buffer[4096];
  ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0) << "no interim answer before the body";
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)).rfind("HTTP/1.1 100 Continue", 0), 0u);
  ASSERT_EQ(::send(fd, body.data(), body.size(), 0), static_cast<ssize_t>(body.size()));
  // The final answer comes after the upload has been handled, so it gets a more patient limit than
  // the interim one.
  timeval longer{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &longer, sizeof longer);
  std::string answer;
  // TCP may deliver the answer in several pieces, so they are collected until the address shows
  // up. Stopping there avoids waiting for the server to close the connection; a time-out or a
  // close ends the loop too.
  while (answer.find("\"url\"") == std::string::npos &&
         (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

// The file part is written to its temporary file while the body is still
// arriving (no copy of the whole body first), and a body that stops half-way
// leaves nothing behind once its connection ends.
TEST_F(UploadTest, WritesTheFileAsTheBodyArrivesAndDropsItWhenCut) {
  SignedIn s = account();
  // The part's head, a PNG start and 512 KiB of filler, without a closing delimiter: the file part
  // is still open when the sending stops.
  const std::string start =
      "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n\r\n" +
      kPng + std::string(512 * 1024, 'p');
  // Promises 1 MiB more than is ever sent, so the server has to keep waiting for the rest.
  const uint64_t declared = start.size() + 1024 * 1024;
  {
    // The block limits the connection's lifetime: leaving it is what cuts the upload, and the
    // cleanup is awaited after it.
    RawConnection raw(server_->port());
    ASSERT_TRUE(raw.send("POST /core/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                         s.idToken +
                         "\r\nContent-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
                         std::to_string(declared) + "\r\n\r\n" + start));
    // What is in tmp/ while the rest of the body is awaited.
    auto partWritten = [&] {
      for (const auto& e : std::filesystem::directory_iterator(server_->dataDir() / "tmp")) {
        std::string name = e.path().filename().string();
        // The part has 20 + 524288 bytes so far. Asking for 524288 leaves room for a few trailing
        // bytes that are not written yet.
        if (name.rfind("upload-", 0) == 0 && e.file_size() >= 512 * 1024) return true;
      }
      return false;
    };
    // The server writes on its own schedule, so the test polls every 10 ms for at most 5 s. The
    // loop only waits; the expectation after it decides.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!partWritten() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(partWritten()) << "the file part is not written as it arrives";
    EXPECT_EQ(tmpEntries(), 1u) << "only the file part is on disk, not a copy of the body";
  }
  // Noticing the closed connection takes the server a moment as well, hence a second wait of the
  // same kind.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (tmpEntries() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(tmpEntries(), 0u) << "a cut body leaves its part behind";
  // The server goes on as before.
  auto r = upload(s.idToken, form("file", "a.png", "image/png", kPng));
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(tmpEntries(), 0u);
}

TEST_F(UploadTest, RefusalsBySizeTypeAndForm) {
  // The limit is set before the account is made, so the token comes from the restarted server. The
  // 20-byte PNG stays well below 1000 bytes, so the rows using it fail for their own reason and
  // not for size.
  restart([](Settings& s) { s.uploadMaxBytes = 1000; });
  SignedIn s = account();
  // The text row has 1001 bytes, one more than allowed. The truncated row keeps 60 characters,
  // which ends inside the Content-Disposition header, before any file byte.
  struct Case {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"unknown bytes", form("file", "a.png", "image/png", std::string("\x01\x02\x03\x00\xff", 5)),
       415},
      {"svg is not a picture here",
       form("file", "a.svg", "image/svg+xml", std::string("<svg>\0</svg>", 12)), 415},
      {"over the file limit", form("file", "a.txt", "text/plain", std::string(1001, 'a')), 413},
      {"no file part", form("picture", "a.png", "image/png", kPng), 400},
      {"not a form", "hello", 400},
      {"truncated before its closing delimiter",
       form("file", "a.png", "image/png", kPng).substr(0, 60), 400},
  };
  for (const auto& c : cases) {
    auto r = upload(s.idToken, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_TRUE(json::getBool(parseJson(r.body), "err")) << c.name;
  }
  // Past the whole body's limit the request is refused before it is read.
  auto big = upload(s.idToken, form("file", "a.txt", "text/plain", std::string(200 * 1024, 'a')));
  EXPECT_EQ(big.status, 413);
  // The body is a correct form; only the request's Content-Type is wrong, and that alone must lead
  // to 400.
  auto plain = client().request("POST", "/core/upload", form("file", "a.png", "image/png", kPng),
                                {"Authorization: Bearer " + s.idToken, "Content-Type: text/plain"});
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(tmpEntries(), 0u);
  // None of the refusals may have left a file in the final directory either, not just in tmp/.
  size_t stored = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(server_->dataDir() / "files"))
    ++stored;
  EXPECT_EQ(stored, 0u);
}

TEST_F(UploadTest, UploadsPerUserAreLimited) {
  // With an allowance of two, the third upload is the first one refused.
  restart([](Settings& s) { s.uploadsPerUser = 2; });
  SignedIn ann = account();
  SignedIn bob = account("bob@example.com");
  EXPECT_EQ(upload(ann.idToken, form("file", "a.png", "image/png", kPng)).status, 200);
  EXPECT_EQ(upload(ann.idToken, form("file", "b.png", "image/png", kPng)).status, 200);
  auto refused = upload(ann.idToken, form("file", "c.png", "image/png", kPng));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.header("retry-after"), "30");
  EXPECT_EQ(upload(bob.idToken, form("file", "a.png", "image/png", kPng)).status, 200)
      << "each user has an allowance of their own";
  // Thirty seconds is the wait that Retry-After announced, so the upload refused before must pass
  // now.
  advance(30);
  EXPECT_EQ(upload(ann.idToken, form("file", "c.png", "image/png", kPng)).status, 200);
}

TEST_F(UploadTest, FilesAnswerOnlyKnownKeys) {
  // A key of the right length that was never given out, encoded slashes and dots, a plain name
  // with an extension, and no key at all. Each must end in the same 404 with a JSON body, so the
  // answer does not tell one case from another.
  for (const std::string& path :
       {"/files/" + std::string(43, 'A'), std::string("/files/..%2Fcorvexa.db"),
        std::string("/files/jwt.key"), std::string("/files/%2e%2e/jwt.key"),
        std::string("/files/")}) {
    auto r = client().get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.header("content-type"), "application/json") << path;
  }
}

// A ZIP file whose central directory lists `names`.
std::string zipWith(std::initializer_list<const char*> names) {
  // A local file header has 30 fixed bytes, 4 of signature and 26 more, left zero here. The
  // central directory thus starts at offset 30, whatever names are listed.
  std::string local = std::string("PK\x03\x04", 4) + std::string(26, '\0');
  std::string dir;
  for (const char* name : names) {
    // In a central directory entry the name's length stands at offset 28, which is 4 + 24. The two
    // length bytes and 16 zeros then complete the 46 fixed bytes before the name.
    std::string entry = std::string("PK\x01\x02", 4) + std::string(24, '\0');
    uint16_t n = static_cast<uint16_t>(std::strlen(name));
    entry += static_cast<char>(n & 0xff);
    entry += static_cast<char>(n >> 8);
    entry += std::string(16, '\0');
    entry += name;
    dir += entry;
  }
  // ZIP stores its numbers with the lowest byte first: 30 becomes 1E 00 00 00.
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // In the end record the directory's size stands at offset 12 and its start at offset 16. A
  // reader finds the directory through these two, so they must match the lengths built above. The
  // last two zeros say that no comment follows.
  std::string eocd = std::string("PK\x05\x06", 4) + std::string(8, '\0') +
                     le32(static_cast<uint32_t>(dir.size())) +
                     le32(static_cast<uint32_t>(local.size())) + std::string(2, '\0');
  return local + dir + eocd;
}

// An OLE compound file with one directory entry naming `stream`.
std::string oleWith(const char* stream) {
  // The signature and the zeros fill the 512-byte header. A zero in the field for the first
  // directory sector means sector 0, which begins right behind the header.
  std::string file = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  std::string entry(128, '\0');
  size_t n = std::strlen(stream);
  // Directory names are UTF-16 with the low byte first, so an ASCII letter goes to each even
  // offset and the zero after it is already there. The name field has 64 bytes, which allows 31
  // letters and the terminator.
  for (size_t i = 0; i < n; ++i) entry[2 * i] = stream[i];
  // The length counts bytes including the terminator: "WordDocument" has 12 letters, giving (12 +
  // 1) * 2 = 26.
  entry[64] = static_cast<char>((n + 1) * 2);
  // Object type 2 marks a stream.
  entry[66] = 2;
  // The 128 zeros take the place of the first directory entry, so the named stream is the second
  // one and a reader has to go past the first.
  return file + std::string(128, '\0') + entry;
}

// An MP4 declared as audio/mp4 keeps that type because the bytes allow it, while a PNG declared as
// text/html stays image/png. Office types need [Content_Types].xml beside their main part:
// word/document.xml alone remains a plain ZIP.
TEST(FileType, FromTheBytesWithTheDeclaredTypeOnlyChoosingAmongFits) {
  struct Case {
    // Rows with zero bytes that matter give their length. In a bare literal the text ends at the
    // first zero, so the Ogg row is just "OggS" and the signature alone must be enough.
    std::string bytes;
    const char* declared;
    // Empty means that no supported type fits, even where the declared type sounds right, as in
    // the GIF row.
    std::optional<std::string> type;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0rest", "image/png", "image/jpeg"},
      {kPng, "text/html", "image/png"},
      {"%PDF-1.7\n", "", "application/pdf"},
      {std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       "", "video/mp4"},
      {std::string("\0\0\0\x18"
                   "ftypM4A ",
                   12),
       "", "audio/x-m4a"},
      {std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       "audio/mp4", "audio/mp4"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm", "", "video/webm"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm", "audio/webm", "audio/webm"},
      {std::string("\0\0\x01\xBA", 4), "", "video/mpeg"},
      {"OggS\0\x02", "", "audio/ogg"},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "", "audio/wav"},
      {"ID3\x04\0\0", "", "audio/mpeg"},
      {"ID3\x04\0\0", "audio/aac", "audio/aac"},
      {"\xFF\xFB\x90\x64", "", "audio/mpeg"},
      {"\xFF\xF1\x50\x80", "", "audio/aac"},
      {zipWith({"a.txt"}), "", "application/zip"},
      {zipWith({"[Content_Types].xml", "word/document.xml"}), "application/zip",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {zipWith({"[Content_Types].xml", "xl/workbook.xml"}), "",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {zipWith({"[Content_Types].xml", "ppt/presentation.xml"}), "",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {zipWith({"word/document.xml"}), "", "application/zip"},
      {oleWith("WordDocument"), "", "application/msword"},
      {oleWith("Workbook"), "application/msword", "application/vnd.ms-excel"},
      {oleWith("PowerPoint Document"), "", "application/vnd.ms-powerpoint"},
      {oleWith("Other"), "application/msword", std::nullopt},
      {"plain text\r\nwith lines\tand tabs\n", "image/png", "text/plain"},
      {"grüße, ünïcödé\n", "", "text/plain"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml", "text/plain"},
      {std::string("text\0with nul", 13), "text/plain", std::nullopt},
      {"bad \xC3 utf-8", "text/plain", std::nullopt},
      {"ends inside \xE2\x82", "text/plain", std::nullopt},
      {"\x01\x02\x03", "", std::nullopt},
      {"", "text/plain", std::nullopt},
      {std::string("GIF89a\x01\0\x01\0\x80\0\0", 13), "image/gif", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detectFileTypeOf(c.bytes, c.declared), c.type) << json::quote(c.bytes);
  }
}

}  // namespace
}  // namespace corvexa::server::testing
