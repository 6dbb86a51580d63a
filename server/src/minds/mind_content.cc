#include "corvexa/server/minds/mind_content.h"

#include <rapidjson/writer.h>

#include <algorithm>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvexa/model/records/resource.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

// A RapidJSON output stream that collects characters in a small block and
// appends it to a std::string whenever it fills: a mind's content is tens of
// megabytes, written once, and handed to the answer without another copy.
// Appending writes only the bytes of the text, so the string's spare
// capacity (reserved from an estimate) is never zero-filled nor touched.
class StringSink {
 public:
  using Ch = char;
  explicit StringSink(std::string& out) : out_(out) {}
  ~StringSink() { Flush(); }

  // Makes room for `more` characters in the block.
  void reserve(size_t more) {
    if (used_ + more <= kBlock) return;
    Flush();
    // A single value larger than the block (a long text) spills over into
    // a second block grown to fit it.
    if (more > kBlock && large_.size() < more - kBlock) large_.resize(more - kBlock);
  }
  void putUnsafe(char c) {
    if (used_ < kBlock) {
      block_[used_++] = c;
    } else {
      large_[used_++ - kBlock] = c;
    }
  }
  void Put(char c) {
    reserve(1);
    putUnsafe(c);
  }
  void Flush() {
    size_t inBlock = std::min(used_, kBlock);
    out_.append(block_, inBlock);
    if (used_ > kBlock) out_.append(large_.data(), used_ - kBlock);
    used_ = 0;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  std::string& out_;
  char block_[kBlock];
  std::vector<char> large_;
  size_t used_ = 0;
};

// Found by RapidJSON's writer for this stream: one capacity check per value
// instead of one per character.
inline void PutReserve(StringSink& sink, size_t count) { sink.reserve(count); }
inline void PutUnsafe(StringSink& sink, char c) { sink.putUnsafe(c); }

class Writer : public rapidjson::Writer<StringSink> {
 public:
  explicit Writer(StringSink& sink) : rapidjson::Writer<StringSink>(sink) {}
  void key(std::string_view k) { Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); }
  void string(std::string_view s) { String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }
  // Inserts JSON text the server stored itself.
  void raw(std::string_view json) { RawValue(json.data(), json.size(), rapidjson::kObjectType); }
  // A text column, or null.
  void nullableString(db::Statement& row, int column) {
    if (row.isNull(column)) {
      Null();
    } else {
      string(row.textView(column));
    }
  }
};

// The texts of the memberships, kept in one buffer: tens of thousands of
// rows, each written twice (on its node and on its area).
struct Membership {
  uint32_t text;  // offset of id, areaId, nodeId and data, one after the other
  uint16_t idSize, areaSize, nodeSize, dataSize;
  bool suggestion, applied, rejected;
};

struct Memberships {
  std::string text;
  std::vector<Membership> rows;

  std::string_view part(const Membership& m, size_t skip, uint16_t size) const {
    return std::string_view(text).substr(m.text + skip, size);
  }
  std::string_view id(const Membership& m) const { return part(m, 0, m.idSize); }
  std::string_view area(const Membership& m) const { return part(m, m.idSize, m.areaSize); }
  std::string_view node(const Membership& m) const {
    return part(m, size_t{m.idSize} + m.areaSize, m.nodeSize);
  }
  std::string_view data(const Membership& m) const {
    return part(m, size_t{m.idSize} + m.areaSize + m.nodeSize, m.dataSize);
  }

  void write(Writer& w, const Membership& m) const {
    w.StartObject();
    w.key("id");
    w.string(id(m));
    w.key("areaId");
    w.string(area(m));
    w.key("nodeId");
    w.string(node(m));
    w.key("applied");
    w.Bool(m.applied);
    w.key("suggestion");
    w.Bool(m.suggestion);
    w.key("rejected");
    w.Bool(m.rejected);
    if (m.dataSize > 0) {
      w.key("data");
      w.raw(data(m));
    }
    w.EndObject();
  }
};

