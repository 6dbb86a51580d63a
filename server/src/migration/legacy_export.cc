/*
 * Reads an export of earlier domains, items, edges and files from JSON, checks it, and stores it
 * in the legacy tables for one user. readLegacyExport() parses the text while noting where each
 * object starts, pairs those offsets with the parsed objects, and lets a checker fill the data or
 * name the first fault with its line. importLegacyExport() then writes checked data inside one
 * write transaction. It relies on the earlier checks for the shape of the data and tests itself
 * what depends on the database: the user, the account link and ids already present.
 */
#include "corvexa/server/migration/legacy_export.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "corvexa/model/encoding/base64url.h"
#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/content_document.h"
#include "corvexa/model/text/valid_url.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/upload/file_type.h"

namespace corvexa::server {
namespace {

constexpr size_t kIdMaxLength = 200;
constexpr size_t kNameMaxLength = 2048;
// Counts arrays and objects together. It also bounds the recursion of pairObjects(), which goes as
// deep as the document does.
constexpr unsigned kMaxDepth = 256;

// A text stream that can tell how far it has read, for the SAX handler
// below to note where each object starts.
struct CountingStream {
  using Ch = char;
  explicit CountingStream(std::string_view text) : text(text) {}
  // A NUL at the end is how rapidjson recognises the end of its input; without the range test it
  // would read past the view.
  Ch Peek() const { return pos < text.size() ? text[pos] : '\0'; }
  Ch Take() { return pos < text.size() ? text[pos++] : '\0'; }
  size_t Tell() const { return pos; }
  // rapidjson's stream concept asks for this writing half as well. It is used for parsing in
  // place, which is not done here, so the bodies are empty.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }
  std::string_view text;
  size_t pos = 0;
};

// Passes every event on to the document and notes the offset of each
// object's "{" in document order, and refuses nesting past kMaxDepth.
template <typename Handler>
struct NotingHandler {
  // The handler owns nothing: the document, the stream and the offset list must outlive the parse.
  Handler& next;
  const CountingStream& stream;
  std::vector<size_t>& objectStarts;
  unsigned depth = 0;
  bool Null() { return next.Null(); }
  bool Bool(bool b) { return next.Bool(b); }
  bool Int(int i) { return next.Int(i); }
  bool Uint(unsigned i) { return next.Uint(i); }
  bool Int64(int64_t i) { return next.Int64(i); }
  bool Uint64(uint64_t i) { return next.Uint64(i); }
  bool Double(double d) { return next.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
    return next.RawNumber(s, n, copy);
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return next.String(s, n, copy); }
  bool StartObject() {
    // The reader has already taken the "{" when it reports the object, so its offset is one back.
    // In {"a":{}} the inner brace stands at 5 and Tell() gives 6.
    objectStarts.push_back(stream.Tell() == 0 ? 0 : stream.Tell() - 1);
    // Returning false stops the reader with kParseErrorTermination, which readLegacyExport() turns
    // into the message about depth. Level 256 passes and level 257 does not.
    return ++depth <= kMaxDepth && next.StartObject();
  }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return next.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) {
    --depth;
    return next.EndObject(n);
  }
  bool StartArray() { return ++depth <= kMaxDepth && next.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth;
    return next.EndArray(n);
  }
};

// Holds the offsets of all line breaks in rising order, so a line is found by binary search
// instead of a new scan of the text.
class LineTable {
 public:
  explicit LineTable(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') breaks_.push_back(i);
    }
  }
  int lineOf(size_t offset) const {
    return static_cast<int>(std::upper_bound(breaks_.begin(), breaks_.end(), offset) -
                            breaks_.begin()) +
           1;
  }

 private:
  std::vector<size_t> breaks_;
};

// Why a value breaks the format, at the line of the nearest object.
struct Refusal {
  // Points into the parsed document. It should be an object, because offsets are noted for objects
  // alone; a fault in a text or a list is therefore pinned on the object around it.
  const json::Value* at;
  std::string reason;
};

// Walks the document once and copies it into a LegacyExport, stopping at the first fault. The maps
// it fills on the way serve the checks that need the whole export: duplicate ids, edge ends and
// file keys.
class ExportChecker {
 public:
  ExportChecker(const json::Document& doc, std::unordered_map<const json::Value*, size_t> starts)
      : doc_(doc), starts_(std::move(starts)) {}

