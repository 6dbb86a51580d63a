// The operations of resources: link and file items (createResources), the
// metadata of web pages (enrichLink) and stored files (uploadFile).
#include "corvexa/engine/operations/resource_operations.h"

#include <memory>

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/area.h"
#include "corvexa/engine/services/relation.h"
#include "corvexa/engine/services/resource.h"
#include "corvexa/engine/services/upload.h"
#include "corvexa/model/text/valid_url.h"
#include "corvexa/model/vocab/color.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

using namespace support;

// The busy group that enrichLink and createResources share; uploadFile marks kUploadGroup instead.
constexpr const char* kGroup = "resources";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

void addText(MultipartForm& form, std::string name, std::string value) {
  FormPart part;
  part.name = std::move(name);
  part.data = std::move(value);
  form.parts.push_back(std::move(part));
}

// Copies both sources of the bytes, blobRef and inline data, without choosing between them. The
// file is taken by reference and copied because one picture can go into several forms, one for
// each file of a createResources call.
void addFile(MultipartForm& form, std::string name, const FormFile& file) {
  FormPart part;
  part.name = std::move(name);
  part.isFile = true;
  part.fileName = file.fileName;
  part.contentType = file.contentType;
  part.blobRef = file.blobRef;
  part.data = file.data;
  form.parts.push_back(std::move(part));
}

// Treats an absent text and an empty one alike, so an empty string from the client falls back just
// as a missing one does.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// The parts both paths send the same way.
void addJson(MultipartForm& form, const char* name, const std::optional<json::Document>& value) {
  // An absent value adds no part at all, so the request leaves the field out instead of sending an
  // empty text.
  if (value) addText(form, name, json::stringify(*value));
}
void addColor(MultipartForm& form, const IResourceInput& input) {
  if (input.color) addText(form, "color", std::string(colorName(*input.color)));
}

// A file argument: {name, type, blobRef} or {name, type, data}.
std::optional<FormFile> fileArg(const json::Value* v) {
  // Checks the shape only: an object gives a FormFile even when members are missing. Checking the
  // content type is left to the caller, which is where createResources and uploadFile drop a file.
  if (!v || !v->IsObject()) return std::nullopt;
  return FormFile{json::getString(*v, "name"), json::getString(*v, "type"),
                  json::getString(*v, "blobRef"), json::getString(*v, "data")};
}

// What one createResources call has asked for and gathered.
struct Creation {
  // Held by shared_ptr, because each step runs in a callback after the one before has returned.
  // The lists fill up step by step, and the store sees none of them until finish().
  json::Document nodes{rapidjson::kArrayType};  // the created nodes
  json::Document relations{rapidjson::kArrayType};
  json::Document memberships{rapidjson::kArrayType};
  std::string connectTo;             // the node to connect from, or empty
  std::vector<std::string> areaIds;  // the areas to put the nodes in
  // Also decides how finish() stores the result, and makes an empty node list end the call early.
  bool link = false;                 // the link path
  MessageCallback report;
  Give done;
};

// Ends the chain: callers return right after it, so `done` is called once. Nothing has been
// dispatched by then, so the store keeps no trace of a half-done creation; nodes the service has
// already made are not taken back here.
void fail(const Creation& c, const ApiResult& r) {
  reportFailure(c.report, kFailedToCreateResources, r);
  c.done("null");
}

// Step 4: every change of the store at once, then the nodes.
void finish(OperationEnv& env, std::shared_ptr<Creation> c) {
  // An empty list is not dispatched, so a plain creation without connection or areas touches
  // neither slice.
  if (!c->relations.Empty()) dispatch(env, "relations/addRelations", c->relations);
  if (!c->memberships.Empty()) dispatch(env, "areas/addAreaNodeMappings", c->memberships);
  markOnboardingDone(env, "CREATE_RESOURCE");
  if (c->link) {
    // Indexing is valid because the link path sends a single form and createResources has already
    // returned when its answer held no node.
    dispatch(env, "nodes/addOrUpdateNode", c->nodes[0]);
  } else {
    dispatch(env, "nodes/addNodes", c->nodes);
  }
  setLastUpdateNow(env);
  c->done(json::stringify(c->nodes));
}

