#include "corvexa/server/content/resource_routes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "content_answers.h"
#include "corvexa/model/records/enrichment_resource.h"
#include "corvexa/model/text/valid_url.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/content/content_store.h"
#include "corvexa/server/content/link_enrichment.h"
#include "corvexa/server/identity/web_form.h"
#include "corvexa/server/minds/mind_access.h"
#include "corvexa/server/multipart/multipart_body.h"
#include "corvexa/server/multipart/multipart_form.h"
#include "corvexa/server/search/search_query.h"
#include "corvexa/server/upload/file_type.h"
#include "corvexa/server/upload/upload_store.h"

namespace corvexa::server {
namespace {

using content::answer;
using content::answerDeleted;
using content::answerList;
using content::inTransaction;
using db::TransactionMode;

// An item's picture is a photo-sized JPEG or PNG, as a mind's is.
constexpr uint64_t kPictureMaxBytes = 10 * 1024 * 1024;
// A text part: an item's first body or a page's metadata.
constexpr size_t kTextPartMaxBytes = 1024 * 1024;
// The page metadata kept with a link (it may carry the page's text).
constexpr size_t kDataMaxBytes = 256 * 1024;
// Room for the text parts, delimiters and part headers.
constexpr uint64_t kFormOverhead = 4 * 1024 * 1024;
constexpr size_t kAddressMaxLength = 8192;

// ---- what kind of resource ----

bool hasPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The host of a web address, in lower case: what lies between "://" and the
// path, without user information, port or a final dot.
std::string hostOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!hasPrefix(authority, "[")) authority = authority.substr(0, authority.find(':'));
  if (!authority.empty() && authority.back() == '.') authority.remove_suffix(1);
  return lowerCase(authority);
}

// `host` is `domain` or one of its subdomains.
bool onDomain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

// The web and short-link domains of the social networks whose posts are
// shown embedded. The host must be one of them or a subdomain: a domain
// appearing elsewhere in the address does not count.
constexpr std::string_view kSocialDomains[] = {
    "facebook.com", "fb.com",     "fb.watch",      "instagram.com", "instagr.am", "linkedin.com",
    "lnkd.in",      "tiktok.com", "pinterest.com", "pin.it",        "x.com",      "twitter.com",
};

ResourceTypes linkType(std::string_view url) {
  std::string host = hostOf(url);
  for (std::string_view video : {"youtube.com", "youtu.be", "vimeo.com"}) {
    if (onDomain(host, video)) return ResourceTypes::kYoutubeLink;
  }
  if (onDomain(host, "wikipedia.org")) return ResourceTypes::kWikiLink;
  for (std::string_view social : kSocialDomains) {
    if (onDomain(host, social)) return ResourceTypes::kEmbedReactSocial;
  }
  return ResourceTypes::kLink;
}

// `type` is one that detectFileType() found from the bytes.
ResourceTypes fileType(std::string_view type) {
  if (hasPrefix(type, "image/")) return ResourceTypes::kImage;
  if (hasPrefix(type, "video/")) return ResourceTypes::kVideo;
  if (hasPrefix(type, "audio/")) return ResourceTypes::kAudio;
  if (type == "application/pdf") return ResourceTypes::kPDF;
  return ResourceTypes::kFile;
}

EnrichmentLimits enrichmentLimits(const AppContext& context) {
  EnrichmentLimits limits;
  limits.allowHosts = context.settings().enrichmentAllowHosts;
  limits.timeoutMs = context.settings().enrichmentTimeoutMs;
  return limits;
}

// ---- the form ----

std::optional<std::string> textPart(const MultipartForm& form, std::string_view name) {
  if (const FormField* f = form.field(name)) return f->value;
  return std::nullopt;
}

std::optional<std::string> firstNonEmpty(const MultipartForm& form, std::string_view name) {
  for (const auto& f : form.fields()) {
    if (f.name == name && !f.value.empty()) return f.value;
  }
  return std::nullopt;
}

// The index of the first file part called `name`.
std::optional<size_t> filePart(const MultipartForm& form, std::string_view name) {
  const auto& files = form.files();
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].fieldName == name) return i;
  }
  return std::nullopt;
}

// A file to keep as an upload, with the type its bytes show.
struct FileToKeep {
  size_t index;
  std::string type;
};