  std::optional<Refusal> check(LegacyExport& out) {
    if (!doc_.IsObject()) return Refusal{&doc_, "the export must be a JSON object"};
    const json::Value* version = json::member(doc_, "version");
    // A missing version, a fraction such as 1.5 and the text "1" are refused alike.
    if (!version || !version->IsInt() || version->GetInt() != 1) {
      return Refusal{&doc_, "\"version\" must be 1"};
    }
    // The account is optional; without it the import picks or makes one.
    if (const json::Value* account = json::member(doc_, "account")) {
      if (auto bad = idText(*account, doc_, "\"account\"", out.account)) return bad;
    }
    // Files are read before the domains, whatever their order in the JSON, because readNode()
    // looks into the bytes to tell their type.
    const json::Value* files = json::member(doc_, "files");
    if (files && !files->IsObject()) return Refusal{&doc_, "\"files\" must be an object"};
    if (files) {
      for (auto it = files->MemberBegin(); it != files->MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        if (key.empty() || key.size() > kIdMaxLength) {
          return Refusal{files, "a file key must have 1 to 200 characters"};
        }
        if (!it->value.IsString()) {
          return Refusal{files, "file \"" + key + "\" must be Base64 text"};
        }
        auto bytes = base64Bytes(it->value.GetString());
        if (!bytes) return Refusal{files, "file \"" + key + "\" is not valid Base64"};
        // emplace does not replace, so a key written twice keeps its first bytes.
        out.files.emplace(std::move(key), std::move(*bytes));
      }
    }
    // Set even when there is no "files" member; the map is then empty and each file key in use is
    // reported below.
    files_ = &out.files;
    const json::Value* domains = json::member(doc_, "domains");
    if (!domains || !domains->IsArray()) return Refusal{&doc_, "\"domains\" must be a list"};
    for (const auto& d : domains->GetArray()) {
      LegacyDomain domain;
      if (auto bad = readDomain(d, domain)) return bad;
      out.domains.push_back(std::move(domain));
    }
    // Edges may cross domains: check their ends once every item is known.
    for (const auto& domain : out.domains) {
      for (size_t i = 0; i < domain.edges.size(); ++i) {
        // Only the target is left to check: readDomain() has already tied the source to the edge's
        // own domain.
        const LegacyEdge& e = domain.edges[i];
        // The edge was copied into plain data, so its JSON object is looked up again to give the
        // message a line.
        const json::Value* at = edgeValues_[e.uuid];
        if (!nodeDomain_.count(e.target)) {
          return Refusal{at, "edge \"" + e.uuid + "\": no item \"" + e.target + "\""};
        }
      }
    }
    // Runs last, so a missing file is reported only when domains and edges are in order.
    for (const auto& [key, at] : fileUses_) {
      if (!out.files.count(key)) return Refusal{at, "no file \"" + key + "\" in \"files\""};
    }
    return std::nullopt;
  }

  int lineOf(const json::Value* value, const LineTable& lines) const {
    auto it = starts_.find(value);
    return it == starts_.end() ? 1 : lines.lineOf(it->second);
  }

 private:
  // Rewrites ordinary Base64 in the URL alphabet and drops padding, spaces and line breaks, so one
  // decoder serves both forms: "+/8=" is decoded as "-_8".
  static std::optional<std::string> base64Bytes(std::string_view text) {
    std::string url;
    url.reserve(text.size());
    for (char c : text) {
      if (c == '+') {
        url.push_back('-');
      } else if (c == '/') {
        url.push_back('_');
      } else if (c == '=' || c == '\n' || c == '\r' || c == ' ') {
        continue;
      } else {
        url.push_back(c);
      }
    }
    return base64UrlDecode(url);
  }

  // Reads a required id. The owner is passed along because the text itself has no offset to
  // report.
  std::optional<Refusal> idText(const json::Value& v, const json::Value& owner,
                                const std::string& what, std::string& out) {
    if (!v.IsString() || v.GetStringLength() == 0 || v.GetStringLength() > kIdMaxLength) {
      return Refusal{&owner, what + " must be a text of 1 to 200 characters"};
    }
    out.assign(v.GetString(), v.GetStringLength());
    return std::nullopt;
  }

