/*
 * Feeds multipart/form-data bodies to the streaming parser and checks what comes out at three
 * levels: the parser alone, a form that writes file parts to disk, and the body sink a request
 * handler reads. At the lowest level a recording sink gathers the parser's begin, data and end
 * calls into parts, so results can be compared however the input was cut. The form tests put a
 * MultipartForm in the sink's place and look at the temporary directory. The last group writes
 * through the sink made from a request head, finishes it, and then reads either a form or a
 * refusal. In those groups the directory is declared before the forms and sinks that write to it,
 * so it outlives them.
 */
#include "corvexa/server/multipart/multipart_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "corvexa/server/multipart/multipart_body.h"
#include "corvexa/server/multipart/multipart_form.h"
#include "test_server.h"

namespace corvexa::server {
namespace {

// What a sink saw, in a form that does not depend on how the body was split.
struct SeenPart {
  std::string name;
  // Unset means the part gave no filename parameter, while an empty string means it gave an empty
  // one; the two must compare unequal because the second still marks a file part.
  std::optional<std::string> fileName;
  std::string contentType;
  std::string data;
  // Set only by onPartEnd, so a part that was begun but never closed differs from an expected part
  // even when its data is complete.
  bool ended = false;
  bool operator==(const SeenPart&) const = default;
};

// GoogleTest uses this to print parts when a comparison fails. An unset file name shows as "-",
// which keeps it apart from an empty one.
std::ostream& operator<<(std::ostream& os, const SeenPart& p) {
  return os << "{" << p.name << "," << p.fileName.value_or("-") << "," << p.contentType << ",\""
            << p.data << "\"," << p.ended << "}";
}

// Joins the data calls of a part into one string, so two runs that cut the same data differently
// record equal parts. It accepts everything; the tests that need a refusal or a call count derive
// from it.
class RecordingSink : public MultipartSink {
 public:
  std::vector<SeenPart> parts;
  MultipartError onPartBegin(const PartInfo& part) override {
    parts.push_back({part.name, part.fileName, part.contentType, {}, false});
    return MultipartError::kNone;
  }
  MultipartError onPartData(std::string_view bytes) override {
    // An empty part must produce a begin and an end with no data call between them. The failure is
    // recorded without stopping the run, so the remaining checks still report.
    if (bytes.empty()) ADD_FAILURE() << "empty data call";
    // Relies on onPartBegin having come first; with no part recorded, back() on the empty vector
    // would be undefined.
    parts.back().data.append(bytes);
    return MultipartError::kNone;
  }
  MultipartError onPartEnd() override {
    parts.back().ended = true;
    return MultipartError::kNone;
  }
};

// The parts are returned even after an error and then hold whatever the sink had received up to
// that point.
struct Outcome {
  MultipartError error = MultipartError::kNone;
  std::vector<SeenPart> parts;
};

// Parses `body` fed in the given chunk sizes (the last chunk takes the rest).
Outcome parse(const std::string& body, std::vector<size_t> chunks = {}, MultipartLimits limits = {},
              const std::string& boundary = "XyZ") {
  // Declared before the parser that delivers to it, so it is destroyed after it.
  RecordingSink sink;
  MultipartParser parser(boundary, limits, sink);
  size_t pos = 0;
  bool ok = true;
  // Stops at the first refused input, so the error returned is the one that input caused. Later
  // sizes are not fed.
  for (size_t size : chunks) {
    if (!ok) break;
    ok = parser.feed(std::string_view(body).substr(pos, size));
    // Clamping keeps pos at or below body.size(), since substr throws when the start lies past the
    // end. With a 10-byte body and a chunk of 10, pos becomes 10 and the feed after the loop gets
    // an empty view.
    pos += std::min(size, body.size() - pos);
  }
  // Runs even when nothing is left, so a chunk list that covers the whole body ends with an empty
  // input, which the parser has to accept.
  if (ok) ok = parser.feed(std::string_view(body).substr(pos));
  // The result is not needed here: a body that ends too early shows in parser.error(), read on the
  // next line.
  if (ok) parser.finish();
  return {parser.error(), std::move(sink.parts)};
}

const std::string kCrlf = "\r\n";

// Builds one part for the boundary "XyZ". The headers come without a final line break, and the
// CRLF after the data belongs to the delimiter that follows, not to the data: part("A: b", "x")
// gives "--XyZ\r\nA: b\r\n\r\nx\r\n". The caller must append "--XyZ--" to close the body.
std::string part(const std::string& headers, const std::string& data) {
  return "--XyZ\r\n" + headers + "\r\n\r\n" + data + "\r\n";
}

// The text in `what` is streamed into failure messages to tell which case broke.
struct WellFormed {
  const char* what;
  std::string body;
  std::vector<SeenPart> parts;
};

// Shared by the whole-body test and the split test, so a case added here is also tried at each
// split point. Expected parts say "text/plain" where the body gives no Content-Type. Data with NUL
// bytes needs the explicit length, 10 here, because a string built from the bare literal would
// stop at the first NUL.
std::vector<WellFormed> wellFormedBodies() {
  return {
      {"one text field",
       part("Content-Disposition: form-data; name=\"title\"", "Hello") + "--XyZ--\r\n",
       {{"title", std::nullopt, "text/plain", "Hello", true}}},
      {"a file and a field",
       part("Content-Disposition: form-data; name=\"file\"; filename=\"a b.png\"\r\n"
            "Content-Type: image/png",
            std::string("\x89PNG\r\n\x1a\n\0\0", 10)) +
           part("content-disposition: FORM-DATA; name=kind", "image") + "--XyZ--",
       {{"file", "a b.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), true},
        {"kind", std::nullopt, "text/plain", "image", true}}},
      {"empty part body",
       part("Content-Disposition: form-data; name=\"e\"", "") + "--XyZ--",
       {{"e", std::nullopt, "text/plain", "", true}}},
      {"data that almost holds the delimiter",
       part("Content-Disposition: form-data; name=\"d\"", "a\r\n--XyY\r\r\n--Xy\r\n-\r") +
           "--XyZ--",
       {{"d", std::nullopt, "text/plain", "a\r\n--XyY\r\r\n--Xy\r\n-\r", true}}},
      {"preamble, transport padding and epilogue",
       "ignored preamble\r\n--XyZ  \r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nv\r\n"
       "--XyZ--\r\nignored epilogue --XyZ",
       {{"p", std::nullopt, "text/plain", "v", true}}},
      {"quoted parameters with escapes and unknown headers",
       part("Content-Disposition: form-data; name=\"q\\\"x\"; filename=\"C:\\\\f.txt\"\r\n"
            "X-Extra: whatever",
            "x") +
           "--XyZ--",
       {{"q\"x", "C:\\f.txt", "text/plain", "x", true}}},
      {"an empty file name still marks a file part",
       part("Content-Disposition: form-data; name=\"f\"; filename=\"\"\r\n"
            "Content-Type: application/octet-stream",
            "") +
           "--XyZ--",
       {{"f", "", "application/octet-stream", "", true}}},
  };
}

TEST(MultipartParser, ParsesWellFormedBodies) {
  for (const auto& c : wellFormedBodies()) {
    auto out = parse(c.body);
    EXPECT_EQ(out.error, MultipartError::kNone) << c.what;
    EXPECT_EQ(out.parts, c.parts) << c.what;
  }
}

TEST(MultipartParser, GivesTheSamePartsWhereverTheBodyIsSplit) {
  for (const auto& c : wellFormedBodies()) {
    // Both ends are included: split 0 begins with an empty input and split body.size() finishes
    // with one. The positions between cut through delimiters, header lines and the CRLF pairs
    // around them.
    for (size_t split = 0; split <= c.body.size(); ++split) {
      auto out = parse(c.body, {split});
      EXPECT_EQ(out.error, MultipartError::kNone) << c.what << " split at " << split;
      EXPECT_EQ(out.parts, c.parts) << c.what << " split at " << split;
    }
    // One size of 1 per byte leaves the parser nothing to look ahead at, so it must carry a
    // partial delimiter or header across many inputs rather than just one.
    auto byteByByte = parse(c.body, std::vector<size_t>(c.body.size(), 1));
    EXPECT_EQ(byteByByte.parts, c.parts) << c.what << " byte by byte";
  }
}

// Binary data full of CRs and near-misses of the delimiter reaches the sink
// whole and in large pieces: at most two per input (the second when an
// input ends with what may be the start of a delimiter), never one per CR.
TEST(MultipartParser, HandsBinaryDataOverInLargePieces) {
  // The seed is fixed and the standard defines this generator's sequence, so each run tests the
  // same bytes.
  std::mt19937 random(17);
  // One MiB of evenly spread bytes holds about 4,000 CRs (1,048,576 / 256), each of which could be
  // the start of a delimiter.
  std::string data(1 << 20, '\0');
  for (char& c : data) c = static_cast<char>(random());
  // Overwrites seven bytes with seven, so the size stays the same. The text differs from the real
  // delimiter only in its last letter. Starting at 500 with a step of 70001 places 15 of them, and
  // as the step is no multiple of the piece size they fall at different offsets within the pieces.
  for (size_t at = 500; at + 8 < data.size(); at += 70001) data.replace(at, 7, "\r\n--XyY");
  const std::string body =
      part("Content-Disposition: form-data; name=\"f\"; filename=\"b\"", data) + "--XyZ--";
  // Counts the calls and passes the bytes on, so the same run checks both the content and the
  // number of pieces.
  struct CountingSink : RecordingSink {
    size_t dataCalls = 0;
    MultipartError onPartData(std::string_view bytes) override {
      ++dataCalls;
      return RecordingSink::onPartData(bytes);
    }
  } sink;
  // Both byte limits are set above the 1 MiB of data, so the result does not depend on the
  // defaults. Fields not named here keep their default values.
  MultipartParser parser("XyZ", {.maxPartBytes = 2 << 20, .maxTotalBytes = 3 << 20}, sink);
  constexpr size_t kPiece = 64 * 1024;
  size_t feeds = 0;
  // The data fills 16 pieces exactly and the header and delimiters spill into one more, so feeds
  // ends at 17.
  for (size_t pos = 0; pos < body.size(); pos += kPiece, ++feeds) {
    ASSERT_TRUE(parser.feed(std::string_view(body).substr(pos, kPiece)));
  }
  ASSERT_TRUE(parser.finish());
  ASSERT_EQ(sink.parts.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure prints the message rather than two strings of a
  // megabyte each.
  EXPECT_TRUE(sink.parts[0].data == data) << "the file's bytes changed on the way";
  // With 17 feeds this allows 34 calls, far below the thousands that a call per CR would make.
  EXPECT_LE(sink.dataCalls, 2 * feeds);
}

// Some of these can only be refused by finish: the empty body and the one without a closing
// delimiter are beginnings of bodies that would be valid, so feed has to accept them. parse reads
// the error after either step, so the cases need not say which one refused.
TEST(MultipartParser, RefusesMalformedBodies) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"empty body", ""},
      {"no delimiter at all", "just text"},
      {"no closing delimiter", part("Content-Disposition: form-data; name=\"a\"", "x")},
      {"body cut inside a part", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nxx"},
      {"body cut inside headers", "--XyZ\r\nContent-Disposition: form-da"},
      {"no Content-Disposition", part("Content-Type: text/plain", "x") + "--XyZ--"},
      {"no headers at all", "--XyZ\r\n\r\nx\r\n--XyZ--"},
      {"not form-data", part("Content-Disposition: attachment; name=\"a\"", "x") + "--XyZ--"},
      {"no name", part("Content-Disposition: form-data; filename=\"a\"", "x") + "--XyZ--"},
      {"name given twice",
       part("Content-Disposition: form-data; name=\"a\"; name=\"b\"", "x") + "--XyZ--"},
      {"unclosed quote", part("Content-Disposition: form-data; name=\"a", "x") + "--XyZ--"},
      {"folded header line",
       part("Content-Disposition: form-data;\r\n name=\"a\"", "x") + "--XyZ--"},
      {"header line without colon",
       part("Content-Disposition: form-data; name=\"a\"\r\nbroken", "x") + "--XyZ--"},
      {"bare LF inside a header",
       part("Content-Disposition: form-data; name=\"a\"\nX: y", "x") + "--XyZ--"},
      {"two Content-Disposition fields",
       part("Content-Disposition: form-data; name=\"a\"\r\nContent-Disposition: form-data; "
            "name=\"b\"",
            "x") +
           "--XyZ--"},
      {"garbage after a delimiter", "--XyZx\r\n"},
      {"single dash close", part("Content-Disposition: form-data; name=\"a\"", "x") + "--XyZ-x"},
      {"delimiter line ends with bare LF",
       "--XyZ\nContent-Disposition: form-data; name=a\r\n\r\nx"},
  };
  for (const auto& c : cases) {
    auto out = parse(c.body);
    EXPECT_EQ(out.error, MultipartError::kMalformed) << c.what;
    // Wherever it is split, a malformed body stays malformed.
    for (size_t split = 0; split <= c.body.size(); ++split) {
      EXPECT_EQ(parse(c.body, {split}).error, MultipartError::kMalformed)
          << c.what << " split at " << split;
    }
  }
}

TEST(MultipartParser, EnforcesItsLimitsAsBytesArrive) {
  // 121 bytes long: 58 for the first part, 56 for the second and 7 for the closing delimiter. Each
  // header line takes 40 bytes, and the data takes 5 and 3.
  std::string two = part("Content-Disposition: form-data; name=\"a\"", "12345") +
                    part("Content-Disposition: form-data; name=\"b\"", "678") + "--XyZ--";
  struct Case {
    const char* what;
    // Filled by position: number of parts, header bytes per part, data bytes per part, bytes of
    // the whole body. The first case sets three of them to exactly what the body uses, so a limit
    // is the largest accepted value. Each later case lowers one below what the body needs: 20
    // against a 40-byte header, 4 against "12345", or 120 against 121.
    MultipartLimits limits;
    MultipartError expected;
  } cases[] = {
      {"within every limit", {2, 100, 5, two.size()}, MultipartError::kNone},
      {"too many parts", {1, 100, 100, 1000}, MultipartError::kTooLarge},
      {"part header too long", {2, 20, 100, 1000}, MultipartError::kTooLarge},
      {"part too large", {2, 100, 4, 1000}, MultipartError::kTooLarge},
      {"body too large", {2, 100, 100, two.size() - 1}, MultipartError::kTooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(two, {}, c.limits).error, c.expected) << c.what;
    // The verdict must be the same when no single input is over a limit, which requires the parser
    // to count across inputs.
    EXPECT_EQ(parse(two, std::vector<size_t>(two.size(), 1), c.limits).error, c.expected)
        << c.what << " byte by byte";
  }
}

// An error returned by the sink becomes the parser's own error and is final: later calls to feed
// and finish return false.
TEST(MultipartParser, StopsWhenTheSinkRefuses) {
  struct Refusing : RecordingSink {
    // Fails on the first data call, after the part has been begun without trouble.
    MultipartError onPartData(std::string_view) override { return MultipartError::kStorage; }
  } sink;
  MultipartParser parser("XyZ", {}, sink);
  EXPECT_FALSE(parser.feed(part("Content-Disposition: form-data; name=\"a\"", "x") + "--XyZ--"));
  EXPECT_EQ(parser.error(), MultipartError::kStorage);
  EXPECT_FALSE(parser.feed("more"));
  EXPECT_FALSE(parser.finish());
}

TEST(MultipartBoundary, ReadFromContentType) {
  struct Case {
    const char* contentType;
    // Unset where the header must yield no boundary, be it a different media type, a missing or
    // empty value, or a value with characters that are not allowed. A space inside a quoted
    // boundary is accepted, but not at its end.
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxk",
       "----WebKitFormBoundary7MA4YWxk"},
      {"Multipart/Form-Data;boundary=\"a b'()+_,-./:=?\"", "a b'()+_,-./:=?"},
      {"multipart/form-data; charset=utf-8; boundary=x", "x"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"trailing space \"", std::nullopt},
      {"multipart/form-data; boundary=\"bad\r\nline\"", std::nullopt},
      {"multipart/mixed; boundary=x", std::nullopt},
      {"application/json", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MultipartParser::boundaryOf(c.contentType), c.boundary) << c.contentType;
  // RFC 2046 allows a boundary at most 70 characters, so this is one too many.
  EXPECT_EQ(MultipartParser::boundaryOf("multipart/form-data; boundary=" + std::string(71, 'a')),
            std::nullopt);
}

// Binary mode keeps CR and LF bytes as they are. A file that cannot be opened reads as an empty
// string, so a test that cares whether the file is there has to check that separately.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(MultipartForm, StreamsFilesToPrivateTemporaryFilesAndCleansUp) {
  testing::TempDir dir;
  std::string payload(300000, 'z');
  // A lone CR could begin a delimiter, so the parser may hold it back; it still has to reach the
  // file.
  payload[1000] = '\r';
  std::string body =
      part(
          "Content-Disposition: form-data; name=\"upload\"; filename=\"../../etc/passwd\"\r\n"
          "Content-Type: application/pdf",
          payload) +
      part("Content-Disposition: form-data; name=\"note\"", "hi") + "--XyZ--";
  // Both paths are declared outside the block because they are checked after the forms inside it
  // have been destroyed.
  std::filesystem::path kept;
  std::filesystem::path dropped;
  {
    MultipartForm form(dir.path());
    MultipartParser parser("XyZ", {}, form);
    for (size_t pos = 0; pos < body.size(); pos += 4096) {
      ASSERT_TRUE(parser.feed(std::string_view(body).substr(pos, 4096)));
    }
    ASSERT_TRUE(parser.finish());
    ASSERT_EQ(form.files().size(), 1u);
    const FormFile& f = form.files()[0];
    EXPECT_EQ(f.fieldName, "upload");
    EXPECT_EQ(f.fileName, "../../etc/passwd");
    EXPECT_EQ(f.contentType, "application/pdf");
    EXPECT_EQ(f.size, payload.size());
    // The client's name never reaches the file system.
    EXPECT_EQ(f.path.parent_path(), dir.path());
    // rfind with position 0 can match only at the start, so a result of 0 means the name begins
    // with "upload-".
    EXPECT_EQ(f.path.filename().string().rfind("upload-", 0), 0u);
    // Masked to the permission bits, the mode must be exactly read and write for the owner, with
    // nothing for group or others.
    EXPECT_EQ(std::filesystem::status(f.path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readFile(f.path), payload);
    // field returns a pointer that is tested before use, so a missing field ends the test instead
    // of crashing it.
    ASSERT_NE(form.field("note"), nullptr);
    EXPECT_EQ(form.field("note")->value, "hi");

    kept = dir.path() / "kept.pdf";
    // Takes the file out of the form's care: it survives the form under the new name, and the
    // directory count at the end shows that the temporary name is gone.
    ASSERT_TRUE(form.keepFile(0, kept).isOk());

    // A second form, refused half-way, is dropped with its temporary file.
    MultipartForm refused(dir.path());
    MultipartParser cut("XyZ", {}, refused);
    // 5000 bytes end inside the 300000-byte payload, so this part is never completed. Its file is
    // nevertheless already listed in files().
    ASSERT_TRUE(cut.feed(body.substr(0, 5000)));
    ASSERT_EQ(refused.files().size(), 1u);
    // Copied now, as the form and its list are gone by the time the path is checked.
    dropped = refused.files()[0].path;
    EXPECT_TRUE(std::filesystem::exists(dropped));
  }
  EXPECT_EQ(readFile(kept), payload);
  EXPECT_FALSE(std::filesystem::exists(dropped));
  // Only the kept file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The second constructor argument caps a text field at 4 bytes and the data has 5. The parser runs
// on its default limits, so the refusal comes from the form and reaches the caller through
// parser.error().
TEST(MultipartForm, RefusesATextFieldOverItsLimit) {
  testing::TempDir dir;
  MultipartForm form(dir.path(), 4);
  MultipartParser parser("XyZ", {}, form);
  EXPECT_FALSE(
      parser.feed(part("Content-Disposition: form-data; name=\"a\"", "12345") + "--XyZ--"));
  EXPECT_EQ(parser.error(), MultipartError::kTooLarge);
}

// ---- a form read as its body arrives ----

Request formHead(const std::string& contentType) {
  // Only the head is filled in. The body sink stays unset until a test attaches one.
  Request head;
  head.method = "POST";
  head.target = "/form";
  head.headers.add("Content-Type", contentType);
  return head;
}

// Counts direct entries without descending into subdirectories; a directory that does not exist
// throws.
size_t entriesIn(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// One of the two is expected to be set: a response when the form was refused, the form when it was
// read.
struct FormOutcome {
  std::optional<Response> refused;
  std::shared_ptr<MultipartForm> form;
};

// Writes `body` to a MultipartBody in pieces of 1000 bytes, finishes it
// and reads the form as a handler does.
FormOutcome readForm(const std::filesystem::path& dir, const std::string& contentType,
                     const std::string& body, MultipartOptions options = {}) {
  // Overrides whatever the caller passed, so test cases can leave the directory out of their
  // options.
  options.tempDir = dir;
  Request request = formHead(contentType);
  // The options give a factory, and the factory makes a sink for one request head. It yields a
  // usable sink even for a head that is no form, because that refusal too is only reported later.
  auto sink = multipartBody(options)(request);
  for (size_t pos = 0; pos < body.size(); pos += 1000) {
    // Expected to succeed for bodies that will be refused as well: a bad form is not reported by a
    // failed write.
    EXPECT_TRUE(sink->write(std::string_view(body).substr(pos, 1000)));
  }
  sink->finish();
  // The finished sink travels with the request, which is where readMultipartBody looks for it.
  request.bodySink = std::move(sink);
  FormOutcome out;
  out.refused =
      readMultipartBody(request, {.tooLarge = "Too large", .what = "a test form"}, out.form);
  return out;
}

TEST(MultipartBody, ReadsTheFormAsTheBodyArrives) {
  testing::TempDir dir;
  std::string payload(50000, 'p');
  payload[20000] = '\r';
  const std::string body =
      part("Content-Disposition: form-data; name=\"file\"; filename=\"a.bin\"", payload) +
      part("Content-Disposition: form-data; name=\"note\"", "hi") + "--XyZ--\r\n";
  std::filesystem::path file;
  {
    auto out = readForm(dir.path(), "multipart/form-data; boundary=XyZ", body);
    // The response is dereferenced only when the assertion fails, which is exactly when there is
    // one.
    ASSERT_FALSE(out.refused) << out.refused->body;
    ASSERT_TRUE(out.form);
    ASSERT_EQ(out.form->files().size(), 1u);
    file = out.form->files()[0].path;
    EXPECT_EQ(readFile(file), payload);
    ASSERT_NE(out.form->field("note"), nullptr);
    EXPECT_EQ(out.form->field("note")->value, "hi");
  }
  // Not kept: gone with the form.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(entriesIn(dir.path()), 0u);
}

TEST(MultipartBody, RefusalsWaitForTheHandlerAndLeaveNoFiles) {
  testing::TempDir dir;
  const std::string file = part("Content-Disposition: form-data; name=\"file\"; filename=\"a.bin\"",
                                std::string(5000, 'f'));
  struct Case {
    const char* what;
    std::string contentType;
    std::string body;
    MultipartOptions options;
    int status;
    // Looked up in the response together with its surrounding quotes, so it must be a complete
    // JSON string and not a piece of a longer message.
    std::string message;
  } cases[] = {
      {"not a form", "text/plain", "hello", {}, 400, "A multipart/form-data body is expected"},
      {"no boundary",
       "multipart/form-data",
       file + "--XyZ--",
       {},
       400,
       "A multipart/form-data body is expected"},
      {"no closing delimiter",
       "multipart/form-data; boundary=XyZ",
       file,
       {},
       400,
       "Malformed multipart body"},
      {"a bad part header",
       "multipart/form-data; boundary=XyZ",
       file + "--XyZ\r\nNo-Colon\r\n\r\nx\r\n--XyZ--",
       {},
       400,
       "Malformed multipart body"},
      {"a text field over its limit after a file",
       "multipart/form-data; boundary=XyZ",
       file + part("Content-Disposition: form-data; name=\"t\"", "12345") + "--XyZ--",
       {.maxFieldBytes = 4},
       413,
       "Too large"},
      {"a file over the part limit",
       "multipart/form-data; boundary=XyZ",
       file + "--XyZ--",
       {.limits = {.maxPartBytes = 4000}},
       413,
       "Too large"},
  };
  // The cases share one directory, so a file left behind by one of them would also upset the
  // counts that follow.
  for (const auto& c : cases) {
    auto out = readForm(dir.path(), c.contentType, c.body, c.options);
    ASSERT_TRUE(out.refused) << c.what;
    EXPECT_EQ(out.refused->status, c.status) << c.what;
    EXPECT_NE(out.refused->body.find("\"" + c.message + "\""), std::string::npos)
        << c.what << ": " << out.refused->body;
    EXPECT_FALSE(out.form) << c.what;
    EXPECT_EQ(entriesIn(dir.path()), 0u) << c.what << ": a refused form keeps no file";
  }

  // A request without a body sink is no form either.
  Request bare = formHead("multipart/form-data; boundary=XyZ");
  std::shared_ptr<MultipartForm> form;
  auto refused = readMultipartBody(bare, {.tooLarge = "Too large", .what = "a test form"}, form);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
}

TEST(MultipartBody, ARefusedFormDropsItsFilesAtOnceAndABodyNeverFinishedDropsThemWithTheSink) {
  testing::TempDir dir;
  const std::string file = part("Content-Disposition: form-data; name=\"file\"; filename=\"a.bin\"",
                                std::string(5000, 'f'));
  MultipartOptions options{.tempDir = dir.path(), .maxFieldBytes = 4};
  {
    // The head is a temporary that ends with this statement, so the sink must not need it
    // afterwards.
    auto sink = multipartBody(options)(formHead("multipart/form-data; boundary=XyZ"));
    ASSERT_TRUE(sink->write(file));
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "the file part is written as it arrives";
    // The refusal frees the disk before the rest of the body is read.
    ASSERT_TRUE(sink->write(part("Content-Disposition: form-data; name=\"t\"", "12345")));
    // Counted while the sink is still alive and unfinished, so the file was removed by the refusal
    // and not by a destructor.
    EXPECT_EQ(entriesIn(dir.path()), 0u);
    EXPECT_TRUE(sink->write(std::string(3000, 'x'))) << "the rest of the body is still taken";
  }
  {
    auto sink = multipartBody(options)(formHead("multipart/form-data; boundary=XyZ"));
    // Stops inside the 5000 bytes of file data. finish is not called, so the end of the block is
    // what has to remove the file.
    ASSERT_TRUE(sink->write(file.substr(0, 3000)));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
  EXPECT_EQ(entriesIn(dir.path()), 0u) << "a body cut short leaves nothing";
}

}  // namespace
}  // namespace corvexa::server