// What a valid form asks for; everything checked, nothing stored yet.
struct ResourceForm {
  std::vector<FieldValue> nodeValues;  // through the item's writable list
  std::optional<FileToKeep> file;      // the file of a file resource
  std::optional<FileToKeep> picture;   // `thumbnailUpload`
  std::string url;                     // the address of a link
  ResourceTypes type = ResourceTypes::kLink;
  std::optional<std::string> previewUrl;
  bool enrichOnTheFly = false;
  std::optional<std::string> data;  // JSON text of an object
};

Response refuse(int status, std::string_view message) {
  return envelopeError(status, std::string(message));
}

// Reads a JSON text part; `check` says whether the value is of the right
// kind. nullopt when the part is absent; `refused` set when it is not valid.
std::optional<json::Document> jsonPart(const MultipartForm& form, std::string_view name,
                                       bool (*check)(const json::Value&), std::string_view rule,
                                       std::optional<Response>& refused) {
  auto text = textPart(form, name);
  if (!text) return std::nullopt;
  auto parsed = json::parse(*text);
  if (!parsed.isOk() || !check(parsed.value())) {
    refused = refuse(400, std::string(name) + " must be the JSON text of " + std::string(rule));
    return std::nullopt;
  }
  return std::move(parsed).value();
}

// Checks the form: the answer to send when it is refused, else what to
// store in `out`. The parser's limit on a part is the larger of the file's
// and the picture's, so each is held to its own here.
// The type found in the bytes of a file this server stores, when `url` is
// the address of one; nullopt for any other address.
using StoredType = std::function<std::optional<std::string>(std::string_view url)>;

std::optional<Response> checkForm(const MultipartForm& form, uint64_t maxFileBytes,
                                  const EnrichmentLimits& limits, const StoredType& storedType,
                                  ResourceForm& out) {
  std::optional<Response> refused;
  json::Document node(rapidjson::kObjectType);
  auto& alloc = node.GetAllocator();
  auto setText = [&](const char* member, const std::string& value) {
    node.AddMember(rapidjson::StringRef(member), json::makeString(value, alloc), alloc);
  };

  std::optional<std::string> name = firstNonEmpty(form, "name");
  if (auto index = filePart(form, "file")) {
    const FormFile& file = form.files()[*index];
    if (file.size > maxFileBytes) return refuse(413, "The file is too large");
    auto type = detectFileType(file.path, file.contentType);
    if (!type) return refuse(415, "This type of file is not accepted");
    out.file = FileToKeep{*index, *type};
    out.type = fileType(*type);
    if (!name && !file.fileName.empty()) name = file.fileName;
  } else {
    auto url = textPart(form, "url");
    if (!url) return refuse(400, "The form needs a file part named file or a url");
    if (url->size() > kAddressMaxLength || !validURL(*url)) {
      return refuse(400, "url must be a web address");
    }
    out.url = *url;
    // A stored file named by its address (an item moved to another mind)
    // keeps the kind of its bytes.
    auto stored = storedType(*url);
    out.type = stored ? fileType(*stored) : linkType(*url);
    if (!name) name = *url;
  }
  setText("name", name.value_or("New Resource"));
  setText("type", "Resource");
  for (const char* member : {"description", "color", "icon"}) {
    if (auto v = textPart(form, member)) setText(member, *v);
  }
  auto contents = jsonPart(
      form, "contents", [](const json::Value& v) { return v.IsArray(); }, "a document", refused);
  if (refused) return refused;
  if (contents) node.AddMember("contents", json::deepCopy(*contents, alloc), alloc);

  if (auto index = filePart(form, "thumbnailUpload")) {
    const FormFile& picture = form.files()[*index];
    if (picture.size > kPictureMaxBytes) return refuse(413, "The picture is too large");
    auto type = detectFileType(picture.path, picture.contentType);
    if (!type || (*type != "image/jpeg" && *type != "image/png")) {
      return refuse(415, "The picture must be a JPEG or PNG image");
    }
    out.picture = FileToKeep{*index, *type};
  } else if (auto thumbnail = firstNonEmpty(form, "thumbnail")) {
    setText("thumbnail", *thumbnail);
  }

  auto values = readWritableFields(node, nodeCreateFields());
  if (!values.isOk()) return refuse(400, values.status().message());
  out.nodeValues = std::move(values).value();

  out.previewUrl = firstNonEmpty(form, "previewUrl");
  if (out.previewUrl && out.previewUrl->size() > kAddressMaxLength) {
    return refuse(400, "previewUrl is too long");
  }
  auto data = jsonPart(
      form, "data", [](const json::Value& v) { return v.IsObject(); }, "an object", refused);
  if (refused) return refused;
  if (data) {
    out.data = json::stringify(*data);
    if (out.data->size() > kDataMaxBytes) return refuse(413, "data is too large");
  }
  out.enrichOnTheFly = !out.file && textPart(form, "enrichOnTheFly") == "true";
  if (out.enrichOnTheFly && !out.data) {
    // A page that cannot be read (or may not be) still makes a link item,
    // named by its address; only the metadata is missing then.
    auto page = enrichLink(out.url, limits);
    if (page.isOk()) {
      json::Writer w;
      writeEnrichmentResource(w, page.value());
      out.data = w.str();
      if (out.data->size() > kDataMaxBytes) out.data.reset();
    }
    out.enrichOnTheFly = out.data.has_value();
  }
  return std::nullopt;
}