  // An optional text member; `max` 0 for no limit.
  std::optional<Refusal> text(const json::Value& object, const char* name, const std::string& what,
                              std::string& out, size_t max = 0) {
    const json::Value* v = json::member(object, name);
    // Absent and null mean the same: out keeps the value it came with, so defaults set in the
    // struct survive.
    if (!v || v->IsNull()) return std::nullopt;
    if (!v->IsString()) return Refusal{&object, what + ": \"" + name + "\" must be a text"};
    if (max && v->GetStringLength() > max) {
      return Refusal{&object, what + ": \"" + name + "\" is longer than " + std::to_string(max) +
                                  " characters"};
    }
    out.assign(v->GetString(), v->GetStringLength());
    return std::nullopt;
  }

  // Taking the list as a reference to an array lets the compiler work out its length, so tables of
  // different sizes can be passed without a count.
  template <size_t N>
  std::optional<Refusal> oneOf(const json::Value& object, const char* name, const std::string& what,
                               const char* const (&allowed)[N], std::string& out) {
    // For a null member text() leaves out alone, and the value already there is what gets compared
    // with the list.
    if (auto bad = text(object, name, what, out)) return bad;
    for (const char* a : allowed) {
      if (out == a) return std::nullopt;
    }
    std::string list;
    for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
    return Refusal{&object, what + ": \"" + name + "\" must be one of " + list};
  }

  // Reads the items before the edges, since an edge's source is looked up among the items
  // registered so far.
  std::optional<Refusal> readDomain(const json::Value& d, LegacyDomain& domain) {
    if (!d.IsObject()) return Refusal{&doc_, "every domain must be an object"};
    const json::Value* uuid = json::member(d, "uuid");
    if (!uuid) return Refusal{&d, "a domain has no \"uuid\""};
    if (auto bad = idText(*uuid, d, "a domain's \"uuid\"", domain.uuid)) return bad;
    std::string what = "domain \"" + domain.uuid + "\"";
    // insert() reports whether the id was new. The set lives as long as the checker, so the same
    // id in two places of the export is caught.
    if (!domainIds_.insert(domain.uuid).second) return Refusal{&d, what + " appears twice"};
    if (auto bad = text(d, "name", what, domain.name, kNameMaxLength)) return bad;
    // Covers a missing name, a null one and an empty one, since text() leaves all three as an
    // empty string.
    if (domain.name.empty()) return Refusal{&d, what + " has no \"name\""};
    if (auto bad = text(d, "description", what, domain.description, 10000)) return bad;
    if (auto bad = text(d, "createdAt", what, domain.createdAt, 64)) return bad;
    if (auto bad = text(d, "updatedAt", what, domain.updatedAt, 64)) return bad;
    const json::Value* nodes = json::member(d, "nodes");
    if (nodes && !nodes->IsArray()) return Refusal{&d, what + ": \"nodes\" must be a list"};
    if (nodes) {
      for (const auto& n : nodes->GetArray()) {
        LegacyNode node;
        if (auto bad = readNode(n, d, node)) return bad;
        // Registered only after the item has passed, because readNode() takes an id found here for
        // a duplicate.
        nodeDomain_[node.uuid] = domain.uuid;
        domain.nodes.push_back(std::move(node));
      }
    }
    const json::Value* edges = json::member(d, "edges");
    if (edges && !edges->IsArray()) return Refusal{&d, what + ": \"edges\" must be a list"};
    if (edges) {
      for (const auto& e : edges->GetArray()) {
        LegacyEdge edge;
        if (!e.IsObject()) return Refusal{&d, what + ": every edge must be an object"};
        const json::Value* id = json::member(e, "uuid");
        if (!id) return Refusal{&e, "an edge has no \"uuid\""};
        if (auto bad = idText(*id, e, "an edge's \"uuid\"", edge.uuid)) return bad;
        std::string ewhat = "edge \"" + edge.uuid + "\"";
        if (!edgeIds_.insert(edge.uuid).second) return Refusal{&e, ewhat + " appears twice"};
        const json::Value* source = json::member(e, "source");
        const json::Value* target = json::member(e, "target");
        if (!source || !target) return Refusal{&e, ewhat + " needs \"source\" and \"target\""};
        if (auto bad = idText(*source, e, ewhat + ": \"source\"", edge.source)) return bad;
        if (auto bad = idText(*target, e, ewhat + ": \"target\"", edge.target)) return bad;
        if (auto bad = text(e, "label", ewhat, edge.label, 200)) return bad;
        auto it = nodeDomain_.find(edge.source);
        // An unknown source and a source from another domain are both refused. Targets may lie in
        // a domain not read yet, so they wait for check().
        if (it == nodeDomain_.end() || it->second != domain.uuid) {
          return Refusal{&e, ewhat + ": its source must be an item of " + what};
        }
        if (edge.source == edge.target) return Refusal{&e, ewhat + " joins an item to itself"};
        // Stays valid because the document is neither changed nor moved while the checker is in
        // use.
        edgeValues_[edge.uuid] = &e;
        domain.edges.push_back(std::move(edge));
      }
    }
    return std::nullopt;
  }

