// ContentStore: the items, areas, memberships and relations of one mind, as
// the content endpoints read and write them (tables "nodes", "resources",
// "areas", "area_memberships", "relations").
//
// Every statement is scoped by the mind given at construction: a record of
// another mind is simply not found, so a handler answers 404 for it. Reads
// give the model's records (written with the model's own writers, so every
// answer has the shape and member order of the mind's compact read); writes
// take values read through the writable-field lists (writable_fields.h).
//
// Write methods expect the caller to hold a write transaction, so a check
// and the change that follows it see the same rows. Every change of a row
// sets its `updated_at` to the current time, and always to a later time than
// the one stored, so two changes in the same millisecond still order.
//
// Works on one borrowed connection and belongs to its thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/records/area.h"
#include "corvexa/model/records/area_mapping.h"
#include "corvexa/model/records/node.h"
#include "corvexa/model/records/relation.h"
#include "corvexa/model/status.h"
#include "corvexa/server/content/writable_fields.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

enum class ContentTable { kNodes, kAreas, kMemberships, kRelations };

// What a single item read includes besides its own fields and memberships.
struct NodeReadOptions {
  bool contents = true;      // `contents`, the body
  bool resourceData = true;  // the resource's `data` (a link's page metadata)
  bool links = false;        // `incomingLinks` and `outgoingLinks`
};

// `updated_at` for a change at `nowMs` of a row last changed at `stored`:
// the current time, or one millisecond after `stored` when the clock has not
// moved past it. Fixed-width UTC text.
std::string nextUpdatedAt(std::string_view stored, int64_t nowMs);

class ContentStore {
 public:
  ContentStore(db::Connection& connection, std::string mindId)
      : db_(connection), mindId_(std::move(mindId)) {}

  // ---- reads; nullopt for an id that is not a record of this mind ----

  // The item with its memberships (all states) and its resource.
  Result<std::optional<INode>> node(std::string_view id, NodeReadOptions options = {});
  // The items with a pending suggested membership in `areaId` (without body
  // or resource metadata), newest first.
  Result<std::vector<INode>> suggestedNodesOf(std::string_view areaId);
  // The area with its memberships (`nodeMappings`).
  Result<std::optional<IArea>> area(std::string_view id);
  // Every area, oldest first, each with its memberships.
  Result<std::vector<IArea>> areas();
  Result<std::optional<IAreaMapping>> membership(std::string_view areaId, std::string_view nodeId);
  Result<std::optional<IRelation>> relation(std::string_view id);
  // The relations that start or end at `nodeId`, oldest first.
  Result<std::vector<IRelation>> relationsOf(std::string_view nodeId);

  Result<bool> hasNode(std::string_view id);
  Result<bool> hasArea(std::string_view id);

  // ---- writes (inside a write transaction) ----

  // A new row of `table` with the given values; columns not given take
  // their defaults. `userId` is the creator (memberships record none).
  Status insert(ContentTable table, std::string_view id, const std::vector<FieldValue>& values,
                std::string_view userId, int64_t nowMs);
  // Writes `values` over the row and moves its `updated_at` on (and
  // `updated_by` to `userId`, where the table has it). false when the row is
  // not in this mind.
  Result<bool> update(ContentTable table, std::string_view id,
                      const std::vector<FieldValue>& values, std::string_view userId,
                      int64_t nowMs);
  // Deletes the row; the schema deletes what hangs on it (memberships,
  // relations, resource). false when it is not in this mind.
  Result<bool> remove(ContentTable table, std::string_view id);

  // Values for the suggestion flags, which no request body writes directly.
  static std::vector<FieldValue> flags(bool applied, bool rejected);
  // Values for the area and item of a new membership, which its address
  // gives and no body can change.
  static std::vector<FieldValue> membershipKey(std::string_view areaId, std::string_view nodeId);

 private:
  Result<std::vector<IAreaMapping>> memberships(std::string_view column, std::string_view id,
                                                std::string_view order);
  Result<std::vector<IRelation>> relations(std::string_view where, std::string_view id);

  db::Connection& db_;
  std::string mindId_;
};

}  // namespace corvexa::server