// Step 3: every node in every area, without a body.
void putInAreas(OperationEnv& env, std::shared_ptr<Creation> c) {
  const size_t areas = c->areaIds.size();
  // One request for each pair of node and area: 3 nodes and 2 areas make 6. With no areas the
  // count is 0, no service is made, and the flow relies on sendAll still running its completion
  // callback, the one place that calls finish().
  const size_t count = areas * c->nodes.Size();
  std::optional<Area> service;
  if (count > 0) {
    auto made = Area::create(env.api);
    if (!made.isOk()) {
      reportError(c->report, kFailedToCreateResources);
      return c->done("null");
    }
    service = made.value();
  }
  sendAll(
      count,
      [c, service, areas](size_t i, ApiCallback cb) mutable {
        // Unfolds the flat index: the quotient is the node and the remainder the area. With 2
        // areas, i = 5 is node 2 and area 1. The division cannot meet zero, since no areas means
        // no index to send.
        const auto& node = c->nodes[static_cast<rapidjson::SizeType>(i / areas)];
        service->applyAreaToNode(c->areaIds[i % areas], idOf(&node), json::Value(), std::move(cb));
      },
      [&env, c, areas](std::vector<ApiResult>& results) {
        // The results are all checked before a mapping is copied, so one failed request fails the
        // whole call.
        for (const auto& r : results) {
          if (!r.ok()) return fail(*c, r);
        }
        // Without areas the nodes keep the areaMappings they were answered with; otherwise the
        // member is rebuilt from these results.
        if (areas > 0) {
          auto& alloc = c->nodes.GetAllocator();
          for (rapidjson::SizeType n = 0; n < c->nodes.Size(); ++n) {
            json::Value own(rapidjson::kArrayType);
            for (size_t a = 0; a < areas; ++a) {
              // The inverse of the index split above: node 2 and area 1 of 2 areas is result 5.
              // This needs results in request order. An answer without a data object leaves that
              // pair out.
              const json::Value* m = dataObject(results[n * areas + a]);
              if (!m) continue;
              own.PushBack(json::deepCopy(*m, alloc), alloc);
              // A second deep copy is needed because RapidJSON moves a value on PushBack and ties
              // its memory to an allocator; the node and the memberships list belong to different
              // documents.
              c->memberships.PushBack(json::deepCopy(*m, c->memberships.GetAllocator()),
                                      c->memberships.GetAllocator());
            }
            // RapidJSON's AddMember appends without looking for the same name, so the old member
            // must go first or the node would hold two.
            c->nodes[n].EraseMember("areaMappings");
            c->nodes[n].AddMember("areaMappings", own, alloc);
          }
        }
        finish(env, c);
      });
}

// Step 2: a relation from `connectTo` to every node.
void connect(OperationEnv& env, std::shared_ptr<Creation> c) {
  // Without a node to connect from the count is 0 and no relation is sent; as in putInAreas, the
  // completion callback must still run for the next step to start.
  const size_t count = c->connectTo.empty() ? 0 : c->nodes.Size();
  std::optional<Relation> service;
  if (count > 0) {
    // Made only when there is something to send, so a failure here cannot spoil a creation that
    // asked for no connection.
    auto made = Relation::create(env.api);
    if (!made.isOk()) {
      reportError(c->report, kFailedToCreateResources);
      return c->done("null");
    }
    service = made.value();
  }
  sendAll(
      count,
      [c, service](size_t i, ApiCallback cb) mutable {
        // Each request gets a document of its own, with the ids copied into its allocator.
        json::Document body(rapidjson::kObjectType);
        auto& alloc = body.GetAllocator();
        body.AddMember("sourceNodeId", json::makeString(c->connectTo, alloc), alloc);
        body.AddMember(
            "targetNodeId",
            json::makeString(idOf(&c->nodes[static_cast<rapidjson::SizeType>(i)]), alloc), alloc);
        service->create(body, std::move(cb));
      },
      [&env, c](std::vector<ApiResult>& results) {
        // A failure part way leaves some relations gathered in `c`, which does no harm: fail()
        // ends the chain before anything is dispatched.
        for (const auto& r : results) {
          if (!r.ok()) return fail(*c, r);
          if (const json::Value* made = dataObject(r)) {
            c->relations.PushBack(json::deepCopy(*made, c->relations.GetAllocator()),
                                  c->relations.GetAllocator());
          }
        }
        putInAreas(env, c);
      });
}