  std::optional<Refusal> readNode(const json::Value& n, const json::Value& domain,
                                  LegacyNode& node) {
    if (!n.IsObject()) return Refusal{&domain, "every item must be an object"};
    const json::Value* uuid = json::member(n, "uuid");
    if (!uuid) return Refusal{&n, "an item has no \"uuid\""};
    if (auto bad = idText(*uuid, n, "an item's \"uuid\"", node.uuid)) return bad;
    std::string what = "item \"" + node.uuid + "\"";
    // The map spans all domains read so far, so an item id must be unique in the export and not
    // just in its domain.
    if (nodeDomain_.count(node.uuid)) return Refusal{&n, what + " appears twice"};
    if (auto bad = text(n, "title", what, node.title, kNameMaxLength)) return bad;
    // Without the member the default kind of the struct stays; the same goes for the body format
    // below.
    if (json::member(n, "kind")) {
      if (auto bad = oneOf(n, "kind", what, kLegacyNodeKinds, node.kind)) return bad;
    }
    if (json::member(n, "bodyFormat")) {
      if (auto bad = oneOf(n, "bodyFormat", what, kLegacyBodyFormats, node.bodyFormat)) return bad;
    }
    const json::Value* body = json::member(n, "body");
    // A content document may come as a JSON list or as text holding one. Both end as text in
    // node.body, so what follows handles one form. The body format must be read before this point.
    if (node.bodyFormat == "content-json" && body && body->IsArray()) {
      node.body = json::stringify(*body);
    } else if (auto bad = text(n, "body", what, node.body, 4 * 1024 * 1024)) {
      return bad;
    }
    // A bad document is refused here, where it can be reported with its line; later,
    // Converter::fromDocument() would turn it into an empty body without a message. An empty body
    // is accepted.
    if (node.bodyFormat == "content-json" && !node.body.empty()) {
      auto document = json::parse(node.body);
      if (!document.isOk()) return Refusal{&n, what + ": \"body\" is not a JSON document"};
      Status s = richtext::checkContentDocument(document.value());
      if (!s.isOk())
        return Refusal{&n, what + ": \"body\" is not a content document: " + s.message()};
    }
    if (auto bad = text(n, "url", what, node.url, 2048)) return bad;
    if (auto bad = text(n, "fileKey", what, node.fileKey, kIdMaxLength)) return bad;
    if (auto bad = text(n, "mimeType", what, node.mimeType, 200)) return bad;
    if (auto bad = text(n, "createdAt", what, node.createdAt, 64)) return bad;
    if (auto bad = text(n, "updatedAt", what, node.updatedAt, 64)) return bad;
    // Labels are checked one by one but kept as JSON text, the form in which they are stored.
    // Unlike the text members, a null here is refused.
    if (const json::Value* labels = json::member(n, "labels")) {
      if (!labels->IsArray()) return Refusal{&n, what + ": \"labels\" must be a list of texts"};
      for (const auto& l : labels->GetArray()) {
        if (!l.IsString()) return Refusal{&n, what + ": \"labels\" must be a list of texts"};
      }
      node.labelsJson = json::stringify(*labels);
    }
    // What an item needs depends on its kind: a link needs a web address, a note nothing more, and
    // every other kind a file.
    if (node.kind == "link") {
      bool web = node.url.rfind("http://", 0) == 0 || node.url.rfind("https://", 0) == 0;
      if (!web) return Refusal{&n, what + ": a link needs an http or https \"url\""};
    } else if (node.kind != "note") {
      if (node.fileKey.empty())
        return Refusal{&n, what + ": a " + node.kind + " needs a \"fileKey\""};
      // The first item to use a key stays recorded, so a missing file is reported at that item.
      fileUses_.emplace(node.fileKey, &n);
      auto file = files_ ? files_->find(node.fileKey) : decltype(files_->end())();
      // A key without a file is passed over here and left to check(), so this test speaks only
      // about the type of files that exist.
      if (files_ && file != files_->end() && !detectFileTypeOf(file->second, node.mimeType)) {
        return Refusal{&n, what + ": file \"" + node.fileKey + "\" is not of an accepted type"};
      }
    }
    return std::nullopt;
  }

