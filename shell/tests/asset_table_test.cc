/*
 * Checks asset lookup, decompression and content types against small sets of files packed with
 * Brotli at run time. The lookup tests build a Fixture, hand its files to an AssetTable and
 * compare what comes back. The fixture owns the packed bytes that its entries point to, so it must
 * outlive the table.
 */
#include "corvexa/shell/assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvexa/shell/assets/content_type.h"

namespace corvexa::shell {
namespace {

std::string brotli(const std::string& data) {
  // size goes in as the capacity of out and comes back as the number of bytes written.
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

struct Fixture {
  std::vector<std::string> packed;
  std::vector<EmbeddedFile> files;
  Fixture(std::initializer_list<std::pair<const char*, std::string>> entries) {
    // All strings are packed before any pointer is taken, since a growing vector would move them
    // and leave earlier entries pointing at old storage.
    for (const auto& e : entries) packed.push_back(brotli(e.second));
    size_t i = 0;
    for (const auto& e : entries) {
      files.push_back({e.first, packed[i].data(), packed[i].size(), e.second.size()});
      ++i;
    }
  }
};

// Paths such as /6543/library name no file and get the index page. The last case is a prefix of a
// real name and must not match it.
TEST(AssetTable, ResolvesFilesAndFallsBackToIndexForEverythingElse) {
  Fixture f{{"/assets/app.js", "console.log(1)"},
            {"/index.html", "<html></html>"},
            {"/pdf.worker.min.js", "worker"}};
  AssetTable table(f.files);
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/pdf.worker.min.js", "/pdf.worker.min.js"},
      {"/connection-lost", "/index.html"},
      {"/6543/library", "/index.html"},
      {"/assets/app.j", "/index.html"},
  };
  for (const Case& c : cases) {
    const EmbeddedFile* file = table.resolve(c.request);
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_STREQ(file->path, c.served) << c.request;
  }
}

TEST(AssetTable, WithoutIndexNothingAnswersUnknownPaths) {
  Fixture f{{"/a.js", "a"}};
  AssetTable table(f.files);
  EXPECT_EQ(table.resolve("/elsewhere"), nullptr);
  EXPECT_NE(table.resolve("/a.js"), nullptr);
}

TEST(AssetTable, DecompressesAndRefusesACorruptStream) {
  std::string big(200000, 'x');
  // Breaks up the run of x with varied byte values, zero among them, so the round trip covers
  // binary data.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i);
  Fixture f{{"/big.bin", big}};
  ASSERT_EQ(decompress(f.files[0]), big);

  // The declared size is checked too: one byte too many must be refused although the stream is
  // intact.
  EmbeddedFile wrongSize = f.files[0];
  wrongSize.size = big.size() + 1;
  EXPECT_FALSE(decompress(wrongSize));
  std::string broken = f.packed[0];
  broken[broken.size() / 2] ^= 0x55;
  EmbeddedFile corrupt{"/big.bin", broken.data(), broken.size(), big.size()};
  std::optional<std::string> out = decompress(corrupt);
  // Brotli streams carry no checksum, so a changed byte may still decode; either a refusal or
  // different output passes.
  EXPECT_TRUE(!out || *out != big);
}

// The cases include an upper-case extension, a name without one, and a dot in a directory name,
// which must not count as an extension.
TEST(ContentType, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f2a.js", "text/javascript; charset=utf-8"},
      {"/assets/corvexa_engine-1a.wasm", "application/wasm"},
      {"/assets/index.CSS", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/inter-latin-400-normal.woff2", "font/woff2"},
      {"/intro.mp4", "video/mp4"},
      {"/picture.webp", "image/webp"},
      {"/manifest.json", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/assets.d/file", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(contentTypeFor(c.path), c.type) << c.path;
  EXPECT_TRUE(isHtml("/index.html"));
  EXPECT_FALSE(isHtml("/index.html.js"));
}

}  // namespace
}  // namespace corvexa::shell