// Gives every favicon whose address is not a web address one resolved
// against the page's own address.
void fixFavicons(json::Value& page, std::string_view requested, json::Allocator& alloc) {
  // `alloc` must be the allocator of the document that owns `page`, since the new addresses are
  // stored inside it.
  auto favicons = page.FindMember("favicons");
  if (favicons == page.MemberEnd() || !favicons->value.IsArray()) return;
  // The base is the page's reported url, then its requestUrl, and last the address the caller
  // asked for when those give nothing.
  std::string base = json::getString(page, "url", json::getString(page, "requestUrl"));
  if (base.empty()) base = std::string(requested);
  for (auto& icon : favicons->value.GetArray()) {
    if (!icon.IsObject()) continue;
    auto href = icon.FindMember("href");
    if (href == icon.MemberEnd() || !href->value.IsString()) continue;
    std::string_view text(href->value.GetString(), href->value.GetStringLength());
    if (validURL(text)) continue;
    // `text` looks into the string being replaced. The resolved address is built and copied in
    // full before the assignment, so the view is not read after its string is gone.
    href->value = json::makeString(resolveUrl(base, text), alloc);
  }
}

}  // namespace

// The entries are MIME types, not file extensions. This is the list uploadFile checks against.
const std::vector<std::string_view>& allowedImageExt() {
  static const std::vector<std::string_view> list = {"image/jpg", "image/png", "image/jpeg"};
  return list;
}

// The types createResources accepts as files. It holds the three image types too, so a type added
// to the image list has to be added here as well to be accepted by both.
const std::vector<std::string_view>& allowedFileExt() {
  static const std::vector<std::string_view> list = {
      "image/jpg",
      "image/png",
      "image/jpeg",
      "application/msword",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      "video/mp4",
      "video/mpeg",
      "application/pdf",
      "video/webm",
      "application/vnd.ms-excel",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      "application/zip",
      "application/vnd.ms-powerpoint",
      "application/vnd.openxmlformats-officedocument.presentationml.presentation",
      "audio/aac",
      "audio/mpeg",
      "audio/ogg",
      "audio/wav",
      "audio/webm",
      "audio/x-m4a",
      "audio/mp4",
      "text/plain",
  };
  return list;
}

namespace {
// Whole-type comparison: a part of a type ("image/jp") is not the type.
bool inList(const std::vector<std::string_view>& list, std::string_view type) {
  if (type.empty()) return false;
  for (std::string_view t : list) {
    // The match is exact and case-sensitive: "image/png" passes, while "IMAGE/PNG" or "text/plain;
    // charset=utf-8" does not.
    if (t == type) return true;
  }
  return false;
}
}  // namespace

bool isAllowedImageType(std::string_view mimeType) { return inList(allowedImageExt(), mimeType); }
bool isAllowedFileType(std::string_view mimeType) { return inList(allowedFileExt(), mimeType); }

// Takes either a MIME type or a link's address, and the first match wins. "video/mp4" gives
// YoutubeDefault, "audio/mpeg" and "text/plain" fall through to LinkDefault, and an address with
// "image" anywhere in it gives ImageDefault even if it also contains "youtube".
std::string_view getIconType(std::string_view text) {
  if (contains(text, "image")) return "ImageDefault";
  if (contains(text, "application")) return "FileDefault";
  if (contains(text, "youtube") || contains(text, "video")) return "YoutubeDefault";
  return "LinkDefault";
}

