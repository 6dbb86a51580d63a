// Answers shared by the content endpoints: records written with the model's
// writers inside the envelope, the refusals, and the write transaction
// around a change. Private to src/content.
#pragma once

#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/model/records/area.h"
#include "corvexa/model/records/node.h"
#include "corvexa/model/records/relation.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/db/connection.h"
#include "corvexa/server/http/envelope.h"

namespace corvexa::server::content {

// 200 with `record` written by `write` as `data`.
template <typename Record, typename Write>
Response answer(const Record& record, Write write) {
  json::Writer w;
  write(w, record);
  return envelope(200, {}, false, w.str());
}

// 200 with a list of records as `data`.
template <typename Record, typename Write>
Response answerList(const std::vector<Record>& records, Write write) {
  json::Writer w;
  w.StartArray();
  for (const auto& r : records) write(w, r);
  w.EndArray();
  return envelope(200, {}, false, w.str());
}

// {"deletedRecord": {"id": id}}
inline Response answerDeleted(std::string_view id) {
  json::Writer w;
  w.StartObject();
  w.Key("deletedRecord");
  w.StartObject();
  w.Key("id");
  w.String(id);
  w.EndObject();
  w.EndObject();
  return envelope(200, {}, false, w.str());
}

// 400 with the rule a body broke.
inline Response badInput(const Status& s) { return envelopeError(400, s.message()); }

// Records addressed by the path that are not in the token's mind.
inline Response itemNotFound() { return envelopeError(404, "Item not found"); }
inline Response areaNotFound() { return envelopeError(404, "Area not found"); }
inline Response relationNotFound() { return envelopeError(404, "Relation not found"); }

// Runs `work` inside a transaction of `mode` and commits it when the answer
// is a success; any other answer rolls everything back, so a refused or
// failed request leaves the mind as it was.
template <typename Work>
Response inTransaction(db::Connection& db, db::TransactionMode mode, Work work) {
  auto tx = db::Transaction::begin(db, mode);
  if (!tx.isOk()) return internalError("opening a transaction", tx.status());
  Response r = work();
  if (r.status >= 200 && r.status < 300) {
    Status s = tx.value().commit();
    if (!s.isOk()) return internalError("committing a change", s);
  }
  return r;
}

// A state change answered with no-store, for the one made by a GET.
inline Response noStore(Response r) {
  r.headers.set("Cache-Control", "no-store");
  return r;
}

}  // namespace corvexa::server::content
