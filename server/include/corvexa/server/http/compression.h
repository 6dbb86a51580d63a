// Compression of answers: a body above a size threshold, of a type that
// compresses, goes out Brotli- or gzip-encoded when the request accepts it.
//
// The encoder works through the body in fixed-size slices (a streaming pass
// of libbrotli or zlib), so it never holds a second whole-size buffer beside
// its output. It runs on the worker thread that made the answer, never on an
// I/O thread. Pure functions over their arguments: safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

enum class ContentCoding { kIdentity, kGzip, kBrotli };

// Bodies this size or smaller are sent as they are: compressing them saves
// less than a packet.
inline constexpr std::size_t kCompressionThreshold = 1400;

// The coding to use for a request's Accept-Encoding value: Brotli when it is
// accepted, else gzip, else identity. Honours q-values ("q=0" refuses) and
// "*"; a missing or empty header means identity.
ContentCoding chooseCoding(std::optional<std::string_view> acceptEncoding);

// `body` encoded with `coding`; nullopt when the encoder fails.
std::optional<std::string> compressBody(std::string_view body, ContentCoding coding);

// Compresses `response` in place for `request` when worth it: an in-memory
// body larger than the threshold, of a text-like type (JSON, text, HTML,
// JavaScript, CSS, SVG), not already encoded, with a status that carries a
// body. Sets Content-Encoding and adds "Vary: Accept-Encoding" to every
// answer whose body could have been compressed.
void compressResponse(const Request& request, Response& response);

}  // namespace corvexa::server