// ---- storing ----

// Files moved into the store; removed again unless the change is committed.
class KeptFiles {
 public:
  ~KeptFiles() {
    if (committed_) return;
    std::error_code ec;
    for (const auto& path : paths_) std::filesystem::remove(path, ec);
  }
  void add(std::filesystem::path path) { paths_.push_back(std::move(path)); }
  void commit() { committed_ = true; }
  // The file kept last; only after add().
  const std::filesystem::path& last() const { return paths_.back(); }

 private:
  std::vector<std::filesystem::path> paths_;
  bool committed_ = false;
};

// Keeps a file of the form as an upload of `userId`; gives its address.
Result<std::string> keepUpload(const AppContext& context, db::Connection& db, MultipartForm& form,
                               const FileToKeep& file, const std::string& userId, KeptFiles& kept) {
  UploadRecord record{crypto::randomToken(32), userId, file.type,
                      static_cast<int64_t>(form.files()[file.index].size),
                      isoTime(context.nowMs())};
  std::filesystem::path destination = context.folders().files / record.key;
  Status s = form.keepFile(file.index, destination);
  if (!s.isOk()) return s;
  kept.add(destination);
  s = UploadStore(db).insert(record);
  if (!s.isOk()) return s;
  return context.fileUrl(record.key);
}

// The most of a text file's text that search indexes.
constexpr size_t kExtractedTextMaxBytes = 1024 * 1024;

// The text of a kept plain-text file, cut at kExtractedTextMaxBytes (at a
// character boundary) so search can find the file by its words; empty for
// other types and for text that is not UTF-8.
std::string extractedText(const std::filesystem::path& file, const std::string& type) {
  if (type != "text/plain") return {};
  std::ifstream in(file, std::ios::binary);
  std::string text(kExtractedTextMaxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() == kExtractedTextMaxBytes) {
    size_t end = text.size();
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
    if (end > 0 && static_cast<unsigned char>(text[end - 1]) >= 0xC0) --end;
    text.resize(end);
  }
  if (!isValidUtf8(text) || text.find('\0') != std::string::npos) return {};
  return text;
}

Status insertResource(db::Connection& db, const std::string& mindId, const std::string& nodeId,
                      const ResourceForm& form, const std::string& url, const std::string& userId,
                      int64_t nowMs, const std::string& extracted) {
  auto st = db::prepare(db,
                        "INSERT INTO resources (id, mind_id, node_id, url, type, preview_url,"
                        " enrich_on_the_fly, data, created_by, created_at, updated_at,"
                        " extracted_text)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11)");
  if (!st.isOk()) return st.status();
  db::Statement& s = *st.value();
  s.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, nodeId).bindText(4, url);
  s.bindText(5, resourceTypeName(form.type));
  if (form.previewUrl) {
    s.bindText(6, *form.previewUrl);
  } else {
    s.bindNull(6);
  }
  if (form.enrichOnTheFly) {
    s.bindInt(7, 1);
  } else {
    s.bindNull(7);
  }
  if (form.data) {
    s.bindText(8, *form.data);
  } else {
    s.bindNull(8);
  }
  s.bindText(9, userId).bindText(10, isoTime(nowMs));
  if (extracted.empty()) {
    s.bindNull(11);
  } else {
    s.bindText(11, extracted);
  }
  return db::run(s);
}

