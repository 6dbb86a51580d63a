/*
 * Converts an area graph between JSON and its records, and builds one fixed-identity node that
 * takes only a count. Reading runs from the graph object down to its nodes and edges, and a
 * non-object or a bad field ends it with an error status. Members without a field of their own go
 * into the record's extra value, which the writers emit after the named members. Node state, edges
 * and extra also have separate writers, so a caller can emit parts of a graph without building an
 * IAreaGraph.
 */
#include "corvexa/model/records/area_graph.h"

#include "corvexa/model/records/record_fields.h"

namespace corvexa {
namespace {

Result<IAreaGraphNode> graphNodeFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("graph node must be an object");
  IAreaGraphNode n;
  // The readers are elements of one braced list, so they all run, in order, before firstError sees
  // their statuses. A bad field does not stop the later reads; the half-filled record is dropped
  // by the return below.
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
  records::keepUnknown(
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
  records::keepUnknown(value, {"source", "target", "weight", "suggestion"}, e.extra);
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
  records::keepUnknown(value, {"nodes", "edges"}, g.extra);
  return g;
}

// Writes into an object the caller has already opened, and leaves it open.
void writeAreaGraphNodeState(json::Writer& w, bool suggestion, bool applied, bool rejected) {
  w.Key("suggestion");
  w.Bool(suggestion);
  w.Key("applied");
  w.Bool(applied);
  w.Key("rejected");
  w.Bool(rejected);
}

void writeAreaGraphNode(json::Writer& w, const IAreaGraphNode& n) {
  w.StartObject();
  w.Key("id");
  w.String(n.id);
  w.Key("name");
  w.String(n.name);
  w.Key("nodeCount");
  w.Double(n.nodeCount);
  records::writeOptionalColor(w, "color", n.color);
  writeAreaGraphNodeState(w, n.suggestion, n.applied, n.rejected);
  records::writeAny(w, "icon", n.icon);
  records::writeExtra(w, n.extra);
  w.EndObject();
}

// Takes loose values instead of an IAreaGraphEdge, so an edge can be written without building a
// record. A null extra means there are no further members to add.
void writeAreaGraphEdge(json::Writer& w, std::string_view source, std::string_view target,
                        double weight, std::optional<bool> suggestion, const json::Value* extra) {
  w.StartObject();
  w.Key("source");
  w.String(source);
  w.Key("target");
  w.String(target);
  w.Key("weight");
  w.Double(weight);
  records::writeOptionalBool(w, "suggestion", suggestion);
  if (extra) records::writeExtra(w, *extra);
  w.EndObject();
}

void writeAreaGraphExtra(json::Writer& w, const json::Value& extra) {
  records::writeExtra(w, extra);
}

void writeAreaGraph(json::Writer& w, const IAreaGraph& g) {
  // The callbacks emit only the elements, in stored order. They capture g and w by reference, so
  // they must not outlive this call.
  writeAreaGraphObject(
      w,
      [&] {
        for (const auto& n : g.nodes) writeAreaGraphNode(w, n);
      },
      [&] {
        for (const auto& e : g.edges)
          writeAreaGraphEdge(w, e.source, e.target, e.weight, e.suggestion, &e.extra);
      },
      &g.extra);
}

IAreaGraphNode uncategorizedAreaNode(double nodeCount) {
  IAreaGraphNode n;
  n.id = kUncategorizedAreaId;
  n.name = kUncategorizedAreaName;
  n.nodeCount = nodeCount;
  n.color = kUncategorizedAreaColor;
  // No input fills extra here, so it is made an empty object by hand. The state flags keep their
  // defaults.
  n.extra.SetObject();
  return n;
}

}  // namespace corvexa
