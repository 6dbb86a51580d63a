// The two reads of a mind's areas as a whole: the area graph and the time of
// each area's latest activity. Private to src/content.
//
// Not thread-safe: one connection, one thread. Run each inside a read
// transaction, so it sees one snapshot.
#pragma once

#include <string_view>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server::content {

// Writes the mind's area graph (IAreaGraph) as the model's
// generateAreaGraph() builds it, icons as their names. The areas and items
// are handed to it in the order and with the memberships of the mind's
// compact read, so the engine, building the graph from that read, gets the
// same graph.
Status writeMindAreaGraph(db::Connection& db, std::string_view mindId, json::Writer& w);

// Writes [{id, lastActivity}] for every area of the mind, oldest area first.
// The latest activity is the latest of: the area's own change, a change of
// any of its memberships, and a change of an item in force in it.
Status writeAreasActivity(db::Connection& db, std::string_view mindId, json::Writer& w);

}  // namespace corvexa::server::content
