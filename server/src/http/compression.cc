/*
 * Compresses a finished in-memory response body with a coding the client accepts.
 * compressResponse() drives the work: it passes over answers that must stay as they are, sets
 * Vary, asks chooseCoding() for the coding and hands the body to compressBody(), which runs the
 * Brotli or zlib encoder. No state outlives a call, since each encoder is created and destroyed
 * within one. The encoded form replaces the body only when it is smaller; otherwise, or when an
 * encoder fails, the plain body is sent.
 */
#include "corvexa/server/http/compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace corvexa::server {
namespace {

// Slices of this size go through the encoder at a time.
constexpr std::size_t kSlice = 64 * 1024;
// On a 27 MB compact read of a 10,000-item mind, Brotli quality 4 gives
// 13 % of the size in 0.15 s (quality 5: 14 % in 0.33 s); gzip level 6 gives
// 20 % in 0.4 s, for the few clients without Brotli.
constexpr int kBrotliQuality = 4;
constexpr int kBrotliWindow = 22;
constexpr int kGzipLevel = 6;

std::string lower(std::string_view s) {
  std::string out(s);
  // Going through unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char above 0x7f can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The q-value of one Accept-Encoding element ("gzip;q=0.5"): 1 without one,
// 0 for anything unreadable.
double qualityOf(std::string_view params) {
  std::size_t at = 0;
  while (at < params.size()) {
    std::size_t end = params.find(';', at);
    std::string_view p = trim(params.substr(at, end == std::string_view::npos ? end : end - at));
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      std::string value(p.substr(2));
      char* stop = nullptr;
      double q = std::strtod(value.c_str(), &stop);
      // A value out of range counts as a refusal and is not clamped: "q=1.5" gives 0, not 1.
      if (stop == value.c_str() || q < 0 || q > 1) return 0;
      return q;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return 1;
}

bool isCompressibleType(std::string_view contentType) {
  // Parameters are cut off first, so "Text/HTML; charset=utf-8" is compared as "text/html".
  std::string type = lower(contentType.substr(0, contentType.find(';')));
  type = std::string(trim(type));
  if (type.rfind("text/", 0) == 0) return true;
  for (const char* t : {"application/json", "application/javascript", "application/xml",
                        "image/svg+xml", "application/manifest+json"}) {
    if (type == t) return true;
  }
  // Catches structured types such as "application/problem+json". The size check comes first
  // because size() - 5 would wrap around on a shorter string.
  return type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0;
}

std::optional<std::string> brotli(std::string_view body) {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, kBrotliQuality);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, kBrotliWindow);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_MODE, BROTLI_MODE_TEXT);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_SIZE_HINT,
                            static_cast<uint32_t>(std::min<std::size_t>(body.size(), 1u << 30)));
  std::string out;
  std::size_t offset = 0;
  uint8_t buffer[kSlice];
  bool ok = true;
  while (ok) {
    std::size_t slice = std::min(kSlice, body.size() - offset);
    std::size_t availableIn = slice;
    const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(body.data()) + offset;
    // A body of 100 KiB goes in as 65536 bytes with PROCESS, then 36864 with FINISH. An empty body
    // is its own last slice, so FINISH is still issued and the stream is valid.
    const bool last = offset + slice == body.size();
    const BrotliEncoderOperation op = last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
    // One slice can need several rounds: the encoder may leave input unread or hold more output
    // than the buffer takes, and both must be drained before the next slice.
    do {
      std::size_t availableOut = sizeof buffer;
      uint8_t* nextOut = buffer;
      if (!BrotliEncoderCompressStream(state, op, &availableIn, &nextIn, &availableOut, &nextOut,
                                       nullptr)) {
        ok = false;
        break;
      }
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - availableOut);
    } while (availableIn > 0 || BrotliEncoderHasMoreOutput(state));
    offset += slice;
    if (last) break;
  }
  ok = ok && BrotliEncoderIsFinished(state);
  // Every path after creation leads here, so the encoder is freed on failure too.
  BrotliEncoderDestroyInstance(state);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> gzip(std::string_view body) {
  z_stream z{};
  // 15 window bits + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&z, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out;
  std::size_t offset = 0;
  unsigned char buffer[kSlice];
  int status = Z_OK;
  do {
    std::size_t slice = std::min(kSlice, body.size() - offset);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + offset));
    z.avail_in = static_cast<uInt>(slice);
    offset += slice;
    const int flush = offset == body.size() ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer means deflate may have more to give, so it is called again; spare
    // room means this slice is used up.
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      status = deflate(&z, flush);
      // Z_BUF_ERROR is let through on purpose: it only says that a call could make no progress, as
      // can happen after output that filled the buffer exactly.
      if (status == Z_STREAM_ERROR) {
        deflateEnd(&z);
        return std::nullopt;
      }
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  } while (status != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

}  // namespace