// Rows grouped by a key, each group in row order, in one array: each row's
// group found once, a count per group, then the rows placed at their group's
// offsets.
class Grouping {
 public:
  template <typename Key>
  Grouping(size_t rows, Key key) : order_(rows) {
    std::vector<uint32_t> groupOf(rows);
    std::vector<uint32_t> counts;
    for (size_t i = 0; i < rows; ++i) {
      auto [it, fresh] = index_.try_emplace(key(i), static_cast<uint32_t>(counts.size()));
      if (fresh) counts.push_back(0);
      groupOf[i] = it->second;
      ++counts[it->second];
    }
    starts_.resize(counts.size() + 1, 0);
    for (size_t g = 0; g < counts.size(); ++g) starts_[g + 1] = starts_[g] + counts[g];
    std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (size_t i = 0; i < rows; ++i) order_[next[groupOf[i]]++] = static_cast<uint32_t>(i);
  }

  // The rows of `key`, in row order; empty for an unknown key.
  std::span<const uint32_t> of(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return {};
    uint32_t g = it->second;
    return std::span<const uint32_t>(order_.data() + starts_[g], starts_[g + 1] - starts_[g]);
  }

 private:
  std::vector<uint32_t> order_;
  std::vector<uint32_t> starts_;
  std::unordered_map<std::string_view, uint32_t> index_;
};

struct Resource {
  std::string nodeId;
  std::string id;
  std::string url;
  std::string type;  // "" for none
  std::optional<std::string> previewUrl;
  std::optional<bool> enrichOnTheFly;
  std::string linkPreviewData;  // JSON text, "" for none
  std::string data;             // JSON text, "" for none
  std::string createdBy;
  std::string updatedBy;
  std::string createdAt;
  std::string updatedAt;
};

// The common members of every stored record (ICommonApiData order), from
// columns id, data, created_by, created_at, updated_by, updated_at starting
// at `first`.
void writeCommon(Writer& w, db::Statement& row, int first) {
  w.key("id");
  w.string(row.textView(first));
  if (!row.isNull(first + 1)) {
    w.key("data");
    w.raw(row.textView(first + 1));
  }
  w.key("createdByUser");
  w.string(row.textView(first + 2));
  w.key("createdAt");
  w.string(row.textView(first + 3));
  if (!row.isNull(first + 4)) {
    w.key("updatedByUser");
    w.string(row.textView(first + 4));
  }
  w.key("updatedAt");
  w.string(row.textView(first + 5));
  w.key("deleted");
  w.Bool(false);
}

void writeResource(Writer& w, std::string_view nodeId, const Resource& r, bool withData) {
  w.StartObject();
  w.key("id");
  w.string(r.id);
  if (withData && !r.data.empty()) {
    w.key("data");
    w.raw(r.data);
  }
  w.key("createdByUser");
  w.string(r.createdBy);
  w.key("createdAt");
  w.string(r.createdAt);
  if (!r.updatedBy.empty()) {
    w.key("updatedByUser");
    w.string(r.updatedBy);
  }
  w.key("updatedAt");
  w.string(r.updatedAt);
  w.key("deleted");
  w.Bool(false);
  w.key("nodeId");
  w.string(nodeId);
  w.key("url");
  w.string(r.url);
  if (!r.type.empty()) {
    w.key("type");
    w.string(r.type);
  }
  if (r.previewUrl) {
    w.key("previewUrl");
    w.string(*r.previewUrl);
  }
  if (r.enrichOnTheFly) {
    w.key("enrichOnTheFly");
    w.Bool(*r.enrichOnTheFly);
  }
  if (!r.linkPreviewData.empty()) {
    // Written through the model, which fixes the order of its members.
    auto preview = json::parse(r.linkPreviewData);
    if (preview.isOk()) {
      auto record = linkPreviewDataFromJson(preview.value());
      if (record.isOk()) {
        json::Writer text;
        writeLinkPreviewData(text, record.value());
        w.key("linkPreviewData");
        w.raw(text.str());
      }
    }
  }
  w.EndObject();
}

bool stopped(const MindContentOptions& options) {
  return options.stop && options.stop->load(std::memory_order_relaxed);
}

Status stoppedStatus() { return Status::unavailable("the reading was stopped"); }

Result<int64_t> countRows(db::Connection& db, const char* table, std::string_view mindId) {
  auto st = db::prepare(db, std::string("SELECT count(*) FROM ") + table + " WHERE mind_id = ?1");
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId);
  auto row = st.value()->step();
  if (!row.isOk()) return row.status();
  return row.value() ? st.value()->getInt(0) : 0;
}

}  // namespace

