// The migration operations: read the domains still to transfer, queue their
// transfer, ask for a job's status.
#include <memory>
#include <vector>

#include "corvexa/engine/services/time_machine.h"
#include "corvexa/model/records/time_machine.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

constexpr const char* kGetDomainsFailed = "Failed to get old domains";
constexpr const char* kQueueFailed = "Failed to queue job";

using namespace support;

}  // namespace

// getUserDomains: reads the domains into the store (an empty list when the
// reply has none) and gives them; "Failed to get old domains" and nothing on
// failure.
void getUserDomains(OperationEnv& env, const json::Value&, MessageCallback report, Give give) {
  Give done = whileBusy(env, "timeMachine", "get-old-domains", std::move(give));
  auto service = TimeMachine::create(env.api);
  if (!service.isOk()) {
    reportError(report, kGetDomainsFailed);
    return done("null");
  }
  service->getUserDomains([&env, report, done](ApiResult result) {
    if (!result.ok()) {
      reportError(report, kGetDomainsFailed);
      return done("null");
    }
    const json::Value& data = result.response->data();
    json::Value empty(rapidjson::kArrayType);
    const json::Value& domains = data.IsArray() ? data : empty;
    env.store.dispatch("timeMachine/setDomains", domains);
    done(json::stringify(domains));
  });
}

// transferDomains {domainUuids, kbInput?, separate}: separate sends one
// request per domain, all at once, each without kbInput, and gives the data
// of the replies that carry any; combined sends one request with every id and
// kbInput and gives its data, reporting "Failed to queue job" when it has no
// jobId. A failed request reports "Failed to queue job" and gives nothing.
void transferDomains(OperationEnv& env, const json::Value& args, MessageCallback report,
                     Give give) {
  Give done = whileBusy(env, "timeMachine", "queuing-jobs", std::move(give));
  std::vector<std::string> ids = idList(json::member(args, "domainUuids"));
  auto fail = [report, done] {
    reportError(report, kQueueFailed);
    done("null");
  };
  auto service = TimeMachine::create(env.api);
  if (!service.isOk()) return fail();

  if (json::getBool(args, "separate")) {
    if (ids.empty()) return done("[]");
    struct Gather {
      size_t waiting = 0;
      bool failed = false;
      std::vector<std::string> data;  // by request, "" when a reply has none
    };
    auto gather = std::make_shared<Gather>();
    gather->waiting = ids.size();
    gather->data.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      service->transferDomains({ids[i]}, json::Value(), [gather, i, fail, done](ApiResult result) {
        if (!result.ok()) {
          gather->failed = true;
        } else if (result.response->hasData()) {
          gather->data[i] = json::stringify(result.response->data());
        }
        if (--gather->waiting > 0) return;
        if (gather->failed) return fail();
        json::Writer w;
        w.StartArray();
        for (const auto& d : gather->data) {
          if (!d.empty()) w.raw(d);
        }
        w.EndArray();
        done(w.str());
      });
    }
    return;
  }

  const json::Value* kbInput = json::member(args, "kbInput");
  json::Value none;
  service->transferDomains(ids, kbInput ? *kbInput : none, [report, done, fail](ApiResult result) {
    if (!result.ok()) return fail();
    const json::Value& data = result.response->data();
    if (!transferDomainResponseFromJson(data).isOk()) reportError(report, kQueueFailed);
    done(json::stringify(data));
  });
}

// jobStatus {jobId}: the job's status record; nothing on failure.
void jobStatus(OperationEnv& env, const json::Value& args, MessageCallback, Give give) {
  std::string jobId = args.IsString() ? std::string(args.GetString(), args.GetStringLength())
                                      : json::getString(args, "jobId");
  auto service = TimeMachine::create(env.api);
  if (jobId.empty() || !service.isOk()) return give("null");
  service->jobStatus(jobId, [give](ApiResult result) {
    give(result.ok() && result.response->hasData() ? json::stringify(result.response->data())
                                                   : "null");
  });
}

}  // namespace corvexa::engine::operations
