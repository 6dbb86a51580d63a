// The whole content of one mind as the client loads it: the compact record
// (IKnowledgeBaseCompact) written straight from the rows of the content
// tables, without building the records in memory first. This is the read
// behind opening a mind, so it is kept to one pass over each table.
//
// The text written has exactly the shape and member order of the model's
// writeKnowledgeBaseCompact() (a test reads it back through the model and
// compares the texts), with these choices:
//
//   nodes      newest `updatedAt` first; each with `areaMappings` (every
//              membership of the node, in force, pending and declined) and,
//              for a resource, `resource` without its `data`
//   areas      oldest first, each with `nodeMappings`
//   relations  oldest first
//   memberships of a node or an area in the order they are stored
//
// The compact read leaves out node bodies (`contents`) and resources' page
// metadata (`data`): the client reads those with a single item. The export
// includes both.
//
// Not thread-safe: one connection, one thread.
#pragma once

#include <atomic>
#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/knowledge_base.h"
#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

struct MindContentOptions {
  bool contents = false;      // nodes' `contents`
  bool resourceData = false;  // resources' `data`
  // When set and true, the reading stops early (the client has gone); null
  // when it always runs to the end.
  const std::atomic<bool>* stop = nullptr;
};

// Appends `mind` (its own fields, as read by the caller) followed by its
// nodes, areas and relations, as the text of one JSON object, to `out`. Run
// it inside a read transaction that also read `mind`, so the whole is one
// snapshot. On failure `out` holds a partial text and must be dropped; a
// read stopped by `options.stop` fails with kUnavailable.
Status appendMindContent(db::Connection& db, const IKnowledgeBase& mind, std::string& out,
                         MindContentOptions options = {});

}  // namespace corvexa::server
