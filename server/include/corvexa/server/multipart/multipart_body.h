// Reading the multipart/form-data body of a request whose route takes its
// body as a file (RouteOptions::bodyToFile): the stored body is fed to a
// MultipartParser in pieces, so neither the body nor a part of it is ever
// held whole in memory, and every failure gets the same answer on every
// route.
//
// Stateless; safe from any thread (the sink is the caller's).
#pragma once

#include <optional>
#include <string_view>

#include "corvexa/server/http/request.h"
#include "corvexa/server/http/response.h"
#include "corvexa/server/multipart/multipart_parser.h"

namespace corvexa::server {

// What a route's answers say about its form.
struct MultipartTexts {
  // The message of the 413 answer, e.g. "The file is too large".
  std::string_view tooLarge;
  // What the form is, for the operator's log of a 500: "an upload".
  std::string_view what;
};

// Parses the body of `request` into `sink` within `limits`. Nullopt when the
// whole form was read; otherwise the envelope answer to send:
//   400 "A multipart/form-data body is expected" when the Content-Type is not
//       multipart/form-data with a valid boundary, or there is no body file;
//   400 "Malformed multipart body" for a body that is not a well-formed form;
//   413 with `texts.tooLarge` when a limit was passed;
//   500 when the body file cannot be read or the sink cannot store a part.
// `sink` must outlive the call; what it received stays with it either way.
std::optional<Response> readMultipartBody(const Request& request, const MultipartLimits& limits,
                                          MultipartSink& sink, const MultipartTexts& texts);

}  // namespace corvexa::server
