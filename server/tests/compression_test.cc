// Compressed answers: the coding chosen from Accept-Encoding, the encoders'
// round trip, and the real server on loopback compressing large text answers
// only, for clients that accept it.
#include "corvexa/server/http/compression.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "corvexa/server/http/envelope.h"
#include "test_http_client.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

// Decodes a whole brotli stream in 64 KiB passes. All input is handed over at the start, so a
// decoder that still asks for input has met a truncated stream; that result ends the loop just as
// corrupt data does. Both come back as a marker string that matches no expected body, so the
// caller's comparison fails with a readable value.
std::string unbrotli(const std::string& data) {
  std::string out;
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  size_t availableIn = data.size();
  const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(data.data());
  // Starts at this value only so that the first pass runs.
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[65536];
    size_t availableOut = sizeof buffer;
    uint8_t* nextOut = buffer;
    r = BrotliDecoderDecompressStream(s, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    // The decoder lowers availableOut by what it wrote, so the difference is this pass's output;
    // the last pass usually fills only part of the buffer.
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - availableOut);
  }
  BrotliDecoderDestroyInstance(s);
  return r == BROTLI_DECODER_RESULT_SUCCESS ? out : "<not brotli>";
}

std::string ungzip(const std::string& data) {
  z_stream z{};
  // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer, so a
  // bare zlib stream is refused instead of passing as gzip.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<no zlib>";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int status = Z_OK;
  // inflate answers Z_OK while it makes progress. Truncated input cannot loop forever: with
  // nothing left to read it answers Z_BUF_ERROR, which leaves the loop and yields the marker.
  while (status == Z_OK) {
    unsigned char buffer[65536];
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? out : "<not gzip>";
}

// A JSON list of records like a mind's items, `count` of them.
std::string records(int count) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    // The comma goes before every record but the first, so a count of 0 gives the valid list "[]".
    if (i) s += ',';
    // The multiplier makes neighbouring names differ: record 1 is "Item 7919", record 2 "Item
    // 15838". The product is an int, so i may go up to 271181 before it overflows; the largest
    // count used here is 20000.
    s += R"({"id":"node-)" + std::to_string(i) + R"(","name":"Item )" + std::to_string(i * 7919) +
         R"(","type":"Note","applied":true,"updatedAt":"2024-01-01T00:00:00.000Z"})";
  }
  return s + "]";
}

TEST(ContentCoding, ChosenFromAcceptEncoding) {
  struct Case {
    // nullopt stands for a request without the header, "" for one that sends it empty; both must
    // give the body uncoded.
    std::optional<std::string_view> header;
    ContentCoding want;
  } cases[] = {
      {std::nullopt, ContentCoding::kIdentity},
      {"", ContentCoding::kIdentity},
      {"identity", ContentCoding::kIdentity},
      {"gzip, deflate, br, zstd", ContentCoding::kBrotli},
      {"gzip", ContentCoding::kGzip},
      {"GZIP;q=0.8, deflate", ContentCoding::kGzip},
      {"br;q=0, gzip", ContentCoding::kGzip},
      {"br;q=0.2, gzip;q=0.9", ContentCoding::kGzip},
      {"br;q=0.9, gzip;q=0.9", ContentCoding::kBrotli},
      {"*", ContentCoding::kBrotli},
      {"*;q=0, gzip", ContentCoding::kGzip},
      {"gzip;q=0, br;q=0", ContentCoding::kIdentity},
      {"gzip;q=x", ContentCoding::kIdentity},
      {"deflate", ContentCoding::kIdentity},
  };
  // The higher weight wins, so br at 0.2 loses to gzip at 0.9, while equal weights go to brotli. A
  // weight of 0 rules a coding out, and an unreadable one such as "q=x" must not count as
  // acceptance.
  for (const auto& c : cases) {
    EXPECT_EQ(chooseCoding(c.header), c.want) << (c.header ? *c.header : "(none)");
  }
}