MultipartForm resourceFileForm(const IResourceInput& input, const FormFile& file,
                               const std::optional<FormFile>& picture) {
  MultipartForm form;
  addFile(form, "file", file);
  // The given name wins, then the file's own name, then the fixed text. When several files are
  // created in one call, a given name is used for each of them.
  std::string name = given(input.name)        ? *input.name
                     : !file.fileName.empty() ? file.fileName
                                              : "New Resource";
  addText(form, "name", std::move(name));
  addText(form, "icon",
          given(input.icon) ? *input.icon : std::string(getIconType(file.contentType)));
  addJson(form, "contents", input.contents);
  addJson(form, "data", input.data);
  addColor(form, input);
  if (picture) addFile(form, "thumbnailUpload", *picture);
  return form;
}

MultipartForm resourceLinkForm(const IResourceInput& input, bool enrichOnTheFly,
                               const std::optional<FormFile>& picture) {
  MultipartForm form;
  const std::string url = input.url.value_or("");
  addText(form, "url", url);
  // Tests presence, not given(): an empty name is sent as it is, where the file form would fall
  // back to another name.
  if (input.name) addText(form, "name", *input.name);
  addText(form, "icon", given(input.icon) ? *input.icon : std::string(getIconType(url)));
  addJson(form, "contents", input.contents);
  if (given(input.description)) addText(form, "description", *input.description);
  if (given(input.previewUrl)) addText(form, "previewUrl", *input.previewUrl);
  addJson(form, "data", input.data);
  addColor(form, input);
  // Either the call's flag or the input's own turns this on. When both are off the part is left
  // out; "false" is never sent.
  if (enrichOnTheFly || input.enrichOnTheFly.value_or(false)) {
    addText(form, "enrichOnTheFly", "true");
  }
  // An uploaded picture wins over a thumbnail address, which is then not sent.
  if (picture) {
    addFile(form, "thumbnailUpload", *picture);
  } else if (input.thumbnail) {
    addText(form, "thumbnail", *input.thumbnail);
    addText(form, "previewUrl", *input.thumbnail);
  }
  return form;
}

void enrichLink(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  // The argument may be the address itself or an object with a `url` member.
  std::string url = args.IsString() ? std::string(args.GetString(), args.GetStringLength())
                                    : json::getString(args, "url");
  // Checked before whileBusy takes over `give`, so a bad address is answered at once without a
  // busy mark or a message.
  if (!validURL(url)) return give("null");
  // `give` is moved away here; every later path has to answer through `done`, or the busy mark
  // would stay.
  Give done = whileBusy(env, kGroup, "enrich", std::move(give));
  auto service = Resource::create(env.api);
  if (!service.isOk()) {
    reportError(report, kFailedToEnrichLink);
    return done("null");
  }
  service->getEnrichment(url, [url, report, done](ApiResult r) {
    if (!succeeded(r)) {
      reportFailure(report, kFailedToEnrichLink, r);
      return done("null");
    }
    json::Document& body = r.response->body;
    auto data = body.FindMember("data");
    // A successful answer without a data object gives "null" and no message, unlike a failed
    // request.
    if (data == body.MemberEnd() || !data->value.IsObject()) return done("null");
    // The answer is edited in place, which is possible because the callback owns `r`; the favicons
    // therefore use the body's own allocator.
    fixFavicons(data->value, url, body.GetAllocator());
    done(json::stringify(data->value));
  });
}

