// ClientServices: the client's assembly of its services, installed into an
// Engine. It owns the ApiContext (token holder, failure registry, settings),
// from whose current tokens every operation makes the services it calls,
// and the busy flags, and registers the store operations of the account:
//
//   sign-in    login, signUp, socialLogin, resetPassword, refreshToken,
//              exchangeCode, logout, authenticateUsingToken,
//              setUserAccessToken, setUserRefreshToken
//   user       getMe, updateUser, changePassword, setSignupMetadata,
//              isSocmedLogin
//   onboarding getOnboardingSteps, completeOnboarding
//   migration  getUserDomains, transferDomains, jobStatus
//   minds      listKBs, syncKB, clearKB, createKB, updateKB, deleteKB,
//              getKBStaticImages (mind_operations.h)
//   sharing    getCollabList, collabInvite, collabUpdate, collabRemove,
//              collabJoin (mind_operations.h)
//   updates    getAppVersions
//   content    the operations of items, memberships, areas and relations
//              (content_operations.h)
//
// with the onboarding step selectors, the selectors of minds and those of
// their content (content_selectors.h). Every operation answers through
// Engine::call with {"result": R, "reports": [MessageCallbackProps…]}: R is
// null when it gives nothing, and the reports are what it told its report
// callback, in order. Operations never fail otherwise.
//
// Single-threaded. The engine and the transport must outlive it; it must
// outlive the requests it started (it lives as long as the page).
#pragma once

#include <functional>
#include <string>

#include "corvexa/engine/http/api_context.h"
#include "corvexa/engine/i18n/message_callback.h"
#include "corvexa/engine/operations/busy_state.h"
#include "corvexa/engine/store/engine.h"

namespace corvexa::engine {

// What every operation works with.
struct OperationEnv {
  Store& store;
  ApiContext& api;
  BusyState& busy;
};

// Gives an operation's result as JSON text ("null" for nothing).
using Give = std::function<void(std::string resultJson)>;
using StoreOperation = std::function<void(OperationEnv& env, const json::Value& args,
                                          MessageCallback report, Give give)>;

class ClientServices {
 public:
  ClientServices(Engine& engine, ClientSettings settings, HttpTransport& transport);
  ClientServices(const ClientServices&) = delete;
  ClientServices& operator=(const ClientServices&) = delete;

  ApiContext& api() { return api_; }
  BusyState& busy() { return busy_; }
  OperationEnv& env() { return env_; }

 private:
  void add(Engine& engine, const std::string& name, StoreOperation operation);

  ApiContext api_;
  BusyState busy_;
  OperationEnv env_;
};

// The operations, callable directly with any store (tests give one of their
// own). Arguments are described with each in its source file.
namespace operations {
void login(OperationEnv&, const json::Value&, MessageCallback, Give);
void signUp(OperationEnv&, const json::Value&, MessageCallback, Give);
void socialLogin(OperationEnv&, const json::Value&, MessageCallback, Give);
void resetPassword(OperationEnv&, const json::Value&, MessageCallback, Give);
void refreshToken(OperationEnv&, const json::Value&, MessageCallback, Give);
void exchangeCode(OperationEnv&, const json::Value&, MessageCallback, Give);
void logout(OperationEnv&, const json::Value&, MessageCallback, Give);
void authenticateUsingToken(OperationEnv&, const json::Value&, MessageCallback, Give);
void setUserAccessToken(OperationEnv&, const json::Value&, MessageCallback, Give);
void setUserRefreshToken(OperationEnv&, const json::Value&, MessageCallback, Give);
void getMe(OperationEnv&, const json::Value&, MessageCallback, Give);
void updateUser(OperationEnv&, const json::Value&, MessageCallback, Give);
void changePassword(OperationEnv&, const json::Value&, MessageCallback, Give);
void setSignupMetadata(OperationEnv&, const json::Value&, MessageCallback, Give);
void isSocmedLogin(OperationEnv&, const json::Value&, MessageCallback, Give);
void getOnboardingSteps(OperationEnv&, const json::Value&, MessageCallback, Give);
void completeOnboarding(OperationEnv&, const json::Value&, MessageCallback, Give);
void getUserDomains(OperationEnv&, const json::Value&, MessageCallback, Give);
void transferDomains(OperationEnv&, const json::Value&, MessageCallback, Give);
void jobStatus(OperationEnv&, const json::Value&, MessageCallback, Give);
void getAppVersions(OperationEnv&, const json::Value&, MessageCallback, Give);
}  // namespace operations

// Marks `group` busy with `kind` and gives a Give that ends it before
// passing the result on.
Give whileBusy(OperationEnv& env, const std::string& group, const std::string& kind, Give give);

// The report helpers the operations share.
void reportError(const MessageCallback& report, const std::string& message);
void reportSuccess(const MessageCallback& report, const std::string& message);

}  // namespace corvexa::engine
