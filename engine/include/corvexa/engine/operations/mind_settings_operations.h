// The rules of the settings dialog, the account screens and the mind
// switcher, as store operations and selectors over those of minds, sharing
// and the user. Screens only draw what these give and call them.
//
// Operations (each answers {"result", "reports"} like every operation):
//   saveAccount({name, picture, file?})   "Name is required" for an empty
//       name (nothing sent); else updateUser with `picture` null when it is
//       empty or absent. Gives {"errors": {...}, "user": IUser | null}.
//   submitPasswordChange({password, newPassword, confirmNewPassword})
//       checks the form ("Password is required", "New password is
//       required", "Password does not match"); with an error nothing is
//       sent. Else changePassword. Gives {"errors": {...}, "changed": bool}.
//   checkPictureFile({type, size})   the text refusing a picture the
//       server would refuse (not JPEG or PNG, over 10 MB), or null.
//   scheduleKBNameSave({id, name})   the mind's name, saved through
//       updateKB {id, name} once no other name of that mind came for
//       1000 ms. A name shorter than 2 characters saves nothing and drops a
//       save still waiting.
//   scheduleKBPublicSave({id, public})   the same for {id, public}.
//       Both give {"status": "saved", "mind": IKnowledgeBase},
//       {"status": "failed"} (with updateKB's report), {"status":
//       "superseded"} when a later call for the same mind took its place,
//       or {"status": "skipped"} for a name too short.
//   deleteKBAndRoute({id, openId})   deleteKB, then where the client goes:
//       "/quillarion-onboarding" when no mind is left, "/{first}/explorer"
//       when the deleted mind was the open one `openId`, else null. Gives
//       {"deleted": bool, "route": text | null}.
//   renameKB({id, name, thumbnail?, file?})   the rename dialog's save:
//       "Name is required" for an empty name (nothing sent), else updateKB.
//       Gives {"errors": {...}, "mind": IKnowledgeBase | null}.
//   getShareAddress({id, inShell})   the address others open a public mind
//       at: the server's public web origin when it has one configured, else
//       the page's own origin, except inside the desktop shell, whose page
//       origin nobody else can reach: there the server's address. The
//       origins are asked once and kept. Gives the address text.
//
// Selectors (reading `knowledgeBases`):
//   getMindSwitcherRows(userId)   the switcher's rows in list order:
//       {id, name, thumbnail, canRename}; canRename for the owner and for a
//       collaborator with permissions.modify.
//   canRenameKB({kbId, userId})   that rule for one mind (false when it is
//       not in the list).
//   getKBRole({kbId, userId})   "owner", "editor" (a collaborator with
//       modify), "viewer" or "none": the settings show the owner's controls
//       (public switch, sharing, deletion) to the owner alone.
//
// Single-threaded; the waiting saves live as long as the ClientServices that
// registered them.
#pragma once

#include <string>
#include <vector>

#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/selectors.h"

namespace corvexa::engine::operations {

inline constexpr int64_t kMindFieldQuietMs = 1000;
inline constexpr size_t kMinMindNameLength = 2;
inline constexpr int64_t kPictureMaxBytes = 10 * 1024 * 1024;

inline constexpr const char* kNameIsRequired = "Name is required";
inline constexpr const char* kPasswordIsRequired = "Password is required";
inline constexpr const char* kNewPasswordIsRequired = "New password is required";
inline constexpr const char* kPasswordDoesNotMatch = "Password does not match";
inline constexpr const char* kPictureTypeRefused = "The picture must be a JPEG or PNG image";
inline constexpr const char* kPictureTooLarge = "The picture must be at most 10 MB";

// The operations above, sharing one set of waiting saves and one kept share
// origin; call once per ClientServices.
std::vector<NamedStoreOperation> mindSettingsOperations();

void addMindSettingsSelectors(SelectorRegistry& registry);

// The role of `userId` on a list entry, and the rename rule it gives.
const char* mindRole(const json::Value& kb, const std::string& userId);
bool canRenameMind(const json::Value& kb, const std::string& userId);

}  // namespace corvexa::engine::operations