void createResources(OperationEnv& env, const json::Value& args, MessageCallback report,
                     Give give) {
  // The busy mark goes up before the input is read, so even the early returns below must go
  // through `done`.
  Give done = whileBusy(env, kGroup, "create", std::move(give));
  IResourceInput input;
  // Missing or null data leaves the input at its defaults, so a call with files alone is enough.
  // Data that cannot be parsed ends the call with a message.
  if (const json::Value* data = json::member(args, "data"); data && !data->IsNull()) {
    auto parsed = resourceInputFromJson(*data);
    if (!parsed.isOk()) {
      reportError(report, kFailedToCreateResources);
      return done("null");
    }
    input = std::move(parsed).value();
  }
  std::vector<FormFile> files;
  if (const json::Value* list = json::member(args, "files"); list && list->IsArray()) {
    for (const auto& f : list->GetArray()) {
      // Files of other types never reach a request.
      auto file = fileArg(&f);
      if (file && isAllowedFileType(file->contentType)) files.push_back(std::move(*file));
    }
  }
  // Accepted files win over an address. If a call has an address and its files were all dropped
  // for their type, the link is created instead.
  const bool link = files.empty() && given(input.url);
  // With neither an accepted file nor an address there is nothing to create, and the answer is
  // "null" without a message.
  if (files.empty() && !link) return done("null");
  const std::optional<FormFile> picture = fileArg(json::member(args, "thumbnail"));

  auto service = Resource::create(env.api);
  if (!service.isOk()) {
    reportError(report, kFailedToCreateResources);
    return done("null");
  }
  auto c = std::make_shared<Creation>();
  c->link = link;
  c->connectTo = idOf(json::member(args, "connectTo"));
  c->areaIds = idList(json::member(args, "connectToAreas"));
  c->report = report;
  c->done = done;

  std::vector<MultipartForm> forms;
  if (link) {
    forms.push_back(resourceLinkForm(input, json::getBool(args, "enrichOnTheFly"), picture));
  } else {
    for (const auto& file : files) forms.push_back(resourceFileForm(input, file, picture));
  }
  // Shared so that the sending callback can be copied without copying the forms and their file
  // data.
  auto shared = std::make_shared<std::vector<MultipartForm>>(std::move(forms));
  Resource api = service.value();
  sendAll(
      shared->size(),
      [api, shared](size_t i, ApiCallback cb) mutable {
        // Moves the form out of the list, so each index may be sent just once.
        api.create(std::move((*shared)[i]), std::move(cb));
      },
      [&env, c](std::vector<ApiResult>& results) {
        // One failed creation fails the whole call, even if other files were created; the nodes
        // gathered so far never reach the store.
        for (const auto& r : results) {
          if (!r.ok()) return fail(*c, r);
          if (const json::Value* node = dataObject(r)) {
            c->nodes.PushBack(json::deepCopy(*node, c->nodes.GetAllocator()),
                              c->nodes.GetAllocator());
          }
        }
        // A link whose answer holds no node gives nothing.
        if (c->link && c->nodes.Empty()) return c->done("null");
        // Starts the chain connect, putInAreas, finish. `env` is held by reference through all of
        // it and must outlive the requests.
        connect(env, c);
      });
}

void uploadFile(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  const std::optional<FormFile> file = fileArg(json::member(args, "file"));
  // The failures of this operation give "null" without a message, as its message callback is
  // unused. Only image types pass, a narrower set than createResources accepts.
  if (!file || !isAllowedImageType(file->contentType)) return give("null");
  auto service = Upload::create(env.api);
  if (!service.isOk()) return give("null");
  // Raised after the checks that answer through `give` directly; from here on `done` is the one to
  // call.
  Give done = whileBusy(env, kUploadGroup, "upload", std::move(give));
  MultipartForm form;
  addFile(form, "file", *file);
  service->upload(std::move(form), HttpTransport::Progress(), [done](ApiResult r) {
    const json::Value* data = dataObject(r);
    const std::string url = data ? json::getString(*data, "url") : std::string();
    // An answer without a data object and one without an address end the same way, so the client
    // gets either an object with a filled `url` or null.
    if (url.empty()) return done("null");
    done(json::stringify(json::ObjectBuilder().string("url", url).take()));
  });
}

const std::vector<NamedStoreOperation>& resourceOperations() {
  static const std::vector<NamedStoreOperation> list = {
      {"enrichLink", enrichLink},
      {"createResources", createResources},
      {"uploadFile", uploadFile},
  };
  return list;
}

}  // namespace corvexa::engine::operations
