/*
 * Lets the owner of a mind share it by e-mail and lets the invited person join or leave it. Two
 * kinds of handler are registered: those for managing shares need the mind's owner, while join and
 * leave take a caller and find the mind from the invitation or the body. An invitation starts as a
 * stored row holding the hash of a random code, and the plain code goes out in a mailed link.
 * Joining hashes the code from the path, finds the row again and ties it to the caller's account.
 * Handlers keep no state between requests; what they share lives in the database.
 */
#include "corvexa/server/minds/collaboration_routes.h"

#include <cstdio>

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/minds/collaboration_store.h"
#include "corvexa/server/minds/mind_access.h"
#include "corvexa/server/users/user_store.h"

namespace corvexa::server {
namespace {

// Invite and update both answer through here, so the client gets a share in the same form from
// either.
Response answerShare(const CollaborationRow& row) {
  json::Writer w;
  writeCollaboration(w, toCollaboration(row));
  return envelope(200, {}, false, w.str());
}

// The permissions of a body: one of the two the client offers.
std::optional<Permissions> permissionsOf(const json::Value& body) {
  // A missing member, a value that does not parse and a combination outside the presets all end as
  // nullopt, which both callers turn into a 400.
  const json::Value* p = json::member(body, "permissions");
  if (!p) return std::nullopt;
  auto parsed = collaborationPermissionsFromJson(*p);
  if (!parsed.isOk() || !isPresetPermissions(parsed.value())) return std::nullopt;
  return fromRecordPermissions(parsed.value());
}

// The link stands on a line of its own between blank lines, and canEdit changes only the phrase
// about access: true gives "can view and edit it", false "can view it".
std::string inviteMailText(const std::string& inviter, const std::string& mind,
                           const std::string& link, bool canEdit) {
  return inviter + " invited you to the mind \"" + mind + "\" on Corvexa, where you " +
         (canEdit ? "can view and edit it" : "can view it") +
         ".\n\n"
         "Open this link, signed in with this e-mail address, to join:\n\n" +
         link +
         "\n\n"
         "The link works once. If you did not expect this invitation, ignore this mail.\n";
}

Response list(MindCaller& caller, db::Connection& db) {
  auto shares = CollaborationStore(db).listForMind(caller.mindId);
  if (!shares.isOk()) return internalError("listing shares", shares.status());
  json::Writer w;
  // The array is opened before the loop, so a mind without shares answers with an empty array
  // rather than null.
  w.StartArray();
  for (const auto& s : shares.value()) writeCollaboration(w, toCollaboration(s));
  w.EndArray();
  return envelope(200, {}, false, w.str());
}

// The order matters: input checks first, then the row, then the mail. Nothing is written until the
// body has passed, and the mail goes last because its link must lead to a row that already exists.
Response invite(const AppContext& context, Request& request, MindCaller& caller,
                db::Connection& db) {
  auto email = stringField(request.json, "email");
  if (!email || !isValidEmail(*email)) return envelopeError(400, "A valid e-mail is required");
  auto permissions = permissionsOf(request.json);
  if (!permissions) {
    return envelopeError(400, "permissions must be view only or all four");
  }
  // Both addresses go through emailKey, so they are compared in the same form, while the row keeps
  // the address as it was sent. The caller stands for the owner here only because the route
  // demands MindNeed::kOwner.
  if (emailKey(*email) == emailKey(caller.user.email)) {
    return envelopeError(400, "The owner of a mind cannot be invited to it");
  }
  // The mail needs the mind's name, so the mind is read before anything is stored.
  auto mind = MindStore(db).find(caller.mindId);
  if (!mind.isOk()) return internalError("reading a mind", mind.status());
  if (!mind.value()) return mindNotFound();

  CollaborationRow share;
  share.id = crypto::newUuid();
  share.mindId = caller.mindId;
  share.invitationEmail = *email;
  share.permissions = *permissions;
  share.invitedBy = caller.user.id;
  share.createdAt = share.updatedAt = isoTime(context.nowMs());
  // The plain code exists only in this request and in the mailed link. The store receives its
  // SHA-256 hash, so join must hash the code in the same way to find the row.
  std::string code = crypto::randomToken(32);
  CollaborationStore shares(db);
  // The expiry is in seconds, like the time that join passes to findByInvitation; the row's own
  // timestamps are made from milliseconds.
  Status s = shares.invite(share, crypto::sha256Hex(code),
                           context.nowSeconds() + kInvitationLifetimeSeconds);
  // An invalid-argument status from the store is read as a duplicate address for this mind and
  // becomes a 409; other failures are internal errors.
  if (s.code() == Status::Code::kInvalidArgument) {
    return envelopeError(409, "This e-mail is already invited to the mind");
  }
  if (!s.isOk()) return internalError("storing an invitation", s);

  // The share exists only with its mail: a mail that cannot be sent takes
  // the share back, so the owner can simply try again.
  std::string link = context.publicUrl() + "/collaborate/" + code;
  // Passing modify alone is enough to choose the wording, because permissionsOf lets through only
  // view only or all four.
  s = context.mailer().send(
      MailMessage{*email, "You are invited to a mind on Corvexa",
                  inviteMailText(caller.user.name, mind.value()->name, link, permissions->modify)});
  if (!s.isOk()) {
    std::fprintf(stderr, "server: invitation mail not sent: %s\n", s.message().c_str());
    // If the row stayed, the next try for the same address would be answered with the 409 above.
    auto undone = shares.remove(share.id);
    if (!undone.isOk()) return internalError("taking back an invitation", undone.status());
    return envelopeError(500, "The invitation could not be sent");
  }
  return answerShare(share);
}

// The share named by the path, when it belongs to the token's mind; else
// `refused` holds the answer.
std::optional<CollaborationRow> shareOfMind(Request& request, MindCaller& caller,
                                            db::Connection& db, std::optional<Response>& refused) {
  auto found = CollaborationStore(db).find(request.param("collaborationId"));
  if (!found.isOk()) {
    refused = internalError("reading a share", found.status());
    return std::nullopt;
  }
  // An unknown id and a share of another mind get the same 403, so the answer does not tell
  // whether the id exists elsewhere. Without the mind check, the owner of one mind could change
  // shares of another by id.
  if (!found.value() || found.value()->mindId != caller.mindId) {
    refused = envelopeError(403, "This share is not of this mind");
    return std::nullopt;
  }
  return std::move(found.value());
}

Response update(const AppContext& context, Request& request, MindCaller& caller,
                db::Connection& db) {
  // The id in the body is optional: the path decides which share is meant, and a body id only has
  // to agree with it when present.
  auto bodyId = stringField(request.json, "collaborationId");
  if (bodyId && *bodyId != request.param("collaborationId")) {
    return envelopeError(400, "collaborationId differs from the address");
  }
  auto permissions = permissionsOf(request.json);
  if (!permissions) return envelopeError(400, "permissions must be view only or all four");
  std::optional<Response> refused;
  auto share = shareOfMind(request, caller, db, refused);
  // An empty share means that refused was filled, so it can be dereferenced here; every new
  // nullopt path in shareOfMind must set it too.
  if (!share) return std::move(*refused);
  std::string now = isoTime(context.nowMs());
  auto set = CollaborationStore(db).setPermissions(share->id, *permissions, now);
  if (!set.isOk()) return internalError("changing a share", set.status());
  // The row in memory is brought in line with what was just stored, so the answer shows the new
  // values without a second read.
  share->permissions = *permissions;
  share->updatedAt = now;
  return answerShare(*share);
}

Response remove(Request& request, MindCaller& caller, db::Connection& db) {
  std::optional<Response> refused;
  auto share = shareOfMind(request, caller, db, refused);
  if (!share) return std::move(*refused);
  auto removed = CollaborationStore(db).remove(share->id);
  if (!removed.isOk()) return internalError("removing a share", removed.status());
  return envelope(200, {}, false, "true");
}

// Every refusal of a join looks the same: the client says the invitation
// was not found or already used, and stays where it is.
Response noInvitation() {
  return envelope(200, {"Collaboration data not found or you already joined"}, true, "null");
}

Response join(const AppContext& context, Request& request, Caller& caller, db::Connection& db) {
  std::string codeHash = crypto::sha256Hex(request.param("code"));
  // The write transaction begins before the first read, so the lookup, the checks and the join
  // belong to one unit. Each return before the commit leaves it uncommitted.
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("joining a mind", tx.status());
  CollaborationStore shares(db);
  auto share = shares.findByInvitation(codeHash, context.nowSeconds());
  if (!share.isOk()) return internalError("reading an invitation", share.status());
  if (!share.value()) return noInvitation();
  // The invitation names a person: only they may use it.
  if (emailKey(share.value()->invitationEmail) != emailKey(caller.user.email)) {
    return noInvitation();
  }
  MindStore minds(db);
  auto mind = minds.find(share.value()->mindId);
  if (!mind.isOk()) return internalError("reading a mind", mind.status());
  // Invite turned away the owner's address, but this check goes by user id at the time of joining,
  // so an owner cannot become a collaborator on their own mind.
  if (!mind.value() || mind.value()->ownerId == caller.user.id) return noInvitation();
  std::string now = isoTime(context.nowMs());
  auto joined = shares.join(codeHash, share.value()->id, caller.user.id, now);
  if (!joined.isOk()) return internalError("joining a mind", joined.status());
  // The store can still decline the join after the checks above; that counts as a refusal, not as
  // an error.
  if (!joined.value()) return noInvitation();
  Status s = tx.value().commit();
  if (!s.isOk()) return internalError("joining a mind", s);

  // The join is already committed, so an error from here on concerns only the answer and the
  // membership stays.
  auto collaborators = minds.collaborators(mind.value()->id);
  if (!collaborators.isOk()) return internalError("reading a mind", collaborators.status());
  IKnowledgeBase kb = toKnowledgeBase(*mind.value(), std::move(collaborators).value());
  // AddMember works only on an object, so extra is made one first. The string is created with the
  // allocator of the same document, which must own what it holds.
  kb.extra.SetObject();
  kb.extra.AddMember("collaborationId",
                     json::makeString(share.value()->id, kb.extra.GetAllocator()),
                     kb.extra.GetAllocator());
  json::Writer w;
  writeKnowledgeBase(w, kb);
  return envelope(200, {}, false, w.str());
}

// The mind comes from the body and the member from the signed-in user, so callers can end only
// their own share.
Response leave(Request& request, Caller& caller, db::Connection& db) {
  auto mindId = stringField(request.json, "domainUuid");
  if (!mindId || mindId->empty()) return envelopeError(400, "domainUuid is required");
  CollaborationStore shares(db);
  auto share = shares.findMember(*mindId, caller.user.id);
  if (!share.isOk()) return internalError("reading a share", share.status());
  if (!share.value()) return envelopeError(400, "You have not joined this mind");
  auto removed = shares.remove(share.value()->id);
  if (!removed.isOk()) return internalError("leaving a mind", removed.status());
  return envelope(200, {}, false, "true");
}

}  // namespace

// Several handlers capture context by reference and run long after this function returns, so it
// must outlive the router.
void addCollaborationRoutes(Router& router, const AppContext& context) {
  router.add(
      "GET", "/core/kb-collab/list",
      protectMind(context, [](Request&, MindCaller& c, db::Connection& db) { return list(c, db); },
                  {.need = MindNeed::kOwner}));
  router.add("POST", "/core/kb-collab/invite",
             protectMind(context,
                         [&context](Request& r, MindCaller& c, db::Connection& db) {
                           return invite(context, r, c, db);
                         },
                         {.need = MindNeed::kOwner, .jsonBody = true}));
  router.add("PATCH", "/core/kb-collab/update/{collaborationId}",
             protectMind(context,
                         [&context](Request& r, MindCaller& c, db::Connection& db) {
                           return update(context, r, c, db);
                         },
                         {.need = MindNeed::kOwner, .jsonBody = true}));
  router.add(
      "POST", "/core/kb-collab/remove/{collaborationId}",
      protectMind(context,
                  [](Request& r, MindCaller& c, db::Connection& db) { return remove(r, c, db); },
                  {.need = MindNeed::kOwner}));
  // Uses protect rather than protectMind, since the person joining has no access to the mind yet.
  router.add("GET", "/core/kb-collab/join/{code}",
             protect(context, [&context](Request& r, Caller& c, db::Connection& db) {
               return join(context, r, c, db);
             }));
  router.add("POST", "/core/kb-collab/leave",
             protect(
                 context, [](Request& r, Caller& c, db::Connection& db) { return leave(r, c, db); },
                 /*jsonBody=*/true));
}

}  // namespace corvexa::server
