// The operations of the user's account (useUser): read the record, change
// name and picture, change the password, record the sign-up metadata.
#include <memory>

#include "corvexa/engine/services/upload.h"
#include "corvexa/engine/services/user.h"
#include "corvexa/model/records/user.h"
#include "operation_support.h"

namespace corvexa::engine::operations {
namespace {

constexpr const char* kUserUpdated = "User data has been updated";
constexpr const char* kUpdateFailed = "Failed to update user";
constexpr const char* kPasswordUpdated = "Password has been updated";
constexpr const char* kPasswordFailed = "Failed to change password";
constexpr const char* kMetadataUpdated = "Signup metadata has been updated";
constexpr const char* kMetadataFailed = "Failed to update signup metadata";

using namespace support;

// The form of a picture upload: the chosen file as the field "file". The
// argument names the file by a page handle ({blobRef, name, type}) or holds
// its bytes ({data, name, type}).
MultipartForm fileForm(const json::Value& file) {
  FormPart part;
  part.name = "file";
  part.isFile = true;
  part.fileName = json::getString(file, "name", "file");
  part.contentType = json::getString(file, "type", "application/octet-stream");
  part.blobRef = json::getString(file, "blobRef");
  part.data = json::getString(file, "data");
  return MultipartForm{{std::move(part)}};
}

// `update` of the profile with the input's fields except `file`.
void sendProfile(OperationEnv& env, std::shared_ptr<json::Document> input, MessageCallback report,
                 Give done) {
  input->RemoveMember("file");
  auto user = User::create(env.api);
  if (!user.isOk()) {
    reportError(report, kUpdateFailed);
    return done("null");
  }
  user->update(*input, [&env, report, done](ApiResult result) {
    if (!result.ok()) {
      reportError(report, kUpdateFailed);
      return done("null");
    }
    const json::Value& data = result.response->data();
    if (!data.IsObject()) return done("null");
    reportSuccess(report, kUserUpdated);
    env.store.dispatch("user/updateUser", data);
    done(json::stringify(data));
  });
}

void getMeThen(OperationEnv& env, Give give) {
  Give done = whileBusy(env, "user", "get-me", std::move(give));
  auto user = User::create(env.api);
  if (!user.isOk()) return done("null");
  user->me([&env, done](ApiResult result) {
    if (!result.ok()) return done("null");  // the previous record stays
    const json::Value& data = result.response->data();
    env.store.dispatch("user/setUser", data);
    done(data.IsObject() ? json::stringify(data) : "null");
  });
}

}  // namespace

// getMe: reads the user into the store and gives it; nothing, without a
// report, on failure.
void getMe(OperationEnv& env, const json::Value&, MessageCallback, Give give) {
  getMeThen(env, std::move(give));
}

// updateUser {name?, picture?, file?}: uploads a chosen file first and uses
// its address as `picture`, then changes the profile and merges the answer
// into the store. Gives the user; nothing on failure.
void updateUser(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, "user", "update", std::move(give));
  if (!args.IsObject()) return done("null");
  auto input = copyOf(args);
  const json::Value* file = json::member(*input, "file");
  if (!file || !file->IsObject()) return sendProfile(env, input, report, done);
  auto upload = Upload::create(env.api);
  if (!upload.isOk()) {
    reportError(report, kUpdateFailed);
    return done("null");
  }
  upload->upload(fileForm(*file), {}, [&env, input, report, done](ApiResult result) {
    if (!result.ok()) {
      reportError(report, kUpdateFailed);
      return done("null");
    }
    const json::Value* url = json::member(result.response->data(), "url");
    if (url && url->IsString() && url->GetStringLength() > 0) {
      auto& alloc = input->GetAllocator();
      input->RemoveMember("picture");
      input->AddMember("picture", json::Value(*url, alloc), alloc);
    }
    sendProfile(env, input, report, done);
  });
}

// changePassword {password, newPassword, confirmNewPassword}: gives the
// answer's data (true when it has none) once the server took the change.
// A refusal, by status or by `err`, reports "Failed to change password" and
// gives nothing, so that the dialog stays open.
void changePassword(OperationEnv& env, const json::Value& args, MessageCallback report, Give give) {
  Give done = whileBusy(env, "user", "change-password", std::move(give));
  auto user = User::create(env.api);
  if (!user.isOk()) {
    reportError(report, kPasswordFailed);
    return done("null");
  }
  user->changePassword(args, [report, done](ApiResult result) {
    if (!result.ok() || result.response->err()) {
      reportError(report, kPasswordFailed);
      return done("null");
    }
    reportSuccess(report, kPasswordUpdated);
    const json::Value& data = result.response->data();
    done(data.IsNull() ? "true" : json::stringify(data));
  });
}

// setSignupMetadata {signupSource, signupAppVersion, signupPlatform,
// referralSource?, utmCampaign?, utmSource?, utmMedium?}: sends the fields
// that have a value, then reads the user again. Gives the answer's data.
void setSignupMetadata(OperationEnv& env, const json::Value& args, MessageCallback report,
                       Give give) {
  Give done = whileBusy(env, "user", "signup-metadata", std::move(give));
  auto user = User::create(env.api);
  if (!user.isOk()) {
    reportError(report, kMetadataFailed);
    return done("null");
  }
  user->setSignupMetadata(args, [&env, report, done](ApiResult result) {
    if (!result.ok()) {
      reportError(report, kMetadataFailed);
      return done("null");
    }
    bool err = result.response->err();
    std::string data = result.response->hasData() ? json::stringify(result.response->data()) : "";
    getMeThen(env, [report, done, err, data](const std::string&) {
      if (err || data.empty()) return done("null");
      reportSuccess(report, kMetadataUpdated);
      done(data);
    });
  });
}

// isSocmedLogin (user): "google" or "apple" for accounts of those providers,
// else nothing.
void isSocmedLogin(OperationEnv&, const json::Value& args, MessageCallback, Give give) {
  const json::Value* user = json::member(args, "user");
  std::string provider = socialProvider(user ? *user : args);
  give(provider.empty() ? "null" : json::quote(provider));
}

}  // namespace corvexa::engine::operations
