// The store operations of minds and of sharing them. Each is registered as
// an engine operation by ClientServices and answers {"result", "reports"}.
//
// Minds (busy group "knowledgeBases", kinds list, create, update, delete,
// static-images; syncKB uses `synchronizing` instead). Failures report the
// texts below as errors; a 2xx answer whose envelope has `err` set is a
// failure too.
//   listKBs                   the minds the user can reach, stored; nothing
//                             on failure ("Failed to get knowledge bases"),
//                             the stored list then stays
//   syncKB(id | {id, clearFirst?})  opens the mind: its token becomes the
//                             current mind token, its compact record and
//                             icons are read; the record without its nodes,
//                             areas and relations becomes the open mind, and
//                             those fill the content slices;
//                             true, or nothing (the open mind emptied, no
//                             report). `synchronizing` turns false 200 ms
//                             after the end either way
//   clearKB                   empties the open mind and its content; nothing
//   createKB(IKnowledgeBaseInput)   the new mind, appended to the list
//                             ("Failed to create mind")
//   updateKB(IKnowledgeBaseInput with id)  the changed mind, merged into the
//                             list, with a token fetched for it alone
//                             ("Failed to update mind"); nothing at all
//                             without an id
//   deleteKB(id | {id})       true, the mind removed from the list, with a
//                             token fetched for it alone ("Failed to delete
//                             mind")
//   getKBStaticImages         the stock pictures, stored; an empty list on
//                             failure, the state then stays
//
// Sharing (busy group "collaboration", kinds list, invite, update-invite,
// remove, join). They report nothing and give nothing on failure. All but
// collabJoin use a token fetched for the mind `kbId` that never becomes the
// current one.
//   getCollabList(kbId | {kbId})                       the mind's shares
//   collabInvite({kbId, invite: {email, permissions}})  the new share
//   collabUpdate({kbId, collaborationId, permissions})  the changed share
//   collabRemove({kbId, collaborationId})               the server's data
//   collabJoin(code | {code})   with the current mind token, if any: the
//                             joined share, whose id is the mind's id
#pragma once

#include <functional>
#include <string>

#include "corvexa/engine/operations/client_services.h"

namespace corvexa::engine::operations {

inline constexpr const char* kFailedToGetMinds = "Failed to get knowledge bases";
inline constexpr const char* kFailedToCreateMind = "Failed to create mind";
inline constexpr const char* kFailedToUpdateMind = "Failed to update mind";
inline constexpr const char* kFailedToDeleteMind = "Failed to delete mind";
inline constexpr int64_t kSynchronizingSettleMs = 200;

// syncKB with a step of the caller's: `withToken` (may be empty) runs once
// the opening's token is the current mind token, right after the record
// and the icons were asked for, so that a read of its own goes out with that
// token alongside them. Gives what syncKB gives.
void openMind(OperationEnv&, const std::string& id, bool clearFirst,
              std::function<void()> withToken, Give give);

void listKBs(OperationEnv&, const json::Value&, MessageCallback, Give);
void syncKB(OperationEnv&, const json::Value&, MessageCallback, Give);
void clearKB(OperationEnv&, const json::Value&, MessageCallback, Give);
void createKB(OperationEnv&, const json::Value&, MessageCallback, Give);
void updateKB(OperationEnv&, const json::Value&, MessageCallback, Give);
void deleteKB(OperationEnv&, const json::Value&, MessageCallback, Give);
void getKBStaticImages(OperationEnv&, const json::Value&, MessageCallback, Give);

void getCollabList(OperationEnv&, const json::Value&, MessageCallback, Give);
void collabInvite(OperationEnv&, const json::Value&, MessageCallback, Give);
void collabUpdate(OperationEnv&, const json::Value&, MessageCallback, Give);
void collabRemove(OperationEnv&, const json::Value&, MessageCallback, Give);
void collabJoin(OperationEnv&, const json::Value&, MessageCallback, Give);

}  // namespace corvexa::engine::operations
