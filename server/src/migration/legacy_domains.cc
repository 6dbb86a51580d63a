/*
 * Lists the earlier domains a user can still transfer and serves them as a JSON array on a GET
 * route. The route passes the caller's id from protect() to the query, so the list covers that
 * user's linked accounts alone.
 */
#include "corvexa/server/migration/legacy_domains.h"

#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/http/envelope.h"

namespace corvexa::server {

Result<std::vector<IDomain>> untransferredDomains(db::Connection& connection,
                                                  std::string_view userId) {
  // Domains already given to a transfer job are left out along with finished ones. The uuid
  // settles the order of equal names, and a user without an earlier account gets an empty list.
  auto statement = db::prepare(
      connection,
      "SELECT d.uuid, d.name FROM legacy_domain d "
      "JOIN legacy_account a ON a.legacy_user_id = d.legacy_user_id "
      "WHERE a.user_id = ?1 AND d.transferred_at IS NULL AND d.transferred_job_id IS NULL "
      "ORDER BY d.name, d.uuid");
  if (!statement.isOk()) return statement.status();
  auto& s = *statement.value();
  s.bindText(1, userId);
  std::vector<IDomain> domains;
  Status read = db::forEachRow(s, [&domains](db::Statement& row) {
    IDomain d;
    d.uuid = row.getText(0);
    d.name = row.getText(1);
    domains.push_back(std::move(d));
  });
  // A read that fails midway returns the error, not the rows gathered so far.
  if (!read.isOk()) return read;
  return domains;
}

void addLegacyDomainRoutes(Router& router, const AppContext& context) {
  router.add("GET", "/core/time-machine/user/domains",
             protect(context, [](Request&, Caller& caller, db::Connection& db) {
               auto domains = untransferredDomains(db, caller.user.id);
               if (!domains.isOk()) return internalError("reading domains", domains.status());
               json::Writer w;
               w.StartArray();
               for (const auto& d : domains.value()) writeDomain(w, d);
               w.EndArray();
               return envelope(200, {}, false, w.str());
             }));
}

}  // namespace corvexa::server
