// The store operations of note bodies: the quiet period before a body is
// saved, and the relations that "@" mentions make. Registered by
// ClientServices; each answers {"result", "reports"}. They report nothing.
//
//   waitForQuiet({key, delayMs})  true when `delayMs` passed without another
//       call for the same `key`, false as soon as a newer call replaced this
//       one. The timer lives in the engine, not in the view, so a body typed
//       just before its editor closes is still saved.
//
//   createMentionRelation({sourceNodeId, targetNodeId})  the relation named
//       "mention" from the edited node to the mentioned one, created in the
//       background: the created relations, or nothing when the pair is
//       already related (either way round does not count), a creation for
//       it is on its way, an id is missing, or the request failed. Sets the
//       redraw signal when a request completes. Two quick picks of one item
//       send one request.
//
//   syncMentions({nodeId, mentions, baseline?})  tells the engine which
//       items the body of `nodeId` mentions now (`mentions`: the `value` of
//       every mention element). With `baseline` it only remembers them (a
//       body just loaded is not compared with the relations). Otherwise the
//       "mention" relations from the node to node-like items no longer
//       mentioned are removed, and items mentioned anew (an undone deletion,
//       a pasted fragment) get one: {removed: [ids], created: n}. A removal
//       that completes while its item has been mentioned again is followed
//       by a new relation.
//
//   convertSelectionToItem({name, nodeId?})  a new note named `name` (the
//       plain text of a selection) made to replace the selection: the
//       mention element to put in its place, {type: "mention", value:
//       {node: {id, name, icon, thumbnail, color}, type: "Note"}, children:
//       [{text: name, identifier: now in ms}]}, and in the background the
//       "mention" relation from `nodeId` to the new note as for a pick.
//       Nothing (null) while another conversion runs, for a name
//       offersSelectionAsItem() refuses, or when the node was not created
//       (reported as createNode reports it).
//
// The "already related" test reads a set of the relations' (source, target)
// pairs, rebuilt only when the relations slice changes.
#pragma once

#include <vector>

#include "corvexa/engine/operations/content_operations.h"

namespace corvexa::engine::operations {

// The operations above, sharing the state of one client (pending pairs, the
// mentions remembered per body, the quiet-period timers).
std::vector<NamedStoreOperation> noteOperations();

}  // namespace corvexa::engine::operations
