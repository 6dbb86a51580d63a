#include "corvexa/model/records/area_graph.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

Result<IAreaGraphNode> graphNodeFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("graph node must be an object");
  IAreaGraphNode n;
  Status s = records::firstError({
      records::readString(value, "id", n.id),
      records::readString(value, "name", n.name),
      records::readNumber(value, "nodeCount", n.nodeCount),
      records::readColor(value, "color", n.color),
      records::readBool(value, "suggestion", n.suggestion),
      records::readBool(value, "applied", n.applied),
      records::readBool(value, "rejected", n.rejected),
      records::readAny(value, "icon", n.icon),
  });
  if (!s.isOk()) return s;
  records::keepUnknownMembers(
      value, {"id", "name", "nodeCount", "color", "suggestion", "applied", "rejected", "icon"},
      n.extra);
  return n;
}

Result<IAreaGraphEdge> graphEdgeFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("graph edge must be an object");
  IAreaGraphEdge e;
  Status s = records::firstError({
      records::readString(value, "source", e.source),
      records::readString(value, "target", e.target),
      records::readNumber(value, "weight", e.weight),
      records::readOptionalBool(value, "suggestion", e.suggestion),
  });
  if (!s.isOk()) return s;
  records::keepUnknownMembers(value, {"source", "target", "weight", "suggestion"}, e.extra);
  return e;
}

}  // namespace

Result<IAreaGraph> areaGraphFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("area graph must be an object");
  IAreaGraph g;
  Status s = records::firstError({
      records::readRecordList(value, "nodes", g.nodes, graphNodeFromJson),
      records::readRecordList(value, "edges", g.edges, graphEdgeFromJson),
  });
  if (!s.isOk()) return s;
  records::keepUnknownMembers(value, {"nodes", "edges"}, g.extra);
  return g;
}

void writeAreaGraph(json::Writer& w, const IAreaGraph& g) {
  w.StartObject();
  w.Key("nodes");
  w.StartArray();
  for (const auto& n : g.nodes) {
    w.StartObject();
    w.Key("id");
    w.String(n.id);
    w.Key("name");
    w.String(n.name);
    w.Key("nodeCount");
    w.Double(n.nodeCount);
    records::writeOptionalColor(w, "color", n.color);
    w.Key("suggestion");
    w.Bool(n.suggestion);
    w.Key("applied");
    w.Bool(n.applied);
    w.Key("rejected");
    w.Bool(n.rejected);
    records::writeAny(w, "icon", n.icon);
    records::writeExtra(w, n.extra);
    w.EndObject();
  }
  w.EndArray();
  w.Key("edges");
  w.StartArray();
  for (const auto& e : g.edges) {
    w.StartObject();
    w.Key("source");
    w.String(e.source);
    w.Key("target");
    w.String(e.target);
    w.Key("weight");
    w.Double(e.weight);
    records::writeOptionalBool(w, "suggestion", e.suggestion);
    records::writeExtra(w, e.extra);
    w.EndObject();
  }
  w.EndArray();
  records::writeExtra(w, g.extra);
  w.EndObject();
}

IAreaGraphNode uncategorizedAreaNode(double nodeCount) {
  IAreaGraphNode n;
  n.id = kUncategorizedAreaId;
  n.name = kUncategorizedAreaName;
  n.nodeCount = nodeCount;
  n.color = kUncategorizedAreaColor;
  n.extra.SetObject();
  return n;
}

}  // namespace corvexa
