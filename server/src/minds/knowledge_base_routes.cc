/*
 * Serves the HTTP routes for minds: listing, creating, reading, changing, deleting and exporting
 * them, plus their icons, pictures and access tokens. Create and update share a multipart form
 * reader, which checks the picture before a handler sees it; a picture is then kept as an upload
 * and the mind stores its address. Access is settled in two ways: some routes go through
 * protectMind and its mind token, while others read the role from the records with pathRole.
 * Helpers that can refuse hand back a finished Response, which the handler returns as it is.
 * Compact reads and exports share one content writer.
 */
#include "corvexa/server/minds/knowledge_base_routes.h"

#include <memory>
#include <variant>

#include "corvexa/model/records/knowledge_base_input.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/minds/icon_library.h"
#include "corvexa/server/minds/mind_access.h"
#include "corvexa/server/minds/mind_content.h"
#include "corvexa/server/minds/mind_token.h"
#include "corvexa/server/minds/stock_pictures.h"
#include "corvexa/server/multipart/multipart_body.h"
#include "corvexa/server/multipart/multipart_form.h"
#include "corvexa/server/upload/file_type.h"
#include "corvexa/server/upload/upload_store.h"

namespace corvexa::server {
namespace {

// A mind's picture is a photo-sized JPEG or PNG.
constexpr uint64_t kPictureMaxBytes = 10 * 1024 * 1024;
// Room for the form's text parts, delimiters and part headers.
constexpr uint64_t kFormOverhead = 256 * 1024;

// Marks an answer that must not stay in a cache: the mind token and the full content, both of
// which depend on who may read the mind at that moment.
Response noStore(Response r) {
  r.headers.set("Cache-Control", "no-store");
  return r;
}

// Strips spaces, tabs and line breaks from both ends and leaves inner ones alone: "\t My mind \n"
// becomes "My mind". A text of nothing but these becomes empty, which the callers use to refuse a
// blank name.
std::string trim(std::string_view v) {
  while (!v.empty() &&
         (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r')) {
    v.remove_prefix(1);
  }
  while (!v.empty() &&
         (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r')) {
    v.remove_suffix(1);
  }
  return std::string(v);
}

// The answer record of a mind with its collaborators.
Result<IKnowledgeBase> knowledgeBaseOf(db::Connection& db, const MindRow& mind) {
  // One query per mind: a list of 20 minds asks for collaborators 20 times.
  auto collaborators = MindStore(db).collaborators(mind.id);
  if (!collaborators.isOk()) return collaborators.status();
  return toKnowledgeBase(mind, std::move(collaborators).value());
}

Response answerMind(const IKnowledgeBase& kb) {
  json::Writer w;
  writeKnowledgeBase(w, kb);
  return envelope(200, {}, false, w.str());
}

// ---- the multipart form of a mind (IKnowledgeBaseInput) ----

struct MindForm {
  // A part that was not sent stays unset here, which lets an update tell "leave it" from "make it
  // empty".
  IKnowledgeBaseInput input;  // the text parts
  // Owns the received files. The index below means something only together with this object, so
  // the two must travel together until keepPicture has run.
  std::shared_ptr<MultipartForm> parts;
  std::optional<size_t> file;  // index of the picture among parts->files()
  std::string fileType;        // its type, found from its bytes
};

// Reads the form of a create or update: 400 for a body that is not a form
// or a `public` other than "true"/"false", 413 for a picture over the
// limit, 415 for a picture that is not a JPEG or PNG by its bytes.
std::variant<MindForm, Response> readMindForm(const AppContext& context, Request& request) {
  MindForm out;
  if (auto refused = readMultipartBody(
          request, {.tooLarge = "The picture or the form is too large", .what = "a form"},
          out.parts)) {
    return std::move(*refused);
  }

  // The text parts are handed on as name and value pairs. The one failure expected from reading
  // them is a bad `public`, so the answer names that field.
  FormTextParts text;
  for (const auto& f : out.parts->fields()) text.emplace_back(f.name, f.value);
  auto input = knowledgeBaseInputFromTextParts(text);
  if (!input.isOk()) return envelopeError(400, "public must be \"true\" or \"false\"");
  out.input = std::move(input).value();

  const auto& files = out.parts->files();
  for (size_t i = 0; i < files.size(); ++i) {
    // Files under another field name are passed over, and the loop ends at the first "file" part,
    // so a second picture in the same form has no effect.
    if (files[i].fieldName != "file") continue;
    // The check runs on the temporary file before anything is kept, so a refused picture never
    // gets an upload record.
    auto type = detectFileType(files[i].path, files[i].contentType);
    if (!type || (*type != "image/jpeg" && *type != "image/png")) {
      return envelopeError(415, "The picture must be a JPEG or PNG image");
    }
    out.file = i;
    out.fileType = *type;
    break;
  }
  return out;
}

// True for a picture address a mind may name: none (""), one of the stock
// pictures, or a file uploaded to this server.
bool isServerPicture(const AppContext& context, db::Connection& db, std::string_view url) {
  // An empty address is allowed because it is how a client removes the picture.
  if (url.empty()) return true;
  std::string origin = context.publicUrl();
  // The address must begin with this server's own origin, so pictures hosted elsewhere are
  // refused. Comparing with substr also copes with an address shorter than the origin, since the
  // count is cut to what is there.
  if (url.substr(0, origin.size()) != origin) return false;
  std::string_view path = url.substr(origin.size());
  if (path.substr(0, kStockPicturePath.size()) == kStockPicturePath) {
    // What follows the stock path must be the name of a known picture; the path alone is not
    // enough.
    return findStockPicture(path.substr(kStockPicturePath.size())).has_value();
  }
  constexpr std::string_view kFiles = "/files/";
  if (path.substr(0, kFiles.size()) != kFiles) return false;
  std::string_view key = path.substr(kFiles.size());
  // The shape of the key is tested before the database is asked. A failed lookup counts as "not
  // ours", so a database error leads to a refusal here and not to an internal error.
  if (!isUploadKey(key)) return false;
  auto found = UploadStore(db).find(key);
  return found.isOk() && found.value().has_value();
}

// Keeps the form's picture as an upload of `userId` and gives its address;
// on failure nothing is left behind.
Result<std::string> keepPicture(const AppContext& context, db::Connection& db, MindForm& form,
                                const std::string& userId) {
  // Requires form.file to be set; both callers test it first.
  const auto& file = form.parts->files()[*form.file];
  // The key serves as the file's name on disk, as its database key and as the last part of its
  // address. It is random, so nothing from the client's file name reaches the path.
  UploadRecord record{crypto::randomToken(32), userId, form.fileType,
                      static_cast<int64_t>(file.size), isoTime(context.nowMs())};
  std::filesystem::path destination = context.folders().files / record.key;
  // The file goes in place before its record is written, so a record does not point at a file
  // still to come. If the insert then fails, the file is removed again; the error code overload
  // keeps a failed removal from throwing and hiding the first error.
  Status s = form.parts->keepFile(*form.file, destination);
  if (!s.isOk()) return s;
  s = UploadStore(db).insert(record);
  if (!s.isOk()) {
    std::error_code ec;
    std::filesystem::remove(destination, ec);
    return s;
  }
  return context.fileUrl(record.key);
}

// ---- handlers ----

Response accessible(Caller& caller, db::Connection& db) {
  // Lists the minds the caller can reach. A failure on one of them drops the array written so far
  // and answers with an error, so a client does not mistake a partial list for the whole.
  auto minds = MindStore(db).accessibleTo(caller.user.id);
  if (!minds.isOk()) return internalError("listing minds", minds.status());
  json::Writer w;
  w.StartArray();
  for (const auto& m : minds.value()) {
    auto kb = knowledgeBaseOf(db, m);
    if (!kb.isOk()) return internalError("listing minds", kb.status());
    writeKnowledgeBase(w, kb.value());
  }
  w.EndArray();
  return envelope(200, {}, false, w.str());
}

Response staticImages(const AppContext& context) {
  json::Writer w;
  w.StartArray();
  for (const auto& p : stockPictures()) {
    // Builds the full address in the form isServerPicture takes apart again, so an entry of this
    // list can be sent back as a mind's thumbnail.
    w.String(context.publicUrl() + std::string(kStockPicturePath) + std::string(p.name));
  }
  w.EndArray();
  return envelope(200, {}, false, w.str());
}

// Where the client's addresses live for other people: `publicUrl` is the
// configured public web origin (null without the setting), `serverUrl` the
// origin this server answers at. A page served from an origin of its own
// (the desktop shell) shares the server's address, since its own is useless
// to anyone else.
Response shareOrigin(const AppContext& context) {
  json::Writer w;
  w.StartObject();
  w.Key("publicUrl");
  if (context.settings().publicUrl.empty()) {
    w.Null();
  } else {
    w.String(context.settings().publicUrl);
  }
  w.Key("serverUrl");
  w.String(context.publicUrl());
  w.EndObject();
  return envelope(200, {}, false, w.str());
}

// Checks the name and picture address before keeping a file, so a refused form leaves no upload
// behind. The caller becomes both owner and last editor.
Response createMind(const AppContext& context, Request& request, Caller& caller,
                    db::Connection& db) {
  auto read = readMindForm(context, request);
  // The response is moved out of the variant; from here on it holds a MindForm, which the
  // reference below points into, so `read` must outlive `form`.
  if (auto* refused = std::get_if<Response>(&read)) return std::move(*refused);
  MindForm& form = std::get<MindForm>(read);
  std::string name = trim(form.input.name.value_or(""));
  if (name.empty()) return envelopeError(400, "The mind needs a name");
  std::string thumbnail = form.input.thumbnail.value_or("");
  // With a file in the form the thumbnail text goes unchecked, because the file's address replaces
  // it below.
  if (!form.file && !isServerPicture(context, db, thumbnail)) {
    return envelopeError(400, "thumbnail must be a stock picture or an uploaded file");
  }
  if (form.file) {
    auto url = keepPicture(context, db, form, caller.user.id);
    if (!url.isOk()) return internalError("keeping a mind's picture", url.status());
    thumbnail = url.value();
  }

  MindRow mind;
  mind.id = crypto::newUuid();
  mind.ownerId = caller.user.id;
  mind.name = std::move(name);
  mind.description = form.input.description.value_or("");
  mind.thumbnail = std::move(thumbnail);
  mind.isPublic = form.input.isPublic.value_or(false);
  mind.updatedBy = caller.user.id;
  // Both times come from one reading of the clock, so a new mind shows equal creation and update
  // times.
  mind.createdAt = mind.updatedAt = isoTime(context.nowMs());
  Status s = MindStore(db).insert(mind);
  if (!s.isOk()) return internalError("creating a mind", s);
  // A new mind has no collaborators yet, so the empty list saves a query.
  return answerMind(toKnowledgeBase(mind, {}));
}

// The role of the caller on the mind named by the path, for the routes that
// authorise from the records alone (the token, a read of the mind, the
// export); nullopt with `refused` set when they have none.
std::optional<MindRole> pathRole(Request& request, Caller& caller, db::Connection& db,
                                 std::optional<Response>& refused) {
  auto role = MindStore(db).roleOf(request.param("id"), caller.user.id);
  if (!role.isOk()) {
    refused = internalError("reading a mind's access", role.status());
    return std::nullopt;
  }
  // Someone without read access gets the same 404 as for a mind that does not exist, so the answer
  // does not reveal that the id is in use.
  if (!canReadMind(role.value())) {
    refused = mindNotFound();
    return std::nullopt;
  }
  return role.value();
}

Response getMind(Request& request, Caller& caller, db::Connection& db) {
  std::optional<Response> refused;
  // Needs no particular role beyond reading. When pathRole gives nullopt it has set `refused`,
  // which makes the dereference valid.
  if (!pathRole(request, caller, db, refused)) return std::move(*refused);
  auto mind = MindStore(db).find(request.param("id"));
  if (!mind.isOk()) return internalError("reading a mind", mind.status());
  // The role and the mind are read separately, without a shared transaction, so the mind can
  // disappear between the two.
  if (!mind.value()) return mindNotFound();
  auto kb = knowledgeBaseOf(db, *mind.value());
  if (!kb.isOk()) return internalError("reading a mind", kb.status());
  return answerMind(kb.value());
}

// GET knowledge-base/{id}/token: the caller's role is read now; the token
// carries it as a hint for the client's controls.
Response mindToken(const AppContext& context, Request& request, Caller& caller,
                   db::Connection& db) {
  std::optional<Response> refused;
  auto role = pathRole(request, caller, db, refused);
  if (!role) return std::move(*refused);
  json::Writer w;
  w.StartObject();
  w.Key("kb_token");
  // The write flag is fixed when the token is issued and can go stale. protectMind reads the role
  // afresh on each request, so a changed role takes effect there without a new token.
  w.String(MindTokens(context).issue(request.param("id"), caller.user.id, canWriteMind(*role)));
  w.EndObject();
  return noStore(envelope(200, {}, false, w.str()));
}

// The mind with its content inside the envelope, written in one pass.
Response content(db::Connection& db, std::string_view mindId, MindContentOptions options) {
  // One read transaction spans the mind, its collaborators and its content, so the answer shows a
  // single state even when others write meanwhile. It has nothing to commit.
  auto tx = db::Transaction::begin(db, db::TransactionMode::kRead);
  if (!tx.isOk()) return internalError("reading a mind", tx.status());
  auto mind = MindStore(db).find(mindId);
  if (!mind.isOk()) return internalError("reading a mind", mind.status());
  if (!mind.value()) return mindNotFound();
  auto kb = knowledgeBaseOf(db, *mind.value());
  if (!kb.isOk()) return internalError("reading a mind", kb.status());
  // The envelope is written by hand so that the content can be appended straight to this string,
  // without building it apart and copying it in. The brace added at the end closes this one, and
  // the members must match those envelope() gives for a success.
  std::string text = R"({"msg":[],"err":false,"data":)";
  Status s = appendMindContent(db, kb.value(), text, options);
  // Nobody reads the answer of a read the client left.
  if (s.code() == Status::Code::kUnavailable) return envelopeError(503, "Client gone");
  if (!s.isOk()) return internalError("reading a mind's content", s);
  text.push_back('}');
  return noStore(Response::text(200, std::move(text), "application/json"));
}

// Sends the drawings a mind uses, so the client need not load the whole library.
Response icons(MindCaller& caller, db::Connection& db) {
  // UNION drops duplicates across both tables: nodes with icons A and B and areas with B and C
  // give A, B and C. ORDER BY 1 sorts by the icon's name.
  auto st = db::prepare(db,
                        "SELECT icon FROM nodes WHERE mind_id = ?1 AND icon IS NOT NULL"
                        " UNION SELECT icon FROM areas WHERE mind_id = ?1 AND icon IS NOT NULL"
                        " ORDER BY 1");
  if (!st.isOk()) return internalError("reading a mind's icons", st.status());
  st.value()->bindText(1, caller.mindId);
  json::Writer w;
  w.StartArray();
  Status s = db::forEachRow(*st.value(), [&w](db::Statement& row) {
    // A name without a drawing in the library is skipped, so the answer can hold fewer icons than
    // the mind names.
    if (auto icon = iconDrawing(row.getText(0))) writeKnowledgeBaseIconLib(w, *icon);
  });
  if (!s.isOk()) return internalError("reading a mind's icons", s);
  w.EndArray();
  return envelope(200, {}, false, w.str());
}

// Runs in stages: read the form, check rights by the fields sent, validate, keep the picture, then
// change the row in a write transaction. Since rights depend on the fields, the route itself asks
// for no more than read access, and an empty form simply returns the mind as it stands.
Response updateMind(const AppContext& context, Request& request, MindCaller& caller,
                    db::Connection& db) {
  auto read = readMindForm(context, request);
  if (auto* refused = std::get_if<Response>(&read)) return std::move(*refused);
  MindForm& form = std::get<MindForm>(read);
  const IKnowledgeBaseInput& in = form.input;
  // Name, description and picture are the editors' too; visibility is the
  // owner's alone.
  if (in.name || in.description || in.thumbnail || form.file) {
    if (auto refused = requireWrite(caller)) return std::move(*refused);
  }
  // Sending the field is enough to require the owner, even if its value equals the stored one.
  if (in.isPublic) {
    if (auto refused = requireOwner(caller)) return std::move(*refused);
  }
  std::optional<std::string> name;
  if (in.name) {
    name = trim(*in.name);
    if (name->empty()) return envelopeError(400, "The mind needs a name");
  }
  if (in.thumbnail && !form.file && !isServerPicture(context, db, *in.thumbnail)) {
    return envelopeError(400, "thumbnail must be a stock picture or an uploaded file");
  }
  std::optional<std::string> picture;
  // A new file wins over a thumbnail address sent with it. It is kept before the transaction
  // begins, so the write lock is not held while the file is put in place.
  if (form.file) {
    auto url = keepPicture(context, db, form, caller.user.id);
    if (!url.isOk()) return internalError("keeping a mind's picture", url.status());
    picture = url.value();
  } else if (in.thumbnail) {
    picture = *in.thumbnail;
  }

  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("changing a mind", tx.status());
  MindStore minds(db);
  // The row is read inside the write transaction, so fields the form leaves out keep their latest
  // stored values and do not undo another editor's change.
  auto found = minds.find(caller.mindId);
  if (!found.isOk()) return internalError("changing a mind", found.status());
  if (!found.value()) return mindNotFound();
  MindRow mind = std::move(*found.value());
  bool changed = false;
  // Assigns a field and notes the change if the value differs. Sending the same name again
  // therefore leaves updatedAt and updatedBy alone and writes nothing.
  auto set = [&changed](auto& field, const auto& value) {
    if (field != value) {
      field = value;
      changed = true;
    }
  };
  if (name) set(mind.name, *name);
  if (in.description) set(mind.description, *in.description);
  if (picture) set(mind.thumbnail, *picture);
  if (in.isPublic) set(mind.isPublic, *in.isPublic);
  if (changed) {
    mind.updatedBy = caller.user.id;
    mind.updatedAt = isoTime(context.nowMs());
    auto updated = minds.update(mind);
    if (!updated.isOk()) return internalError("changing a mind", updated.status());
    // Without this commit the update is lost. An unchanged mind skips it, as there is nothing to
    // save.
    Status s = tx.value().commit();
    if (!s.isOk()) return internalError("changing a mind", s);
  }
  auto kb = knowledgeBaseOf(db, mind);
  if (!kb.isOk()) return internalError("reading a mind", kb.status());
  return answerMind(kb.value());
}

Response deleteMind(MindCaller& caller, db::Connection& db) {
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("deleting a mind", tx.status());
  auto removed = MindStore(db).remove(caller.mindId);
  if (!removed.isOk()) return internalError("deleting a mind", removed.status());
  // Nothing removed means that the mind was already gone, for example through a second delete; the
  // transaction then ends uncommitted.
  if (!removed.value()) return mindNotFound();
  Status s = tx.value().commit();
  if (!s.isOk()) return internalError("deleting a mind", s);
  return envelope(200, {}, false, "true");
}

Response stockPicture(Request& request) {
  auto picture = findStockPicture(request.param("name"));
  if (!picture) return envelopeError(404, "Not found");
  Response r = Response::text(200, std::string(picture->bytes), std::string(picture->contentType));
  // 86400 seconds lets browsers and shared caches keep the picture for a day, so a drawing
  // replaced under the same name can take that long to show.
  r.headers.set("Cache-Control", "public, max-age=86400");
  // A drawing of our own, shown as an image: it may run nothing.
  r.headers.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  return r;
}

}  // namespace

// Several handlers hold `context` by reference, so it must outlive the router.
void addKnowledgeBaseRoutes(Router& router, const AppContext& context) {
  // Shared by create and update. The whole body may reach 10 MiB plus 256 KiB, 10747904 bytes,
  // while a single part stops at 10 MiB, so a picture of full size still leaves room for the text
  // parts. Parts are received into the temporary folder.
  const RouteOptions form{
      .bodyLimit = kPictureMaxBytes + kFormOverhead,
      .bodySink = multipartBody({.limits = {.maxParts = 16,
                                            .maxPartHeaderBytes = 8 * 1024,
                                            .maxPartBytes = kPictureMaxBytes,
                                            .maxTotalBytes = kPictureMaxBytes + kFormOverhead},
                                 .tempDir = context.folders().tmp})};
  router.add(
      "GET", "/core/knowledge-base/accessible",
      protect(context, [](Request&, Caller& c, db::Connection& db) { return accessible(c, db); }));
  router.add("GET", "/core/knowledge-base/static-images",
             protect(context, [&context](Request&, Caller&, db::Connection&) {
               return staticImages(context);
             }));
  router.add("GET", "/core/knowledge-base/share-origin",
             protect(context, [&context](Request&, Caller&, db::Connection&) {
               return shareOrigin(context);
             }));
  router.add(
      "POST", "/core/knowledge-base",
      protect(context, [&context](Request& r, Caller& c,
                                  db::Connection& db) { return createMind(context, r, c, db); }),
      form);
  router.add("GET", "/core/knowledge-base/{id}",
             protect(context,
                     [](Request& r, Caller& c, db::Connection& db) { return getMind(r, c, db); }));
  router.add("GET", "/core/knowledge-base/{id}/token",
             protect(context, [&context](Request& r, Caller& c, db::Connection& db) {
               return mindToken(context, r, c, db);
             }));
  router.add("GET", "/core/knowledge-base/{id}/compact",
             protectMind(context,
                         [](Request& r, MindCaller& c, db::Connection& db) {
                           // The stop pointer is borrowed from the request and lets a long read
                           // end early once the client has left; content() then answers 503.
                           return content(db, c.mindId, {.stop = r.gone.get()});
                         },
                         {.mindParam = "id"}),
             {.longWork = true});
  router.add(
      "GET", "/core/knowledge-base/{id}/icons",
      protectMind(context, [](Request&, MindCaller& c, db::Connection& db) { return icons(c, db); },
                  {.mindParam = "id"}));
  // Goes by the caller's role alone and needs no mind token. It differs from the compact read by
  // also asking for contents and resource data.
  router.add("GET", "/core/knowledge-base/{id}/export",
             protect(context,
                     [](Request& r, Caller& c, db::Connection& db) {
                       std::optional<Response> refused;
                       if (!pathRole(r, c, db, refused)) return std::move(*refused);
                       return content(
                           db, r.param("id"),
                           {.contents = true, .resourceData = true, .stop = r.gone.get()});
                     }),
             {.longWork = true});
  router.add("PATCH", "/core/knowledge-base/{id}",
             protectMind(context,
                         [&context](Request& r, MindCaller& c, db::Connection& db) {
                           return updateMind(context, r, c, db);
                         },
                         {.mindParam = "id"}),
             form);
  // The owner check happens in protectMind, so deleteMind itself tests no role and must not be
  // routed without it.
  router.add(
      "DELETE", "/core/knowledge-base/{id}",
      protectMind(context,
                  [](Request&, MindCaller& c, db::Connection& db) { return deleteMind(c, db); },
                  {.need = MindNeed::kOwner, .mindParam = "id"}));
  // Registered without protect(), so pictures load without signing in.
  router.add("GET", "/static/kb-thumbnails/{name}", [](Request& r) { return stockPicture(r); });
}

}  // namespace corvexa::server
