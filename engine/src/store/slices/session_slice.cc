// The `session` slice: the persisted copy of the user's tokens. The token
// holder keeps the copy in use; this one lets a restart find them again.
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/engine/store/slices/registry.h"

namespace corvexa::engine {
namespace {

class SessionSlice : public JsonSlice {
 public:
  SessionSlice()
      : JsonSlice("session", "session", 1,
                  {
                      {"idToken", "", true, checks::isString},
                      {"accessToken", "", true, checks::isString},
                      {"refreshToken", "", true, checks::isStringOrNull},
                      {"refreshTokenObtained", "", true, checks::isNumber},
                      {"loading", "true", true, checks::isBool},
                  }) {}

  bool reduce(std::string_view action, const json::Value& payload,
              const ActionContext& context) override {
    if (action == "authenticate") return authenticate(payload, context);
    if (action == "logout") {
      // `loading` keeps its value.
      bool changed = unset("idToken");
      changed |= unset("accessToken");
      changed |= unset("refreshToken");
      changed |= unset("refreshTokenObtained");
      return changed;
    }
    if (action == "setLoadingSession") return set("loading", payload);
    return false;
  }

  // Migration step 1 marks the session as loading again.
  void migrate(int step, json::Document& stored) const override {
    if (step != 1 || !stored.IsObject()) return;
    auto it = stored.FindMember("loading");
    if (it != stored.MemberEnd()) {
      it->value.SetBool(true);
    } else {
      stored.AddMember("loading", true, stored.GetAllocator());
    }
  }

 private:
  bool authenticate(const json::Value& payload, const ActionContext& context) {
    if (!payload.IsObject()) return false;
    const json::Value* id = json::member(payload, "id_token");
    const json::Value* access = json::member(payload, "access_token");
    const json::Value* refresh = json::member(payload, "refresh_token");
    // A sign-in answer without both tokens is not a sign-in; keep the session.
    if (!id || !id->IsString() || !access || !access->IsString()) return false;
    bool changed = set("idToken", *id);
    changed |= set("accessToken", *access);
    json::Value none;  // null when the answer carried no refresh token
    changed |= set("refreshToken", refresh && refresh->IsString() ? *refresh : none);
    changed |= set("refreshTokenObtained", json::Value(static_cast<int64_t>(context.nowMs)));
    return changed;
  }
};

}  // namespace

std::unique_ptr<Slice> makeSessionSlice() { return std::make_unique<SessionSlice>(); }

}  // namespace corvexa::engine