  const json::Document& doc_;
  // Offset of the "{" of each object, keyed by the address of its parsed value.
  std::unordered_map<const json::Value*, size_t> starts_;
  std::set<std::string> domainIds_;
  std::set<std::string> edgeIds_;
  // From item id to the id of its domain, over all domains read so far.
  std::unordered_map<std::string, std::string> nodeDomain_;
  std::unordered_map<std::string, const json::Value*> edgeValues_;
  // Sorted by key, so of several missing files the same one is named on each run.
  std::map<std::string, const json::Value*> fileUses_;
  const std::map<std::string, std::string>* files_ = nullptr;
};

// Pairs each object of `value` with its offset, in the order the parser met
// them (depth first, members in order).
void pairObjects(const json::Value& value, const std::vector<size_t>& offsets, size_t& next,
                 std::unordered_map<const json::Value*, size_t>& out) {
  // An object takes its offset before its members are visited, which is the order in which the
  // parser met the braces. In {"a":{},"b":[{}]} the offsets 0, 5 and 13 go to the root, the value
  // of "a" and the object in the list.
  if (value.IsObject()) {
    if (next < offsets.size()) out[&value] = offsets[next];
    // Shared by reference through the recursion, so each object uses up exactly one offset;
    // skipping one would shift the lines of all that follow.
    ++next;
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
      pairObjects(it->value, offsets, next, out);
    }
  } else if (value.IsArray()) {
    for (const auto& v : value.GetArray()) pairObjects(v, offsets, next, out);
  }
}

}  // namespace

// Works in three steps: parse and note offsets, pair them with the finished document, then check.
// Any failure returns with the problem's line and reason set and without reaching the line that
// sets ok.
ExportReading readLegacyExport(std::string_view text) {
  ExportReading reading;
  LineTable lines(text);
  json::Document doc;
  std::vector<size_t> objectStarts;
  CountingStream stream(text);
  rapidjson::Reader reader;
  size_t errorOffset = 0;
  rapidjson::ParseErrorCode error = rapidjson::kParseErrorNone;
  // The document acts as the inner SAX handler and builds its tree as usual, while NotingHandler
  // listens in between. This way one pass yields both the tree and the offsets.
  auto generate = [&](json::Document& target) {
    NotingHandler<json::Document> handler{target, stream, objectStarts};
    // The flag makes the reader stop after the root value instead of complaining itself, so what
    // follows the value is examined by hand below.
    auto result = reader.Parse<rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (result.IsError()) {
      error = result.Code();
      errorOffset = result.Offset();
    }
    return !result.IsError();
  };
  // Populate takes over the built value only if the generator returns true, hence the error code
  // is carried out through captured variables.
  doc.Populate(generate);
  if (error == rapidjson::kParseErrorNone) {
    // Only white space may follow the value.
    size_t end = stream.Tell();
    while (end < text.size() &&
           (text[end] == ' ' || text[end] == '\n' || text[end] == '\r' || text[end] == '\t')) {
      ++end;
    }
    if (end < text.size()) {
      // Borrows rapidjson's own code for this case, so that the common error path below finds a
      // fitting message.
      error = rapidjson::kParseErrorDocumentRootNotSingular;
      errorOffset = end;
    }
  }
  if (error != rapidjson::kParseErrorNone) {
    reading.problem.line = lines.lineOf(errorOffset);
    reading.problem.reason =
        error == rapidjson::kParseErrorTermination
            ? std::string("the file nests deeper than 256 levels")
            : std::string("not valid JSON: ") + rapidjson::GetParseError_En(error);
    return reading;
  }
  std::unordered_map<const json::Value*, size_t> starts;
  size_t next = 0;
  // The map is keyed by the addresses of values in doc, so doc must not be altered or moved from
  // here on.
  pairObjects(doc, objectStarts, next, starts);
  ExportChecker checker(doc, std::move(starts));
  if (auto refusal = checker.check(reading.data)) {
    reading.problem.line = checker.lineOf(refusal->at, lines);
    reading.problem.reason = refusal->reason;
    // The checker fills the data as it goes, so a refusal can leave part of an export behind; it
    // is cleared to keep callers from using half of it.
    reading.data = {};
    return reading;
  }
  reading.ok = true;
  return reading;
}

