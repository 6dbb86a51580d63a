// The resource endpoints of the core API, behind the mind gate
// (mind_access.h) and scoped to the mind of the caller's mind token:
//
//   POST /core/resource        a new item of type `Resource` from a
//                              multipart form; answers the item as the
//                              node endpoints and the compact read give it,
//                              with its `resource`
//   GET  /core/resource/enrichment?url=<address>
//                              the page's metadata (IEnrichmentResource);
//                              400 when `url` fails validURL
//
// The form of POST resource has two paths:
//   file: `file` (the file), `name`, `icon`, `color`, `contents` (JSON
//         text of a document), `data` (JSON text of an object),
//         `thumbnailUpload` (a JPEG or PNG picture)
//   link: `url` (passing validURL), `name`, `icon`, `color`, `contents`,
//         `data`, `description`, `previewUrl`, `thumbnail` (an address),
//         `enrichOnTheFly` ("true"), `thumbnailUpload`
// A form with a file part named `file` is a file; otherwise it needs `url`
// (400 without). A text part sent twice keeps its first value, except
// `previewUrl`, which keeps its first non-empty one (a link with a picture
// address sends it as `thumbnail` and again as `previewUrl`).
//
// The server decides `resource.type`: for a file from the type its bytes
// show (Image, Video, Audio, PDF, else File; bytes of none of the accepted
// types are refused with 415); for a link from its host (youtube.com,
// youtu.be, vimeo.com: YoutubeLink; wikipedia.org: WikiLink; else Link).
// Files and pictures are stored as uploads under random keys and the item
// names their `/files/` address; 413 past the upload limit (10 MiB for a
// picture). `name` defaults to the file's name or the address, then "New
// Resource". The `data` of a link made with `enrichOnTheFly` and no `data`
// is the enrichment of its address. Needs a role that may change the mind
// (403 otherwise); a refused form stores nothing.
#pragma once

#include "corvexa/server/app/app_context.h"
#include "corvexa/server/http/router.h"

namespace corvexa::server {

void addResourceRoutes(Router& router, const AppContext& context);

}  // namespace corvexa::server
