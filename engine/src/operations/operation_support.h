// Helpers every store operation shares: reading arguments and answers,
// telling success from failure, changing the store, waiting for requests
// sent together, reporting, and marking onboarding steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/engine/http/core_api.h"
#include "corvexa/engine/operations/client_services.h"
#include "corvexa/engine/store/merge.h"
#include "corvexa/model/json/object_builder.h"

namespace corvexa::engine::operations::support {

// ---- answers ----

// A 2xx answer whose envelope does not say `err`.
inline bool succeeded(const ApiResult& r) { return r.ok() && !r.response->err(); }

// The answer's `data` when it succeeded and carries an object; else null.
inline const json::Value* dataObject(const ApiResult& r) {
  if (!succeeded(r)) return nullptr;
  const json::Value& data = r.response->data();
  return data.IsObject() ? &data : nullptr;
}

// ---- arguments ----

// An id: the value itself (text or number), or the `id` of a record given in
// its place; empty for null.
inline std::string idOf(const json::Value* v) {
  if (!v) return {};
  if (v->IsString() || v->IsNumber()) return idText(v);
  return idText(json::member(*v, "id"));
}

// An id argument: the arguments themselves when they are a text or a
// number, else their member `name` read by idOf().
inline std::string idArg(const json::Value& args, std::string_view name) {
  if (args.IsString() || args.IsNumber()) return idText(&args);
  return idOf(json::member(args, name));
}

using json::memberOrNull;

// The ids of a list argument (texts, numbers or records with an id), empty
// ones left out.
inline std::vector<std::string> idList(const json::Value* list) {
  std::vector<std::string> ids;
  if (!list || !list->IsArray()) return ids;
  for (const auto& v : list->GetArray()) {
    std::string id = idOf(&v);
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

// A copy of `value` of its own, to keep past the call that gave it.
inline std::shared_ptr<json::Document> copyOf(const json::Value& value) {
  return std::make_shared<json::Document>(json::copyDocument(value));
}

// ---- the store ----

inline void dispatch(OperationEnv& env, std::string_view action, const json::Value& payload) {
  env.store.dispatch(action, payload);
}

// Dispatches a payload written as JSON text (the operations' own constants).
inline void dispatchText(OperationEnv& env, std::string_view action, std::string_view payloadJson) {
  auto payload = json::parse(payloadJson);
  if (payload.isOk()) env.store.dispatch(action, payload.value());
}

// The value of field `field` of the JSON slice `slice` (null when absent).
const json::Value* storeField(OperationEnv& env, std::string_view slice, std::string_view field);

// The redraw signal of the maps: the current time.
inline void setLastUpdateNow(OperationEnv& env) {
  json::Value now;
  now.SetInt64(env.api.scheduler.now());
  env.store.dispatch("knowledgeBases/setLastUpdate", now);
}

// Marks an onboarding step done (completeOnboarding sends nothing when the
// store already holds it completed). Its outcome is not waited for and
// reaches no report callback of the calling operation.
inline void markOnboardingDone(OperationEnv& env, const char* key) {
  json::Value k(rapidjson::StringRef(key));
  completeOnboarding(env, k, MessageCallback(), [](std::string) {});
}

// ---- reports ----

// Reports `message` as an error, with the failure of `r` when it has one.
inline void reportFailure(const MessageCallback& report, const std::string& message,
                          const ApiResult& r) {
  if (!report) return;
  MessageCallbackProps props{MessageCallbackProps::Type::kError, message, std::nullopt};
  if (r.failure) props.errorJson = r.failure->toJson();
  report(props);
}

// ---- requests sent together ----

// Sends `count` requests at once (start(i, callback) sends the i-th) and
// calls `done` with all the answers, in request order, once every one has
// come back. With no request `done` runs at once.
inline void sendAll(size_t count, const std::function<void(size_t, ApiCallback)>& start,
                    std::function<void(std::vector<ApiResult>&)> done) {
  struct Batch {
    size_t remaining;
    std::vector<ApiResult> results;
    std::function<void(std::vector<ApiResult>&)> done;
  };
  auto batch =
      std::make_shared<Batch>(Batch{count, std::vector<ApiResult>(count), std::move(done)});
  if (count == 0) return batch->done(batch->results);
  for (size_t i = 0; i < count; ++i) {
    start(i, [batch, i](ApiResult r) {
      batch->results[i] = std::move(r);
      if (--batch->remaining == 0) batch->done(batch->results);
    });
  }
}

// A random colour name, as getRandomColor gives it (the source is set by
// setContentRandomSource()).
std::string randomColorName();

}  // namespace corvexa::engine::operations::support