// Everything is written in one write transaction that is committed at the very end; each early
// return leaves before the commit. A time missing in the export is replaced using now.
Result<ImportSummary> importLegacyExport(db::Connection& db, std::string_view userId,
                                         const LegacyExport& data, const std::string& now) {
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  int64_t users = 0;
  Status s = db::forEachRow(db, "SELECT COUNT(*) FROM users WHERE id = ?1", {std::string(userId)},
                            [&](db::Statement& r) { users = r.getInt(0); });
  if (!s.isOk()) return s;
  // Checked first so that an unknown user gets a clear message before anything is written.
  if (users == 0) return Status::invalidArgument("there is no user " + std::string(userId));

  // The earlier account: the file's, else the one the user is linked to,
  // else a new one.
  std::string linkedTo, linkedAccount;
  // The link is looked up from both sides: linkedTo is the user who holds the file's account,
  // linkedAccount the account this user holds. An empty text means no link.
  if (!data.account.empty()) {
    s = db::forEachRow(db, "SELECT user_id FROM legacy_account WHERE legacy_user_id = ?1",
                       {data.account}, [&](db::Statement& r) { linkedTo = r.getText(0); });
    if (!s.isOk()) return s;
  }
  s = db::forEachRow(db, "SELECT legacy_user_id FROM legacy_account WHERE user_id = ?1",
                     {std::string(userId)},
                     [&](db::Statement& r) { linkedAccount = r.getText(0); });
  if (!s.isOk()) return s;
  ImportSummary summary;
  if (!data.account.empty()) {
    // Both sides must agree: an account held by someone else is refused, and so is a user who
    // already holds a different account. Importing again for the same pair passes.
    if (!linkedTo.empty() && linkedTo != userId) {
      return Status::invalidArgument("the earlier account " + data.account +
                                     " is linked to another user");
    }
    if (!linkedAccount.empty() && linkedAccount != data.account) {
      return Status::invalidArgument("the user is linked to another earlier account (" +
                                     linkedAccount + ")");
    }
    summary.legacyUserId = data.account;
  } else {
    // A file that names no account goes to the one the user already has, so several such imports
    // collect under it; failing that, a random id is made.
    summary.legacyUserId =
        linkedAccount.empty() ? "import-" + crypto::randomToken(12) : linkedAccount;
  }
  // If the user already has a link, the checks above have made sure it is the chosen account, so
  // no row is needed.
  if (linkedAccount.empty()) {
    auto st =
        db::prepare(db, "INSERT INTO legacy_account (legacy_user_id, user_id) VALUES (?1, ?2)");
    if (!st.isOk()) return st.status();
    st.value()->bindText(1, summary.legacyUserId).bindText(2, userId);
    s = db::run(*st.value());
    if (!s.isOk()) return s;
  }

  auto exists = [&](const char* sql, const std::string& id) -> Result<bool> {
    bool found = false;
    Status q = db::forEachRow(db, sql, {id}, [&](db::Statement&) { found = true; });
    if (!q.isOk()) return q;
    return found;
  };
  // Prepared once and run for each row; reset() must come before new values are bound for the next
  // row.
  auto domainSt = db::prepare(db,
                              "INSERT INTO legacy_domain (uuid, legacy_user_id, name, description,"
                              " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  // NULLIF turns an empty address, file key or type into NULL, so "not given" is stored in one
  // way.
  auto nodeSt = db::prepare(
      db,
      "INSERT INTO legacy_node (uuid, domain_uuid, position, title, body_format, body, kind, url,"
      " file_key, mime_type, labels, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULLIF(?8, ''), NULLIF(?9, ''), NULLIF(?10, ''), ?11,"
      " ?12, ?13)");
  auto edgeSt = db::prepare(db,
                            "INSERT INTO legacy_edge (uuid, domain_uuid, source_uuid, target_uuid,"
                            " label) VALUES (?1, ?2, ?3, ?4, ?5)");
  // File bytes are replaced when the account already has the key, unlike domains, items and edges,
  // which are refused if their id exists.
  auto blobSt = db::prepare(db,
                            "INSERT INTO legacy_blob (legacy_user_id, file_key, bytes)"
                            " VALUES (?1, ?2, ?3) ON CONFLICT (legacy_user_id, file_key)"
                            " DO UPDATE SET bytes = excluded.bytes");
  for (auto* st : {&domainSt, &nodeSt, &edgeSt, &blobSt}) {
    if (!st->isOk()) return st->status();
  }
  for (const auto& d : data.domains) {
    // The lookup lets the message name the domain, where a failing insert would give just the
    // database's error. Items and edges are handled in the same way.
    auto known = exists("SELECT 1 FROM legacy_domain WHERE uuid = ?1", d.uuid);
    if (!known.isOk()) return known.status();
    if (known.value()) return Status::invalidArgument("domain " + d.uuid + " is already imported");
    db::Statement& ds = *domainSt.value();
    ds.reset();
    ds.bindText(1, d.uuid).bindText(2, summary.legacyUserId).bindText(3, d.name);
    ds.bindText(4, d.description).bindText(5, d.createdAt.empty() ? now : d.createdAt);
    // Falls back from the update time to the creation time and then to now, so a domain with just
    // a creation time counts as unchanged since then.
    ds.bindText(6, d.updatedAt.empty() ? (d.createdAt.empty() ? now : d.createdAt) : d.updatedAt);
    s = db::run(ds);
    if (!s.isOk()) return s;
    // Positions restart at 0 in each domain and follow the order of the export, which a table
    // would not keep by itself.
    int64_t position = 0;
    for (const auto& n : d.nodes) {
      auto taken = exists("SELECT 1 FROM legacy_node WHERE uuid = ?1", n.uuid);
      if (!taken.isOk()) return taken.status();
      if (taken.value()) return Status::invalidArgument("item " + n.uuid + " is already imported");
      db::Statement& ns = *nodeSt.value();
      ns.reset();
      ns.bindText(1, n.uuid).bindText(2, d.uuid).bindInt(3, position++).bindText(4, n.title);
      ns.bindText(5, n.bodyFormat).bindText(6, n.body).bindText(7, n.kind).bindText(8, n.url);
      ns.bindText(9, n.fileKey).bindText(10, n.mimeType).bindText(11, n.labelsJson);
      std::string created = n.createdAt.empty() ? now : n.createdAt;
      ns.bindText(12, created).bindText(13, n.updatedAt.empty() ? created : n.updatedAt);
      s = db::run(ns);
      if (!s.isOk()) return s;
      ++summary.nodes;
    }
    for (const auto& e : d.edges) {
      auto taken = exists("SELECT 1 FROM legacy_edge WHERE uuid = ?1", e.uuid);
      if (!taken.isOk()) return taken.status();
      if (taken.value()) return Status::invalidArgument("edge " + e.uuid + " is already imported");
      db::Statement& es = *edgeSt.value();
      es.reset();
      es.bindText(1, e.uuid).bindText(2, d.uuid).bindText(3, e.source).bindText(4, e.target);
      es.bindText(5, e.label);
      s = db::run(es);
      if (!s.isOk()) return s;
      ++summary.edges;
    }
    // Counts rows as they are written; the summary reaches the caller only if the commit succeeds.
    ++summary.domains;
  }
  for (const auto& [key, bytes] : data.files) {
    db::Statement& bs = *blobSt.value();
    bs.reset();
    // The key is stored together with the account, so equal keys of different accounts do not
    // collide.
    bs.bindText(1, summary.legacyUserId).bindText(2, key).bindBlob(3, bytes);
    s = db::run(bs);
    if (!s.isOk()) return s;
    ++summary.files;
  }
  s = tx.value().commit();
  if (!s.isOk()) return s;
  return summary;
}

}  // namespace corvexa::server
