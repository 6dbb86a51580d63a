/*
 * Lists the user's domains, starts their transfer and asks how a job stands; creating an instance
 * takes a user token but no knowledge base token.
 */
#include "corvexa/engine/services/time_machine.h"

#include "corvexa/engine/http/url.h"
#include "corvexa/engine/services/service_tokens.h"

namespace corvexa::engine {

Result<TimeMachine> TimeMachine::create(ApiContext& context) {
  auto api = userTokenApi(context);
  if (!api.isOk()) return api.status();
  return TimeMachine(std::move(api.value()));
}

void TimeMachine::getUserDomains(ApiCallback done) {
  api_.getAll("time-machine/user/domains", json::Value(), std::move(done));
}

void TimeMachine::transferDomains(const std::vector<std::string>& domainUuids,
                                  const json::Value& kbInput, ApiCallback done) {
  json::Document body;
  body.SetObject();
  auto& alloc = body.GetAllocator();
  json::Value ids(rapidjson::kArrayType);
  for (const auto& id : domainUuids) ids.PushBack(json::makeString(id, alloc), alloc);
  body.AddMember("domainUuids", ids, alloc);
  // A null `kbInput` leaves the key out of the body. Otherwise it is deep-copied with the body's
  // allocator, since the caller's value is const and its memory belongs to another document.
  if (!kbInput.IsNull()) body.AddMember("kbInput", json::Value(kbInput, alloc), alloc);
  api_.post("time-machine/transfer/domains", body, std::move(done));
}

void TimeMachine::jobStatus(const std::string& jobId, ApiCallback done) {
  api_.get("time-machine/job/" + encodeUriComponent(jobId), json::Value(), std::move(done));
}

}  // namespace corvexa::engine
