// The operations of the two saving screens that the browser extension opens
// (a text selection, a picture). They keep nothing: every call is given the
// screen's own state (the session's tokens, the token of the mind it works
// in) and gives the new state back, so two minds can be used side by side
// by their explicit tokens, and the state store is never changed. Each is
// registered under the name shown and answers {"result", "reports"} like
// every store operation; "null" is the result when it gives nothing.
//
// `session` is {id_token, access_token, refresh_token}; requests go with its
// ID token as bearer and, where a mind is involved, `kbToken` as the mind
// token.
//
//   extension/authenticate(session)   the session to work with: the given
//       one, or a refreshed one when its ID or access token has expired and
//       it has a refresh token (POST /auth/refreshToken with the
//       application name, "io" when that setting is empty). The ID and
//       access tokens go into the token holder. Nothing without an ID
//       token, or when the refresh fails.
//   extension/getKBS({session})   the user's minds; [] on failure.
//   extension/openKB({session, kbId})   {kbId, kbToken, knowledgeBase,
//       areas}: the mind's token, its compact record without the item and
//       relation lists, and its applied areas (applied and not rejected,
//       without their member lists). Nothing when either request fails.
//   extension/readSelection(payload)   the note to save from a selection
//       event {title, url?, metaData: {contents}}: {name, contents} with the
//       contents normalised. Nothing for any other shape, a title of more
//       than kMaxTitleLength bytes, or contents of more than
//       kMaxSelectionBytes of JSON.
//   extension/createNode({session, kbToken, node})   POST node with the
//       usual defaults; the new node. Completes SAVE_VIA_IO.
//   extension/createResource({session, kbToken, input, file})   POST
//       resource with one part per given field (`file` is {name, type,
//       blobRef} or {name, type, data}); the new node. Completes
//       SAVE_VIA_IO.
//   extension/updateNodeAndApplyAreas({session, kbToken, values,
//       selectedAreas, thumbnail?})   uploads the picture when given, PATCHes
//       the node (an empty description left out, an empty thumbnail sent as
//       null), removes the memberships of areas no longer selected and
//       applies every selected area; the node with the memberships kept
//       followed by those applied, one per area and node (a later one
//       replaces an earlier one). Nothing on any failure.
//   extension/applyNodeArea({session, kbToken, area, node})   the node with
//       the applied membership (the apply body of this application).
//   extension/removeNodeArea({session, kbToken, area, node})   the node
//       without its memberships in that area.
//   extension/createArea({session, kbToken, area})   POST areas {name,
//       color: the given one or a random one}; the new area.
//   extension/createAndApplyNodeArea({session, kbToken, area, node})
//       {area, node}: createArea, then applyNodeArea with it.
//   extension/moveNoteToKb, extension/moveResourceToKb({session, node,
//       fromKbToken, toKbToken})   creates the item again in the mind of
//       `toKbToken` (a note from the node's fields; a resource as a link to
//       its stored address with its preview, picture, description, contents
//       and data), and only once that succeeded removes it from the mind of
//       `fromKbToken`, so a failure never loses the item. {node,
//       sourceRemoved}; nothing, with the item left where it was, when the
//       creation fails. A failed removal is reported and both copies stay.
//
// Single-threaded, like every operation.
#pragma once

#include <cstddef>
#include <vector>

#include "corvexa/engine/operations/content_operations.h"

namespace corvexa::engine::operations {

inline constexpr std::size_t kMaxTitleLength = 2000;
inline constexpr std::size_t kMaxSelectionBytes = 2 * 1024 * 1024;

inline constexpr const char* kMoveLeftCopy =
    "The item was copied, but could not be removed from the previous mind";

const std::vector<NamedStoreOperation>& extensionOperations();

// The membership list with one entry per area and node: a later entry
// replaces an earlier one in its place. Entries without both ids are kept.
json::Document uniqueAreaMappings(const json::Value& mappings);

}  // namespace corvexa::engine::operations