// The value of the item's `thumbnail` column for a kept picture.
FieldValue thumbnailValue(const std::string& url) {
  for (const auto& f : nodeCreateFields()) {
    if (f.member == "thumbnail") return FieldValue{&f, FieldValue::Kind::kText, url, 0};
  }
  return {};
}

Response createResource(const AppContext& context, Request& request, MindCaller& caller,
                        db::Connection& db) {
  const uint64_t maxFile = context.settings().uploadMaxBytes;
  std::shared_ptr<MultipartForm> parts;
  if (auto refused = readMultipartBody(
          request, {.tooLarge = "The file or the form is too large", .what = "a resource form"},
          parts)) {
    return std::move(*refused);
  }
  MultipartForm& form = *parts;
  ResourceForm checked;
  const std::string filesPrefix = context.fileUrl("");
  StoredType storedType = [&](std::string_view url) -> std::optional<std::string> {
    if (!hasPrefix(url, filesPrefix)) return std::nullopt;
    std::string_view key = url.substr(filesPrefix.size());
    key = key.substr(0, key.find_first_of("/?#"));
    if (!isUploadKey(key)) return std::nullopt;
    auto record = UploadStore(db).find(key);
    if (!record.isOk() || !record.value()) return std::nullopt;
    return record.value()->contentType;
  };
  if (auto refused = checkForm(form, maxFile, enrichmentLimits(context), storedType, checked)) {
    return std::move(*refused);
  }

  KeptFiles kept;
  Response answered = inTransaction(db, TransactionMode::kWrite, [&] {
    std::string url = checked.url;
    std::string extracted;
    if (checked.file) {
      auto kept_url = keepUpload(context, db, form, *checked.file, caller.user.id, kept);
      if (!kept_url.isOk()) return internalError("keeping a resource's file", kept_url.status());
      url = kept_url.value();
      extracted = extractedText(kept.last(), checked.file->type);
    }
    if (checked.picture) {
      auto picture = keepUpload(context, db, form, *checked.picture, caller.user.id, kept);
      if (!picture.isOk()) return internalError("keeping an item's picture", picture.status());
      checked.nodeValues.push_back(thumbnailValue(picture.value()));
    }
    ContentStore store(db, caller.mindId);
    std::string id = crypto::newUuid();
    const int64_t now = context.nowMs();
    Status s = store.insert(ContentTable::kNodes, id, checked.nodeValues, caller.user.id, now);
    if (!s.isOk()) return internalError("creating a resource item", s);
    s = insertResource(db, caller.mindId, id, checked, url, caller.user.id, now, extracted);
    if (!s.isOk()) return internalError("creating a resource", s);
    auto node = store.node(id);
    if (!node.isOk() || !node.value()) {
      return internalError("reading a new resource item", node.status());
    }
    return answer(*node.value(), writeNode);
  });
  if (answered.status >= 200 && answered.status < 300) kept.commit();
  return answered;
}

Response enrichment(const AppContext& context, Request& request) {
  auto url = formValue(parseFormEncoded(request.query()), "url");
  if (!url || url->size() > kAddressMaxLength || !validURL(*url)) {
    return envelopeError(400, "url must be a web address");
  }
  auto page = enrichLink(*url, enrichmentLimits(context));
  if (!page.isOk()) {
    // A refused address is the caller's fault; a page that cannot be read is
    // the page's, told apart from both by 422.
    bool refused = page.status().code() == Status::Code::kInvalidArgument;
    return envelopeError(refused ? 400 : 422, page.status().message());
  }
  json::Writer w;
  writeEnrichmentResource(w, page.value());
  return envelope(200, {}, false, w.str());
}

// ---- reading, changing and removing a resource by its own id ----

// The node holding the resource `id` of the mind, or empty.
Result<std::string> nodeOfResource(db::Connection& db, const std::string& mindId,
                                   std::string_view id) {
  std::string nodeId;
  Status s = db::forEachRow(db, "SELECT node_id FROM resources WHERE mind_id = ?1 AND id = ?2",
                            {mindId, id}, [&](db::Statement& r) { nodeId = r.getText(0); });
  if (!s.isOk()) return s;
  return nodeId;
}

