// Collaboration: sharing one mind with other people on the core API. The
// mind is the one of the service's mind token: `list`, `invite`, `update`
// and `remove` act on the shares of that mind.
//
// The service is made with an explicit mind token, or else takes the
// holder's current one, or else none; it sends that token as
// X-Zelph-KB-Token with the user's bearer token.
//
// Single-threaded; the context must outlive the requests. The service may be
// dropped while its requests run.
#pragma once

#include <optional>
#include <string>

#include "corvexa/engine/http/core_api.h"
#include "corvexa/model/records/collaboration.h"

namespace corvexa::engine {

class Collaboration {
 public:
  static constexpr const char* kNoUser =
      "Cannot use Collaboration service without authenticated user this service is for managing, "
      "updating domain's collaboration , please use the Authenticator service first";

  // Fails with kNoUser (kUnavailable) without a user token in the holder.
  static Result<Collaboration> create(ApiContext& context,
                                      std::optional<std::string> kbToken = std::nullopt);

  // GET kb-collab/list: the shares of the token's mind.
  void list(ApiCallback done);
  // POST kb-collab/invite {email, permissions}.
  void invite(const ICollaborationInvite& invite, ApiCallback done);
  // PATCH kb-collab/update/{collaborationId} {collaborationId, permissions}.
  void update(const std::string& collaborationId, const ICollaborationPermissions& permissions,
              ApiCallback done);
  // POST kb-collab/remove/{collaborationId} without a body.
  void remove(const std::string& collaborationId, ApiCallback done);
  // GET kb-collab/join/{code}: the joined share; its id is the mind's id.
  void join(const std::string& code, ApiCallback done);
  // POST kb-collab/leave {domainUuid: mindId}.
  void leave(const std::string& mindId, ApiCallback done);

  const std::optional<std::string>& kbToken() const { return api_.kbToken(); }

 private:
  explicit Collaboration(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
