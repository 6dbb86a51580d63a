/*
 * Connects the client's operations and selectors to the engine. The constructor builds the API
 * client and one environment shared by the operations, then registers them through add, which
 * wraps each so that its result and its reports reach the caller as a single JSON object. The
 * helpers at the end serve the operations themselves: whileBusy ties a busy mark to the delivery
 * of the result, and the two report functions fix the message type.
 */
#include "corvexa/engine/operations/client_services.h"

#include <memory>
#include <vector>

#include "corvexa/engine/assistant/assistant_operations.h"
#include "corvexa/engine/assistant/quillarion_operations.h"
#include "corvexa/engine/explorer/explorer.h"
#include "corvexa/engine/library/library.h"
#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/operations/extension_operations.h"
#include "corvexa/engine/operations/item_operations.h"
#include "corvexa/engine/operations/mind_operations.h"
#include "corvexa/engine/operations/mind_settings_operations.h"
#include "corvexa/engine/operations/note_operations.h"
#include "corvexa/engine/operations/resource_operations.h"
#include "corvexa/engine/operations/search_operations.h"
#include "corvexa/engine/operations/time_machine_flow.h"
#include "corvexa/engine/slices/account_slices.h"
#include "corvexa/engine/slices/mind_slices.h"
#include "corvexa/engine/store/content_selectors.h"