ContentCoding chooseCoding(std::optional<std::string_view> acceptEncoding) {
  if (!acceptEncoding) return ContentCoding::kIdentity;
  // -1 means "not named", which differs from an explicit q=0: only unnamed codings take the value
  // of "*". With "br;q=0, *" Brotli stays refused and gzip gets 1; with "gzip;q=0.8, *;q=0.5"
  // Brotli gets 0.5 and gzip wins.
  double br = -1, gz = -1, any = -1;
  std::string_view list = *acceptEncoding;
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(',', at);
    std::string_view element =
        trim(list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    std::size_t semi = element.find(';');
    std::string name = lower(trim(element.substr(0, semi)));
    double q = semi == std::string_view::npos ? 1 : qualityOf(element.substr(semi + 1));
    if (name == "br") br = q;
    if (name == "gzip" || name == "x-gzip") gz = std::max(gz, q);
    if (name == "*") any = q;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (br < 0) br = any;
  if (gz < 0) gz = any;
  // On equal weights Brotli is preferred.
  if (br > 0 && br >= gz) return ContentCoding::kBrotli;
  if (gz > 0) return ContentCoding::kGzip;
  return ContentCoding::kIdentity;
}

std::optional<std::string> compressBody(std::string_view body, ContentCoding coding) {
  switch (coding) {
    case ContentCoding::kBrotli:
      return brotli(body);
    case ContentCoding::kGzip:
      return gzip(body);
    case ContentCoding::kIdentity:
      return std::string(body);
  }
  return std::nullopt;
}

// do_handle() calls this on the worker, before toMessage() sets the content length, so the length
// sent is that of the encoded body.
void compressResponse(const Request& request, Response& response) {
  if (response.file.isOpen()) return;
  // 204 and 304 carry no body, and the Content-Range of a 206 counts bytes of the representation
  // as it stood before any coding here.
  if (response.status < 200 || response.status == 204 || response.status == 206 ||
      response.status == 304)
    return;
  if (response.headers.has("Content-Encoding")) return;
  auto type = response.headers.get("Content-Type");
  if (!type || !isCompressibleType(*type)) return;
  if (response.body.size() <= kCompressionThreshold) return;
  // Caches must keep the encodings apart.
  auto vary = response.headers.get("Vary");
  // Set before the coding is chosen, so the plain variant carries it as well; otherwise a cache
  // could give that one to every client. An existing "Origin" becomes "Origin, Accept-Encoding".
  response.headers.set("Vary", vary && !vary->empty() ? std::string(*vary) + ", Accept-Encoding"
                                                      : std::string("Accept-Encoding"));
  ContentCoding coding = chooseCoding(request.headers.get("Accept-Encoding"));
  if (coding == ContentCoding::kIdentity) return;
  std::optional<std::string> encoded = compressBody(response.body, coding);
  if (!encoded || encoded->size() >= response.body.size()) return;  // sent as it is
  response.body = std::move(*encoded);
  response.headers.set("Content-Encoding", coding == ContentCoding::kBrotli ? "br" : "gzip");
}

}  // namespace corvexa::server
