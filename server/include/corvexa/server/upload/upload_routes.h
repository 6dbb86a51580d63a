// Uploads and the files they make:
//
//   POST /core/upload      multipart/form-data with the part "file" (bearer
//                          ID token required) → data {url}, the file's
//                          address. 413 past the size limit, 415 when the
//                          bytes are none of the accepted types, 400 for a
//                          body that is not such a form.
//   GET  /files/{key}      the file, with the type found at upload,
//   GET  /files/{key}/{name}  "X-Content-Type-Options: nosniff", and never a
//                          type a browser would run as a page.
//
// The body of an upload is read into a temporary file by the HTTP layer and
// parsed from there, so an upload never sits whole in memory. Files are
// stored under a random key; the client's file name is never used as a path.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addUploadRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