namespace corvexa::engine {

// The registered operations keep a pointer to `env_`, so this object must stay at its address for
// as long as the engine can run them.
ClientServices::ClientServices(Engine& engine, ClientSettings settings, HttpTransport& transport)
    : api_(std::move(settings), transport, engine.scheduler()), env_{engine.store(), api_, busy_} {
  addOnboardingSelectors(engine.selectors());
  addKnowledgeBaseSelectors(engine.selectors());
  struct Entry {
    const char* name;
    StoreOperation operation;
  } entries[] = {
      {"login", operations::login},
      {"signUp", operations::signUp},
      {"socialLogin", operations::socialLogin},
      {"resetPassword", operations::resetPassword},
      {"refreshToken", operations::refreshToken},
      {"exchangeCode", operations::exchangeCode},
      {"logout", operations::logout},
      {"authenticateUsingToken", operations::authenticateUsingToken},
      {"setUserAccessToken", operations::setUserAccessToken},
      {"setUserRefreshToken", operations::setUserRefreshToken},
      {"getMe", operations::getMe},
      {"updateUser", operations::updateUser},
      {"changePassword", operations::changePassword},
      {"setSignupMetadata", operations::setSignupMetadata},
      {"isSocmedLogin", operations::isSocmedLogin},
      {"getOnboardingSteps", operations::getOnboardingSteps},
      {"completeOnboarding", operations::completeOnboarding},
      {"getUserDomains", operations::getUserDomains},
      {"transferDomains", operations::transferDomains},
      {"jobStatus", operations::jobStatus},
      {"listKBs", operations::listKBs},
      {"syncKB", operations::syncKB},
      {"clearKB", operations::clearKB},
      {"createKB", operations::createKB},
      {"updateKB", operations::updateKB},
      {"deleteKB", operations::deleteKB},
      {"getKBStaticImages", operations::getKBStaticImages},
      {"getCollabList", operations::getCollabList},
      {"collabInvite", operations::collabInvite},
      {"collabUpdate", operations::collabUpdate},
      {"collabRemove", operations::collabRemove},
      {"collabJoin", operations::collabJoin},
      {"getAppVersions", operations::getAppVersions},
  };
  // Moving is fine here because `entries` is a local table used once; the loops below copy from
  // lists they only read.
  for (auto& e : entries) add(engine, e.name, std::move(e.operation));
  // The content of the open mind: items, areas, memberships, relations.
  for (const auto& e : operations::contentOperations()) add(engine, e.name, e.operation);
  // The settings dialog, the account screens and the mind switcher.
  operations::addMindSettingsSelectors(engine.selectors());
  for (const auto& e : operations::mindSettingsOperations()) add(engine, e.name, e.operation);
  // Link and file items.
  for (const auto& e : operations::resourceOperations()) add(engine, e.name, e.operation);
  // Note bodies: quiet-period saves and mention relations.
  for (const auto& e : operations::noteOperations()) add(engine, e.name, e.operation);
  // The item views and the new-item and connect dialogs.
  for (const auto& e : operations::itemOperations()) add(engine, e.name, e.operation);
  operations::addItemSelectors(engine.selectors());
  // The streamed chat with the assistant and the guided set-up.
  installAssistant(engine, env_, [&](const auto& e) { add(engine, e.name, e.operation); });
  // The assistant's questions, answers and conversations.
  installQuillarion(engine, env_, [&](const auto& e) { add(engine, e.name, e.operation); });
  // Search, the suggestion panels' autocomplete and the hit lookup.
  installSearch(engine, env_, [&](const auto& e) { add(engine, e.name, e.operation); });
  // The selectors get a function for the time, not a value, so they can ask the scheduler's clock
  // when they need it instead of using the moment of registration. The capture refers to the
  // scheduler itself.
  addContentSelectors(engine.selectors(),
                      [&scheduler = engine.scheduler()] { return scheduler.now(); });
  for (const auto& e : operations::explorerOperations()) add(engine, e.name, e.operation);
  addExplorerSelectors(engine.selectors(),
                       [&scheduler = engine.scheduler()] { return scheduler.now(); });
  // The library screen's rules.
  for (const auto& e : operations::libraryOperations()) add(engine, e.name, e.operation);
  addLibrarySelectors(engine.selectors());
  // The browser extension's saving screens, with tokens of their own.
  for (const auto& e : operations::extensionOperations()) add(engine, e.name, e.operation);
  // The migration pages and the onboarding checklist, popovers and banner.
  for (const auto& e : operations::timeMachineFlowOperations()) add(engine, e.name, e.operation);
  operations::addTimeMachineFlowSelectors(engine.selectors());
}

// Adapts an operation to the engine's calling form. The operation is copied into the handler,
// while the environment is shared by pointer.
void ClientServices::add(Engine& engine, const std::string& name, StoreOperation operation) {
  OperationEnv* env = &env_;
  engine.addOperation(name, [env, operation](Engine&, const json::Value& args, Engine::Done done) {
    // A new list for each call, so overlapping runs don't mix their messages. It is shared because
    // an operation may report and give its result long after this handler has returned.
    auto reports = std::make_shared<std::vector<std::string>>();
    MessageCallback report = [reports](const MessageCallbackProps& props) {
      reports->push_back(props.toJson());
    };
    // Reports are written out when the result is given, in the order they came, so an operation
    // has to report before it gives; a later report would miss the answer. For example,
    // getAppVersions answered with status 404 reports one error and then gives "null", which
    // yields a null `result` and one entry in `reports`.
    operation(*env, args, report, [reports, done](std::string result) {
      json::Writer w;
      w.StartObject();
      w.Key("result");
      // The result is inserted as raw JSON, so operations must give valid JSON text: a plain
      // string has to be quoted first. Empty text becomes null.
      w.raw(result.empty() ? "null" : result);
      w.Key("reports");
      w.StartArray();
      for (const auto& r : *reports) w.raw(r);
      w.EndArray();
      w.EndObject();
      done(w.str());
    });
  });
}

// Marks the group busy at once and returns the callback that clears the mark. Call that callback
// exactly once on each path: if it is never called the group stays busy, and a second call would
// deliver a second result. The id ties it to its own entry, so two runs of the same kind can
// overlap and end in either order.
Give whileBusy(OperationEnv& env, const std::string& group, const std::string& kind, Give give) {
  BusyState* busy = &env.busy;
  int id = busy->begin(group, kind);
  return [busy, id, give](std::string result) {
    // The mark is cleared before the result is passed on, so a caller that checks the busy state
    // on receiving the result no longer sees this run.
    busy->end(id);
    give(std::move(result));
  };
}

void reportError(const MessageCallback& report, const std::string& message) {
  // The qualifier is needed because the parameter `report` hides the function of the same name.
  engine::report(report, MessageCallbackProps::Type::kError, message);
}

void reportSuccess(const MessageCallback& report, const std::string& message) {
  engine::report(report, MessageCallbackProps::Type::kSuccess, message);
}

}  // namespace corvexa::engine