// The resource held by `nodeId`, read through its item.
Result<std::optional<IResource>> resourceOfNode(ContentStore& store, std::string_view nodeId) {
  auto node = store.node(nodeId, {.contents = false});
  if (!node.isOk()) return node.status();
  if (!node.value() || !node.value()->resource) return std::optional<IResource>();
  return std::optional<IResource>(std::move(node.value()->resource));
}

Response resourceNotFound() { return envelopeError(404, "Resource not found"); }

Response readResource(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    auto nodeId = nodeOfResource(db, c.mindId, r.param("id"));
    if (!nodeId.isOk()) return internalError("reading a resource", nodeId.status());
    if (nodeId.value().empty()) return resourceNotFound();
    ContentStore store(db, c.mindId);
    auto resource = resourceOfNode(store, nodeId.value());
    if (!resource.isOk()) return internalError("reading a resource", resource.status());
    if (!resource.value()) return resourceNotFound();
    return answer(*resource.value(), writeResource);
  });
}

Response listResources(MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kRead, [&] {
    std::vector<std::string> nodeIds;
    Status s = db::forEachRow(
        db, "SELECT node_id FROM resources WHERE mind_id = ?1 ORDER BY created_at, id", {c.mindId},
        [&](db::Statement& row) { nodeIds.push_back(row.getText(0)); });
    if (!s.isOk()) return internalError("listing resources", s);
    ContentStore store(db, c.mindId);
    std::vector<IResource> out;
    for (const auto& nodeId : nodeIds) {
      auto resource = resourceOfNode(store, nodeId);
      if (!resource.isOk()) return internalError("listing resources", resource.status());
      if (resource.value()) out.push_back(std::move(*resource.value()));
    }
    return answerList(out, writeResource);
  });
}

// PATCH: the preview picture, the short link preview and the kept page
// metadata may change. The address and the kind are the server's (they
// come from the stored bytes or the address given at creation); other
// members of a record sent back whole are not read.
Response updateResource(const AppContext& context, Request& r, MindCaller& c, db::Connection& db) {
  const json::Value& body = r.json;
  if (!body.IsObject()) return envelopeError(400, "The body must be a JSON object");
  for (const char* fixed : {"url", "type", "nodeId", "enrichOnTheFly"}) {
    if (body.HasMember(fixed)) {
      return envelopeError(400, std::string(fixed) + " cannot be changed");
    }
  }
  struct Change {
    const char* column;
    std::optional<std::string> value;  // nullopt: NULL
  };
  std::vector<Change> changes;
  if (const json::Value* v = json::member(body, "previewUrl")) {
    if (v->IsNull()) {
      changes.push_back({"preview_url", std::nullopt});
    } else if (v->IsString() && v->GetStringLength() <= kAddressMaxLength) {
      changes.push_back({"preview_url", std::string(v->GetString(), v->GetStringLength())});
    } else {
      return envelopeError(400, "previewUrl must be an address or null");
    }
  }
  if (const json::Value* v = json::member(body, "linkPreviewData")) {
    if (v->IsNull()) {
      changes.push_back({"link_preview_data", std::nullopt});
    } else {
      auto preview = v->IsObject() ? linkPreviewDataFromJson(*v) : Status::invalidArgument("");
      if (!preview.isOk()) {
        return envelopeError(400, "linkPreviewData must be {title, description, image, url}");
      }
      json::Writer w;
      writeLinkPreviewData(w, preview.value());
      if (w.str().size() > kDataMaxBytes) return envelopeError(413, "linkPreviewData is too large");
      changes.push_back({"link_preview_data", w.str()});
    }
  }
  if (const json::Value* v = json::member(body, "data")) {
    if (v->IsNull()) {
      changes.push_back({"data", std::nullopt});
    } else if (v->IsObject()) {
      std::string text = json::stringify(*v);
      if (text.size() > kDataMaxBytes) return envelopeError(413, "data is too large");
      changes.push_back({"data", std::move(text)});
    } else {
      return envelopeError(400, "data must be an object or null");
    }
  }
  return inTransaction(db, TransactionMode::kWrite, [&] {
    auto nodeId = nodeOfResource(db, c.mindId, r.param("id"));
    if (!nodeId.isOk()) return internalError("changing a resource", nodeId.status());
    if (nodeId.value().empty()) return resourceNotFound();
    std::string stored;
    Status s = db::forEachRow(db, "SELECT updated_at FROM resources WHERE id = ?1", {r.param("id")},
                              [&](db::Statement& row) { stored = row.getText(0); });
    if (!s.isOk()) return internalError("changing a resource", s);
    std::string sql = "UPDATE resources SET updated_at = ?1, updated_by = ?2";
    for (size_t i = 0; i < changes.size(); ++i) {
      sql += std::string(", ") + changes[i].column + " = ?" + std::to_string(i + 4);
    }
    sql += " WHERE id = ?3";
    auto st = db::prepare(db, sql);
    if (!st.isOk()) return internalError("changing a resource", st.status());
    db::Statement& u = *st.value();
    u.bindText(1, nextUpdatedAt(stored, context.nowMs())).bindText(2, c.user.id);
    u.bindText(3, r.param("id"));
    for (size_t i = 0; i < changes.size(); ++i) {
      int index = static_cast<int>(i + 4);
      if (changes[i].value) {
        u.bindText(index, *changes[i].value);
      } else {
        u.bindNull(index);
      }
    }
    s = db::run(u);
    if (!s.isOk()) return internalError("changing a resource", s);
    ContentStore store(db, c.mindId);
    auto resource = resourceOfNode(store, nodeId.value());
    if (!resource.isOk() || !resource.value()) {
      return internalError("reading a changed resource", resource.status());
    }
    return answer(*resource.value(), writeResource);
  });
}

