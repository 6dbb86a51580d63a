// The store operations of resources: link and file items, and the metadata
// of web pages. Registered by ClientServices; each answers {"result",
// "reports"}. Other operations call them directly, with their own report
// callback and Give.
//
// Both share the busy group "resources", with the kind of the running
// request ("create", "enrich"). Failures report the texts below as errors
// with the failure attached (so a caller can read the server's status);
// the store changes only after every request has answered.
//
//   enrichLink(url | {url})  the page's IEnrichmentResource, or nothing.
//       A text that fails validURL gives nothing and sends nothing. Every
//       favicon whose `href` fails validURL gets that href resolved against
//       the page's final `url` (its `requestUrl`, then the given address,
//       when the page has none): "/f.ico" becomes the origin followed by
//       "/f.ico", "f.ico" lands in the page's folder, "//cdn/f.ico" takes
//       the page's scheme. A missing favicon list stays missing.
//
//   createResources({data?, files?, thumbnail?, connectTo?, enrichOnTheFly?,
//                    connectToAreas?})  the created nodes, or nothing.
//       `data` is an IResourceInput; files and the picture `thumbnail` are
//       {name, type, blobRef} (a file the page holds) or {name, type, data}.
//       With files: one POST resource per file, all at once (the file path
//       of resourceFileForm); the nodes are the answers that carry one.
//       Else with data.url: one POST resource (resourceLinkForm); an answer
//       without a node gives nothing. Else nothing is sent.
//       Then, all at once: a relation from `connectTo` to every node
//       (appended to the relations), and the membership upsert of every
//       node in every area of `connectToAreas`, sent without a body (added
//       to the areas; each node's `areaMappings` becomes its memberships
//       from this step). Then CREATE_RESOURCE is completed, the nodes are
//       put first in the `nodes` slice (addNodes; addOrUpdateNode for a
//       link) and the redraw signal is set. A failed request reports
//       "failed to create resources" and gives nothing; resources already
//       made stay on the server, out of the store until the mind is opened
//       again.
//
//   uploadFile({file})  {url}: the public address of the stored file, or
//       nothing. `file` as above; one POST upload with the one part `file`
//       (the signed-in user's token, no mind token). It has a busy group of
//       its own, "upload" (kind "upload"), and reports nothing: a failure,
//       a refusal by the server (type or size) or an answer without an
//       address all give nothing, and callers go on without the file.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "corvexa/engine/http/http_transport.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/model/records/resource_input.h"

namespace corvexa::engine::operations {

inline constexpr const char* kFailedToCreateResources = "failed to create resources";
inline constexpr const char* kFailedToEnrichLink = "failed to enrich link";

void enrichLink(OperationEnv&, const json::Value&, MessageCallback, Give);
void createResources(OperationEnv&, const json::Value&, MessageCallback, Give);
void uploadFile(OperationEnv&, const json::Value&, MessageCallback, Give);

inline constexpr const char* kUploadGroup = "upload";

// The three with their names.
const std::vector<NamedStoreOperation>& resourceOperations();

// The accepted file types, in their order: pictures (`allowedImageExt`: the
// pictures of items, minds and users) and the files of resources
// (`allowedFileExt`, 22 types). A type is accepted when it equals one of
// the list whole; an empty type never is. createResources skips files of
// other types and uploadFile sends nothing for them.
const std::vector<std::string_view>& allowedImageExt();
const std::vector<std::string_view>& allowedFileExt();
bool isAllowedImageType(std::string_view mimeType);
bool isAllowedFileType(std::string_view mimeType);

// The default icon of a new resource from a file's MIME type or a web
// address: "image" in it: ImageDefault; else "application": FileDefault;
// else "youtube" or "video": YoutubeDefault; else LinkDefault.
std::string_view getIconType(std::string_view mimeTypeOrUrl);

// The form of one file: `file`, `name` (the input's, else the file's name,
// else "New Resource"), `icon` (the input's, else getIconType of the file's
// type), `contents` and `data` as JSON text when given, `color` when given,
// `thumbnailUpload` when a picture is given.
MultipartForm resourceFileForm(const IResourceInput& input, const FormFile& file,
                               const std::optional<FormFile>& picture);

// The form of a link: `url`, `name` when given, `icon` (the input's, else
// getIconType of the address), `contents`, `description` and `previewUrl`
// when not empty, `data`, `color`, `enrichOnTheFly` "true" when asked here
// or by the input, then `thumbnailUpload` when a picture is given, else the
// input's `thumbnail` address followed by a second `previewUrl` with it.
MultipartForm resourceLinkForm(const IResourceInput& input, bool enrichOnTheFly,
                               const std::optional<FormFile>& picture);

}  // namespace corvexa::engine::operations
