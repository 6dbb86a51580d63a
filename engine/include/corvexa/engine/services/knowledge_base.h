// KnowledgeBase: minds as wholes on the core API: the list a user can reach,
// creating, reading, opening (the mind token), the compact read of the whole
// content, the icon definitions, changing, deleting, the stock pictures and
// the export.
//
// Every request carries the user's bearer token and, when the service holds
// a mind token, X-Zelph-KB-Token. A new service starts with the holder's
// current mind token, if any; after openKnowledgeBase it uses the token it
// received for all its later requests. Copies share that token.
//
// Single-threaded; the context must outlive the requests. The service may be
// dropped while its requests run.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corvexa/engine/http/core_api.h"
#include "corvexa/model/records/knowledge_base_input.h"

namespace corvexa::engine {

class KnowledgeBase {
 public:
  static constexpr const char* kNoUser =
      "Cannot use Knowledge Base service without authenticated user!, please use the Authenticator "
      "service first";
  static constexpr const char* kNoMindToken =
      "deleting domain requires domain token (use openKnowledgeBase first)";
  static constexpr const char* kWrongMind =
      "authenticated wrong (use openKnowledgeBase with this domain first)";

  // Fails with kNoUser (kUnavailable) without a user token in the holder.
  static Result<KnowledgeBase> create(ApiContext& context);

  // GET knowledge-base/accessible: the minds the user owns or shares.
  void listUserKbs(ApiCallback done);
  // POST knowledge-base, the input as a multipart form (the text parts with a
  // value, then the picture as the file part "file").
  void createKnowledgeBase(const IKnowledgeBaseInput& input, ApiCallback done);
  // GET knowledge-base/{id}.
  void getKnowledgeBase(const std::string& id, ApiCallback done);
  // GET knowledge-base/{id}/token. When data.kb_token is a JWT, this service
  // uses it from then on, and unless `doNotSet` it becomes the holder's
  // current mind token. The reply is passed on as it came.
  void openKnowledgeBase(const std::string& id, bool doNotSet, ApiCallback done);
  // GET knowledge-base/{id}/compact: the mind with its whole content.
  void getCompact(const std::string& id, ApiCallback done);
  // GET knowledge-base/{id}/icons: the definitions of the mind's icons.
  void getKnowledgeBaseIcons(const std::string& id, ApiCallback done);
  // PATCH knowledge-base/{input.id}, the input as a multipart form.
  void updateKnowledgeBase(const IKnowledgeBaseInput& input, ApiCallback done);
  // DELETE knowledge-base/{id} with `token`, else the service's mind token.
  // Checked before anything is sent: without a token it fails with
  // kNoMindToken, with a token whose kbUuid claim is not `id` with
  // kWrongMind (failures of code ERR_BAD_OPTION, on the next turn, reaching
  // no failure handler).
  void deleteKnowledgeBase(const std::string& id, std::optional<std::string> token,
                           ApiCallback done);
  // GET knowledge-base/static-images: addresses of the stock pictures.
  void getStaticImages(ApiCallback done);
  // GET knowledge-base/share-origin: {publicUrl (null without the
  // setting), serverUrl}, the origins a mind's public link may start with.
  void getShareOrigin(ApiCallback done);
  // GET knowledge-base/{id}/export.
  void getExport(const std::string& id, ApiCallback done);

  // The mind token the service sends, if any.
  const std::optional<std::string>& kbToken() const { return state_->api.kbToken(); }

 private:
  struct State {
    ApiContext* context;
    CoreApi api;
  };
  explicit KnowledgeBase(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// The multipart form of a mind's input: its text parts, then the file.
MultipartForm knowledgeBaseForm(const IKnowledgeBaseInput& input);

}  // namespace corvexa::engine
