// TimeMachine: the transfer of domains from the earlier data system. Needs
// the user token only; its requests carry no mind token.
#pragma once

#include <string>
#include <vector>

#include "corvexa/engine/http/core_api.h"

namespace corvexa::engine {

class TimeMachine {
 public:
  // Fails with "please use the Authenticator service first" without a user
  // token in the holder.
  static Result<TimeMachine> create(ApiContext& context);

  // GET time-machine/user/domains: the domains still to transfer.
  void getUserDomains(ApiCallback done);
  // POST time-machine/transfer/domains {domainUuids, kbInput}; `kbInput`
  // null leaves it out (a separate transfer).
  void transferDomains(const std::vector<std::string>& domainUuids, const json::Value& kbInput,
                       ApiCallback done);
  // GET time-machine/job/{jobId}.
  void jobStatus(const std::string& jobId, ApiCallback done);

 private:
  explicit TimeMachine(CoreApi api) : api_(std::move(api)) {}
  CoreApi api_;
};

}  // namespace corvexa::engine