// DELETE: the resource record goes; its item stays (without a resource it
// shows its picture and description), and so does the stored file, which
// a moved item may still name.
Response deleteResource(Request& r, MindCaller& c, db::Connection& db) {
  return inTransaction(db, TransactionMode::kWrite, [&] {
    auto nodeId = nodeOfResource(db, c.mindId, r.param("id"));
    if (!nodeId.isOk()) return internalError("deleting a resource", nodeId.status());
    if (nodeId.value().empty()) return resourceNotFound();
    auto st = db::prepare(db, "DELETE FROM resources WHERE mind_id = ?1 AND id = ?2");
    if (!st.isOk()) return internalError("deleting a resource", st.status());
    db::Statement& d = *st.value();
    d.bindText(1, c.mindId).bindText(2, r.param("id"));
    Status s = db::run(d);
    if (!s.isOk()) return internalError("deleting a resource", s);
    return answerDeleted(r.param("id"));
  });
}

}  // namespace

void addResourceRoutes(Router& router, const AppContext& context) {
  const uint64_t maxFile = context.settings().uploadMaxBytes;
  const uint64_t limit = maxFile + kPictureMaxBytes + kFormOverhead;
  // The parser's limit on a part is the larger of the file's and the
  // picture's; checkForm() holds each to its own.
  const MultipartOptions formOptions{
      .limits = {.maxParts = 32,
                 .maxPartHeaderBytes = 8 * 1024,
                 .maxPartBytes = std::max<uint64_t>(maxFile, kPictureMaxBytes),
                 .maxTotalBytes = limit},
      .tempDir = context.folders().tmp,
      .maxFieldBytes = kTextPartMaxBytes};
  router.add("GET", "/core/resource/enrichment",
             protectMind(context,
                         [&context](Request& r, MindCaller&, db::Connection&) {
                           return enrichment(context, r);
                         },
                         {.need = MindNeed::kRead}));
  router.add("POST", "/core/resource",
             protectMind(context,
                         [&context](Request& r, MindCaller& c, db::Connection& db) {
                           return createResource(context, r, c, db);
                         },
                         {.need = MindNeed::kWrite}),
             RouteOptions{.bodyLimit = limit, .bodySink = multipartBody(formOptions)});
  router.add(
      "GET", "/core/resource",
      protectMind(context,
                  [](Request&, MindCaller& c, db::Connection& db) { return listResources(c, db); },
                  {.need = MindNeed::kRead}));
  router.add("GET", "/core/resource/{id}",
             protectMind(context, readResource, {.need = MindNeed::kRead}));
  router.add("PATCH", "/core/resource/{id}",
             protectMind(context,
                         [&context](Request& r, MindCaller& c, db::Connection& db) {
                           return updateResource(context, r, c, db);
                         },
                         {.need = MindNeed::kWrite, .jsonBody = true}),
             RouteOptions{.bodyLimit = 2 * kDataMaxBytes + 64 * 1024});
  router.add("DELETE", "/core/resource/{id}",
             protectMind(context, deleteResource, {.need = MindNeed::kWrite}));
}

}  // namespace corvexa::server
