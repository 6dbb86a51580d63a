#include "corvexa/server/minds/mind_content.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvexa/model/records/resource.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server {
namespace {

// One membership row; written on its node and on its area.
struct Membership {
  std::string id;
  std::string areaId;
  std::string nodeId;
  bool suggestion = false;
  bool applied = false;
  bool rejected = false;
  std::string data;  // JSON text, "" for none
};

struct Resource {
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

// A JSON column: "" for NULL.
std::string jsonColumn(db::Statement& s, int column) {
  return s.isNull(column) ? std::string() : s.getText(column);
}

// The common members of every stored record (ICommonApiData order).
void writeCommon(json::Writer& w, std::string_view id, std::string_view data,
                 std::string_view createdBy, std::string_view createdAt,
                 std::string_view updatedBy, std::string_view updatedAt) {
  w.Key("id");
  w.String(id);
  if (!data.empty()) {
    w.Key("data");
    w.raw(data);
  }
  w.Key("createdByUser");
  w.String(createdBy);
  w.Key("createdAt");
  w.String(createdAt);
  if (!updatedBy.empty()) {
    w.Key("updatedByUser");
    w.String(updatedBy);
  }
  w.Key("updatedAt");
  w.String(updatedAt);
  w.Key("deleted");
  w.Bool(false);
}

void writeMembership(json::Writer& w, const Membership& m) {
  w.StartObject();
  w.Key("id");
  w.String(m.id);
  w.Key("areaId");
  w.String(m.areaId);
  w.Key("nodeId");
  w.String(m.nodeId);
  w.Key("applied");
  w.Bool(m.applied);
  w.Key("suggestion");
  w.Bool(m.suggestion);
  w.Key("rejected");
  w.Bool(m.rejected);
  if (!m.data.empty()) {
    w.Key("data");
    w.raw(m.data);
  }
  w.EndObject();
}

void writeResourceRow(json::Writer& w, std::string_view nodeId, const Resource& r,
                      bool withData) {
  w.StartObject();
  writeCommon(w, r.id, withData ? std::string_view(r.data) : std::string_view(), r.createdBy,
              r.createdAt, r.updatedBy, r.updatedAt);
  w.Key("nodeId");
  w.String(nodeId);
  w.Key("url");
  w.String(r.url);
  if (!r.type.empty()) {
    w.Key("type");
    w.String(r.type);
  }
  if (r.previewUrl) {
    w.Key("previewUrl");
    w.String(*r.previewUrl);
  }
  if (r.enrichOnTheFly) {
    w.Key("enrichOnTheFly");
    w.Bool(*r.enrichOnTheFly);
  }
  if (!r.linkPreviewData.empty()) {
    // Written through the model, which fixes the order of its members.
    auto preview = json::parse(r.linkPreviewData);
    if (preview.isOk()) {
      auto record = linkPreviewDataFromJson(preview.value());
      if (record.isOk()) {
        w.Key("linkPreviewData");
        writeLinkPreviewData(w, record.value());
      }
    }
  }
  w.EndObject();
}

template <typename Row>
Status eachRow(db::Connection& db, std::string_view sql, std::string_view mindId, Row row) {
  auto st = db::prepare(db, sql);
  if (!st.isOk()) return st.status();
  st.value()->bindText(1, mindId);
  while (true) {
    auto more = st.value()->step();
    if (!more.isOk()) return more.status();
    if (!more.value()) return Status::ok();
    row(*st.value());
  }
}

}  // namespace

Status writeMindContent(db::Connection& db, const IKnowledgeBase& mind, json::Writer& w,
                        MindContentOptions options) {
  // Memberships, sorted by node so each node finds its own as one range.
  std::vector<Membership> memberships;
  Status s = eachRow(db,
                     "SELECT id, area_id, node_id, suggestion, applied, rejected, data"
                     " FROM area_memberships WHERE mind_id = ?1 ORDER BY node_id, created_at, id",
                     mind.id, [&](db::Statement& r) {
                       memberships.push_back(Membership{r.getText(0), r.getText(1), r.getText(2),
                                                        r.getInt(3) != 0, r.getInt(4) != 0,
                                                        r.getInt(5) != 0, jsonColumn(r, 6)});
                     });
  if (!s.isOk()) return s;
  std::unordered_map<std::string_view, std::pair<size_t, size_t>> byNode;
  byNode.reserve(memberships.size());
  for (size_t i = 0; i < memberships.size();) {
    size_t j = i + 1;
    while (j < memberships.size() && memberships[j].nodeId == memberships[i].nodeId) ++j;
    byNode.emplace(memberships[i].nodeId, std::make_pair(i, j));
    i = j;
  }

  std::unordered_map<std::string, Resource> resources;
  s = eachRow(db,
              std::string("SELECT node_id, id, url, type, preview_url, enrich_on_the_fly,"
                          " link_preview_data, ") +
                  (options.resourceData ? "data" : "NULL") +
                  ", created_by, updated_by, created_at, updated_at"
                  " FROM resources WHERE mind_id = ?1",
              mind.id, [&](db::Statement& r) {
                Resource res;
                res.id = r.getText(1);
                res.url = r.getText(2);
                res.type = r.getText(3);
                if (!r.isNull(4)) res.previewUrl = r.getText(4);
                if (!r.isNull(5)) res.enrichOnTheFly = r.getInt(5) != 0;
                res.linkPreviewData = jsonColumn(r, 6);
                res.data = jsonColumn(r, 7);
                res.createdBy = r.getText(8);
                res.updatedBy = r.getText(9);
                res.createdAt = r.getText(10);
                res.updatedAt = r.getText(11);
                resources.emplace(r.getText(0), std::move(res));
              });
  if (!s.isOk()) return s;

  w.StartObject();
  records::writeKnowledgeBaseFields(w, mind);

  w.Key("nodes");
  w.StartArray();
  s = eachRow(
      db,
      std::string("SELECT id, data, created_by, created_at, updated_by, updated_at, name,"
                  " description, ") +
          (options.contents ? "contents" : "NULL") +
          ", type, color, icon, thumbnail, suggestion, applied, rejected, labels, properties"
          " FROM nodes WHERE mind_id = ?1 ORDER BY updated_at DESC, id",
      mind.id, [&](db::Statement& r) {
        std::string id = r.getText(0);
        w.StartObject();
        writeCommon(w, id, jsonColumn(r, 1), r.getText(2), r.getText(3), r.getText(4),
                    r.getText(5));
        w.Key("name");
        w.String(r.getText(6));
        w.Key("description");
        w.String(r.getText(7));
        if (!r.isNull(8)) {
          w.Key("contents");
          w.raw(r.getText(8));
        }
        w.Key("type");
        w.String(r.getText(9));
        w.Key("areaMappings");
        w.StartArray();
        if (auto it = byNode.find(id); it != byNode.end()) {
          for (size_t i = it->second.first; i < it->second.second; ++i) {
            writeMembership(w, memberships[i]);
          }
        }
        w.EndArray();
        if (!r.isNull(10)) {
          w.Key("color");
          w.String(r.getText(10));
        }
        w.Key("icon");
        if (r.isNull(11)) {
          w.Null();
        } else {
          w.String(r.getText(11));
        }
        w.Key("thumbnail");
        if (r.isNull(12)) {
          w.Null();
        } else {
          w.String(r.getText(12));
        }
        if (auto it = resources.find(id); it != resources.end()) {
          w.Key("resource");
          writeResourceRow(w, id, it->second, options.resourceData);
        }
        w.Key("suggestion");
        w.Bool(r.getInt(13) != 0);
        w.Key("applied");
        w.Bool(r.getInt(14) != 0);
        w.Key("rejected");
        w.Bool(r.getInt(15) != 0);
        if (!r.isNull(16)) {
          w.Key("labels");
          w.raw(r.getText(16));
        }
        if (!r.isNull(17)) {
          w.Key("properties");
          w.raw(r.getText(17));
        }
        w.EndObject();
      });
  if (!s.isOk()) return s;
  w.EndArray();

  // The same memberships by area (within an area, by node as above).
  std::vector<size_t> byArea(memberships.size());
  for (size_t i = 0; i < byArea.size(); ++i) byArea[i] = i;
  std::stable_sort(byArea.begin(), byArea.end(), [&](size_t a, size_t b) {
    return memberships[a].areaId < memberships[b].areaId;
  });
  std::unordered_map<std::string_view, std::pair<size_t, size_t>> areaRange;
  for (size_t i = 0; i < byArea.size();) {
    size_t j = i + 1;
    const std::string& area = memberships[byArea[i]].areaId;
    while (j < byArea.size() && memberships[byArea[j]].areaId == area) ++j;
    areaRange.emplace(area, std::make_pair(i, j));
    i = j;
  }

  w.Key("areas");
  w.StartArray();
  s = eachRow(db,
              "SELECT id, data, created_by, created_at, updated_by, updated_at, name, description,"
              " color, icon, suggestion, applied, rejected"
              " FROM areas WHERE mind_id = ?1 ORDER BY created_at, id",
              mind.id, [&](db::Statement& r) {
                std::string id = r.getText(0);
                w.StartObject();
                writeCommon(w, id, jsonColumn(r, 1), r.getText(2), r.getText(3), r.getText(4),
                            r.getText(5));
                w.Key("name");
                w.String(r.getText(6));
                w.Key("description");
                w.String(r.getText(7));
                if (!r.isNull(8)) {
                  w.Key("color");
                  w.String(r.getText(8));
                }
                w.Key("icon");
                if (r.isNull(9)) {
                  w.Null();
                } else {
                  w.String(r.getText(9));
                }
                w.Key("suggestion");
                w.Bool(r.getInt(10) != 0);
                w.Key("applied");
                w.Bool(r.getInt(11) != 0);
                w.Key("rejected");
                w.Bool(r.getInt(12) != 0);
                w.Key("nodeMappings");
                w.StartArray();
                if (auto it = areaRange.find(id); it != areaRange.end()) {
                  for (size_t i = it->second.first; i < it->second.second; ++i) {
                    writeMembership(w, memberships[byArea[i]]);
                  }
                }
                w.EndArray();
                w.EndObject();
              });
  if (!s.isOk()) return s;
  w.EndArray();

  w.Key("relations");
  w.StartArray();
  s = eachRow(db,
              "SELECT id, data, created_by, created_at, updated_by, updated_at, source_node_id,"
              " target_node_id, name FROM relations WHERE mind_id = ?1 ORDER BY created_at, id",
              mind.id, [&](db::Statement& r) {
                w.StartObject();
                writeCommon(w, r.getText(0), jsonColumn(r, 1), r.getText(2), r.getText(3),
                            r.getText(4), r.getText(5));
                w.Key("sourceNodeId");
                w.String(r.getText(6));
                w.Key("targetNodeId");
                w.String(r.getText(7));
                if (!r.isNull(8)) {
                  w.Key("name");
                  w.String(r.getText(8));
                }
                w.EndObject();
              });
  if (!s.isOk()) return s;
  w.EndArray();
  w.EndObject();
  return Status::ok();
}

}  // namespace corvexa::server
