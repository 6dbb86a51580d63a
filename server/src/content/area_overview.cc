/*
 * Writes two answers that cover all areas of a mind, straight from its tables. For the graph,
 * areas and nodes are read into JSON arrays, with a map from id to array position for each; the
 * memberships are then attached to both sides and the arrays go to the model's graph builder. The
 * activity list needs no such step: one grouped query gives a row per area, which is written as it
 * arrives. A failed query ends either function with its status, and the activity list may then be
 * half written, so the caller must drop the writer's text.
 */
#include "area_overview.h"

#include <string>
#include <unordered_map>

#include "corvexa/model/graphs/area_graph_builder.h"
#include "corvexa/model/records/area_mapping.h"
#include "corvexa/server/db/connection_pool.h"

namespace corvexa::server::content {
namespace {

json::Value text(const std::string& s, json::Allocator& a) { return json::makeString(s, a); }

}  // namespace

Status writeMindAreaGraph(db::Connection& db, std::string_view mindId, json::Writer& w) {
  // The graph reads of an area its id, name, colour, icon and flags with
  // its `nodeMappings`, and of an item its `areaMappings`: only those are
  // built.
  json::Document doc;
  // The document's own content is not used: it is here for its allocator, which holds the memory
  // of the values below and so has to outlive them.
  doc.SetObject();
  auto& a = doc.GetAllocator();
  json::Value areas(rapidjson::kArrayType);
  json::Value nodes(rapidjson::kArrayType);
  // The maps hold positions, not pointers, because PushBack may move the elements when an array
  // grows.
  std::unordered_map<std::string, rapidjson::SizeType> areaIndex;
  std::unordered_map<std::string, rapidjson::SizeType> nodeIndex;

  Status s = db::forEachRow(db,
                            "SELECT id, name, color, icon, suggestion, applied, rejected FROM areas"
                            " WHERE mind_id = ?1 ORDER BY created_at, id",
                            {mindId}, [&](db::Statement& r) {
                              std::string id = r.getText(0);
                              json::Value area(rapidjson::kObjectType);
                              area.AddMember("id", text(id, a), a);
                              area.AddMember("name", text(r.getText(1), a), a);
                              // A missing colour leaves the member out, while a missing icon is
                              // written as null.
                              if (!r.isNull(2)) area.AddMember("color", text(r.getText(2), a), a);
                              if (r.isNull(3)) {
                                area.AddMember("icon", json::Value(), a);
                              } else {
                                area.AddMember("icon", text(r.getText(3), a), a);
                              }
                              area.AddMember("suggestion", r.getInt(4) != 0, a);
                              area.AddMember("applied", r.getInt(5) != 0, a);
                              area.AddMember("rejected", r.getInt(6) != 0, a);
                              area.AddMember("nodeMappings", json::Value(rapidjson::kArrayType), a);
                              // The position is taken before the push, so the first area gets 0.
                              // The id may be moved here because its last use, as the "id" member,
                              // is behind it.
                              areaIndex.emplace(std::move(id), areas.Size());
                              areas.PushBack(area, a);
                            });
  if (!s.isOk()) return s;

  s = db::forEachRow(db, "SELECT id FROM nodes WHERE mind_id = ?1 ORDER BY updated_at DESC, id",
                     {mindId}, [&](db::Statement& r) {
                       std::string id = r.getText(0);
                       json::Value node(rapidjson::kObjectType);
                       node.AddMember("id", text(id, a), a);
                       node.AddMember("areaMappings", json::Value(rapidjson::kArrayType), a);
                       nodeIndex.emplace(std::move(id), nodes.Size());
                       // PushBack takes the value over and leaves `node` null, so its members have
                       // to be added before this line.
                       nodes.PushBack(node, a);
                     });
  if (!s.isOk()) return s;

  // Each membership goes to its item (by creation) and its area (by item,
  // then creation), the orders of the compact read.
  s = db::forEachRow(db,
                     "SELECT area_id, node_id, suggestion, applied, rejected FROM area_memberships"
                     " WHERE mind_id = ?1 ORDER BY node_id, created_at, id",
                     {mindId}, [&](db::Statement& r) {
                       std::string areaId = r.getText(0);
                       std::string nodeId = r.getText(1);
                       // Built anew for each side, since PushBack empties the value it is given
                       // and one object could not go into both arrays.
                       auto make = [&] {
                         json::Value m(rapidjson::kObjectType);
                         m.AddMember("areaId", text(areaId, a), a);
                         m.AddMember("nodeId", text(nodeId, a), a);
                         // The members are not in column order: column 2 is suggestion, 3 applied
                         // and 4 rejected.
                         m.AddMember("applied", r.getInt(3) != 0, a);
                         m.AddMember("suggestion", r.getInt(2) != 0, a);
                         m.AddMember("rejected", r.getInt(4) != 0, a);
                         return m;
                       };
                       // The two sides are looked up separately. A membership whose node or area
                       // was not read above is left out on that side only.
                       if (auto it = nodeIndex.find(nodeId); it != nodeIndex.end()) {
                         json::Value m = make();
                         nodes[it->second]["areaMappings"].PushBack(m, a);
                       }
                       if (auto it = areaIndex.find(areaId); it != areaIndex.end()) {
                         json::Value m = make();
                         areas[it->second]["nodeMappings"].PushBack(m, a);
                       }
                     });
  if (!s.isOk()) return s;

  writeAreaGraph(w, generateAreaGraph(areas, nodes), writeIconAsGiven);
  return Status::ok();
}

Status writeAreasActivity(db::Connection& db, std::string_view mindId, json::Writer& w) {
  // Timestamps are fixed-width text, so the greatest text is the latest time.
  // The mind's memberships are grouped by area in one pass: a subquery per
  // area let the planner walk all of the mind's memberships for each area
  // (a second on 300 areas and 30,000 memberships).
  w.StartArray();
  // The outer LEFT JOIN keeps an area without memberships, with columns 2 and 3 null. The CASE has
  // no ELSE, so a membership not in force gives null, which MAX skips: an item that is only
  // suggested does not count, though the change of its membership does.
  Status s = db::forEachRow(
      db,
      "SELECT a.id, a.updated_at, g.latest_membership, g.latest_item"
      " FROM areas a LEFT JOIN ("
      "   SELECT m.area_id AS area_id, MAX(m.updated_at) AS latest_membership,"
      "     MAX(CASE WHEN m.applied = 1 AND m.rejected = 0 THEN n.updated_at END) AS latest_item"
      "   FROM area_memberships m"
      "   LEFT JOIN nodes n ON n.id = m.node_id AND n.mind_id = m.mind_id"
      "   WHERE m.mind_id = ?1 GROUP BY m.area_id) g ON g.area_id = a.id"
      " WHERE a.mind_id = ?1 ORDER BY a.created_at, a.id",
      {mindId}, [&](db::Statement& r) {
        AreaActivityResponse activity;
        activity.id = r.getText(0);
        std::string latest = r.getText(1);
        // An area changed at 10:00 with a membership changed at 12:00 and no item in force answers
        // 12:00: column 2 is greater, column 3 is null and skipped.
        for (int column : {2, 3}) {
          if (!r.isNull(column) && r.getText(column) > latest) latest = r.getText(column);
        }
        activity.lastActivity = std::move(latest);
        activity.extra.SetObject();
        corvexa::writeAreaActivity(w, activity);
      });
  if (!s.isOk()) return s;
  w.EndArray();
  return Status::ok();
}

}  // namespace corvexa::server::content