Status appendMindContent(db::Connection& db, const IKnowledgeBase& mind, std::string& out,
                         MindContentOptions options) {
  if (stopped(options)) return stoppedStatus();
  // Memberships first: each is written on its node and on its area, in the
  // order the single node and area reads give them, so that a client
  // merging one of those over the mind sees no change where there is none.
  Memberships ms;
  Status s = db::forEachRow(
      db,
      "SELECT id, area_id, node_id, suggestion, applied, rejected, data"
      " FROM area_memberships WHERE mind_id = ?1 ORDER BY created_at, id",
      {mind.id}, [&](db::Statement& r) {
        Membership m;
        m.text = static_cast<uint32_t>(ms.text.size());
        std::string_view parts[] = {r.textView(0), r.textView(1), r.textView(2), r.textView(6)};
        for (auto p : parts) ms.text.append(p);
        m.idSize = static_cast<uint16_t>(parts[0].size());
        m.areaSize = static_cast<uint16_t>(parts[1].size());
        m.nodeSize = static_cast<uint16_t>(parts[2].size());
        m.dataSize = static_cast<uint16_t>(parts[3].size());
        m.suggestion = r.getInt(3) != 0;
        m.applied = r.getInt(4) != 0;
        m.rejected = r.getInt(5) != 0;
        ms.rows.push_back(m);
      });
  if (!s.isOk()) return s;
  if (stopped(options)) return stoppedStatus();
  // Each node's and each area's memberships, in the order they were read.
  Grouping byNode(ms.rows.size(), [&](size_t i) { return ms.node(ms.rows[i]); });
  Grouping byArea(ms.rows.size(), [&](size_t i) { return ms.area(ms.rows[i]); });

  std::deque<Resource> resourceRows;
  std::unordered_map<std::string_view, const Resource*> resources;
  s = db::forEachRow(db,
                     std::string("SELECT node_id, id, url, type, preview_url, enrich_on_the_fly,"
                                 " link_preview_data, ") +
                         (options.resourceData ? "data" : "NULL") +
                         ", created_by, updated_by, created_at, updated_at"
                         " FROM resources WHERE mind_id = ?1",
                     {mind.id}, [&](db::Statement& r) {
                       Resource& res = resourceRows.emplace_back();
                       res.nodeId = r.getText(0);
                       res.id = r.getText(1);
                       res.url = r.getText(2);
                       res.type = r.getText(3);
                       if (!r.isNull(4)) res.previewUrl = r.getText(4);
                       if (!r.isNull(5)) res.enrichOnTheFly = r.getInt(5) != 0;
                       res.linkPreviewData = r.getText(6);
                       res.data = r.getText(7);
                       res.createdBy = r.getText(8);
                       res.updatedBy = r.getText(9);
                       res.createdAt = r.getText(10);
                       res.updatedAt = r.getText(11);
                       resources.emplace(res.nodeId, &res);
                     });
  if (!s.isOk()) return s;
  if (stopped(options)) return stoppedStatus();

  // Room for the whole answer at once, from the counts of rows and the
  // memberships' own size, so the text is not copied as it grows.
  auto nodes = countRows(db, "nodes", mind.id);
  if (!nodes.isOk()) return nodes.status();
  auto relations = countRows(db, "relations", mind.id);
  if (!relations.isOk()) return relations.status();
  // (Typical sizes of a record without its texts, with some to spare: an
  // estimate too small costs a copy of everything written so far.)
  out.reserve(out.size() + 4096 + static_cast<size_t>(nodes.value()) * 560 +
              static_cast<size_t>(relations.value()) * 400 + resources.size() * 480 +
              2 * (ms.text.size() + ms.rows.size() * 100));

  // The mind's own members through the model's writer, without the closing
  // brace: its content follows.
  {
    json::Writer head;
    head.StartObject();
    records::writeKnowledgeBaseFields(head, mind);
    head.EndObject();
    std::string text = head.str();
    out.append(text, 0, text.size() - 1);
  }

  StringSink sink(out);
  Writer w(sink);
  auto field = [&](const char* name) {
    sink.Put(',');
    sink.Put('"');
    for (const char* c = name; *c; ++c) sink.Put(*c);
    sink.Put('"');
    sink.Put(':');
    w.Reset(sink);
  };

  field("nodes");
  w.StartArray();
  s = db::forEachRow(
      db,
      std::string("SELECT id, data, created_by, created_at, updated_by, updated_at, name,"
                  " description, ") +
          (options.contents ? "contents" : "NULL") +
          ", type, color, icon, thumbnail, suggestion, applied, rejected, labels, properties"
          " FROM nodes WHERE mind_id = ?1 ORDER BY updated_at DESC",
      {mind.id}, [&](db::Statement& r) {
        w.StartObject();
        writeCommon(w, r, 0);
        std::string_view id = r.textView(0);
        w.key("name");
        w.string(r.textView(6));
        w.key("description");
        w.string(r.textView(7));
        if (!r.isNull(8)) {
          w.key("contents");
          w.raw(r.textView(8));
        }
        w.key("type");
        w.string(r.textView(9));
        w.key("areaMappings");
        w.StartArray();
        for (uint32_t i : byNode.of(id)) ms.write(w, ms.rows[i]);
        w.EndArray();
        if (!r.isNull(10)) {
          w.key("color");
          w.string(r.textView(10));
        }
        w.key("icon");
        w.nullableString(r, 11);
        w.key("thumbnail");
        w.nullableString(r, 12);
        if (!resources.empty()) {
          if (auto it = resources.find(id); it != resources.end()) {
            w.key("resource");
            writeResource(w, id, *it->second, options.resourceData);
          }
        }
        w.key("suggestion");
        w.Bool(r.getInt(13) != 0);
        w.key("applied");
        w.Bool(r.getInt(14) != 0);
        w.key("rejected");
        w.Bool(r.getInt(15) != 0);
        if (!r.isNull(16)) {
          w.key("labels");
          w.raw(r.textView(16));
        }
        if (!r.isNull(17)) {
          w.key("properties");
          w.raw(r.textView(17));
        }
        w.EndObject();
      });
  if (!s.isOk()) return s;
  if (stopped(options)) return stoppedStatus();
  w.EndArray();

  field("areas");
  w.StartArray();
  s = db::forEachRow(
      db,
      "SELECT id, data, created_by, created_at, updated_by, updated_at, name, description,"
      " color, icon, suggestion, applied, rejected"
      " FROM areas WHERE mind_id = ?1 ORDER BY created_at, id",
      {mind.id}, [&](db::Statement& r) {
        w.StartObject();
        writeCommon(w, r, 0);
        w.key("name");
        w.string(r.textView(6));
        w.key("description");
        w.string(r.textView(7));
        if (!r.isNull(8)) {
          w.key("color");
          w.string(r.textView(8));
        }
        w.key("icon");
        w.nullableString(r, 9);
        w.key("suggestion");
        w.Bool(r.getInt(10) != 0);
        w.key("applied");
        w.Bool(r.getInt(11) != 0);
        w.key("rejected");
        w.Bool(r.getInt(12) != 0);
        w.key("nodeMappings");
        w.StartArray();
        for (uint32_t i : byArea.of(r.textView(0))) ms.write(w, ms.rows[i]);
        w.EndArray();
        w.EndObject();
      });
  if (!s.isOk()) return s;
  if (stopped(options)) return stoppedStatus();
  w.EndArray();

  field("relations");
  w.StartArray();
  s = db::forEachRow(
      db,
      "SELECT id, data, created_by, created_at, updated_by, updated_at, source_node_id,"
      " target_node_id, name FROM relations WHERE mind_id = ?1 ORDER BY created_at",
      {mind.id}, [&](db::Statement& r) {
        w.StartObject();
        writeCommon(w, r, 0);
        w.key("sourceNodeId");
        w.string(r.textView(6));
        w.key("targetNodeId");
        w.string(r.textView(7));
        if (!r.isNull(8)) {
          w.key("name");
          w.string(r.textView(8));
        }
        w.EndObject();
      });
  if (!s.isOk()) return s;
  w.EndArray();
  sink.Put('}');
  return Status::ok();
}

}  // namespace corvexa::server