TEST(ContentCoding, EncodersRoundTripLargeBodies) {
  // Larger than several encoder slices, so the streaming passes are used.
  const std::string body = records(20000);
  // Each record takes at least 99 bytes, so 20000 of them come to nearly 2 MB. The check keeps the
  // test honest if the records ever get shorter.
  ASSERT_GT(body.size(), 1u << 20);
  auto br = compressBody(body, ContentCoding::kBrotli);
  auto gz = compressBody(body, ContentCoding::kGzip);
  // Must stop the test here, because the lines below dereference both results.
  ASSERT_TRUE(br && gz);
  EXPECT_EQ(unbrotli(*br), body);
  EXPECT_EQ(ungzip(*gz), body);
  EXPECT_LT(br->size(), body.size() / 4);
  EXPECT_LT(gz->size(), body.size() / 4);
}

class CompressionServerTest : public ::testing::Test {
 protected:
  // Must stay declared before client_, which reads the port from it: members are initialised in
  // the order they are declared.
  TestServer server_{nullptr, [](Router& r) {
                       r.add("GET", "/core/test/large",
                             [](Request&) { return envelope(200, {}, false, records(2000)); });
                       r.add("GET", "/core/test/tiny",
                             [](Request&) { return envelope(200, {}, false, "[1,2,3]"); });
                       // Long and highly repetitive, so only its content type can be the reason it
                       // is left uncompressed.
                       r.add("GET", "/core/test/binary", [](Request&) {
                         return Response::text(200, std::string(100000, 'x'),
                                               "application/octet-stream");
                       });
                     }};
  HttpClient client_{server_.port()};
};

TEST_F(CompressionServerTest, CompressesLargeTextAnswersForClientsThatAcceptIt) {
  // The answer to a request that names no coding is the reference that every decoded body below is
  // compared with.
  const std::string plain = client_.get("/core/test/large").body;
  ASSERT_GT(plain.size(), kCompressionThreshold);

  auto br = client_.get("/core/test/large", {"Accept-Encoding: gzip, deflate, br"});
  EXPECT_EQ(br.header("content-encoding"), "br");
  EXPECT_NE(br.header("vary").find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(unbrotli(br.body), plain);
  // The length has to count the compressed bytes actually sent; the plain size would leave the
  // client waiting for more.
  EXPECT_EQ(br.header("content-length"), std::to_string(br.body.size()));
  EXPECT_LT(br.body.size(), plain.size() / 4);

  auto gz = client_.get("/core/test/large", {"Accept-Encoding: gzip"});
  EXPECT_EQ(gz.header("content-encoding"), "gzip");
  EXPECT_EQ(ungzip(gz.body), plain);

  auto none = client_.get("/core/test/large", {"Accept-Encoding: identity"});
  EXPECT_EQ(none.header("content-encoding"), "");
  // The uncompressed answer carries Vary too, since it also depended on the request header.
  // Without it a shared cache could hand this copy to clients that asked for another coding.
  EXPECT_NE(none.header("vary").find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(none.body, plain);
}

TEST_F(CompressionServerTest, LeavesSmallAndBinaryAnswersAsTheyAre) {
  for (const char* path : {"/core/test/tiny", "/core/test/binary"}) {
    auto r = client_.get(path, {"Accept-Encoding: br, gzip"});
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("content-encoding"), "") << path;
    // No Vary here: these answers are the same whatever the client accepts, so a cache may keep a
    // single copy.
    EXPECT_EQ(r.header("vary").find("Accept-Encoding"), std::string::npos) << path;
  }
  // Files from disk (the web client) are sent as they are.
  auto index = client_.get("/", {"Accept-Encoding: br"});
  EXPECT_EQ(index.header("content-encoding"), "");
  EXPECT_EQ(index.body, kIndexHtml);
}

}  // namespace
}  // namespace corvexa::server::testing
