/*
 * Converts domains, domain transfer replies and job status replies between JSON and their records.
 * Ids go through idText, which accepts a string or a number and stores text in both cases. How
 * strict the readers are differs: a domain needs a uuid, a transfer reply needs a non-empty jobId,
 * and a job status accepts a missing id. Only domains keep unknown members.
 */
#include "corvexa/model/records/time_machine.h"

#include "corvexa/model/records/record_json.h"

namespace corvexa {
namespace {

// A string, or a number written as the page would write it.
bool idText(const json::Value* v, std::string& out) {
  if (!v) return false;
  if (v->IsString()) {
    out.assign(v->GetString(), v->GetStringLength());
    return true;
  }
  // A numeric id such as 42 is stored as the text "42", and the writers below then emit it as a
  // string.
  if (v->IsNumber()) {
    out = json::stringify(*v);
    return true;
  }
  return false;
}

}  // namespace

Result<IDomain> domainFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("domain must be an object");
  IDomain domain;
  // The uuid is required but may be an empty string; the name may be missing.
  if (!idText(json::member(value, "uuid"), domain.uuid)) {
    return Status::invalidArgument("uuid must be a string");
  }
  Status s = records::readString(value, "name", domain.name);
  if (!s.isOk()) return s;
  records::keepUnknown(value, {"uuid", "name"}, domain.extra);
  return domain;
}

void writeDomain(json::Writer& w, const IDomain& domain) {
  w.StartObject();
  w.Key("uuid");
  w.String(domain.uuid);
  w.Key("name");
  w.String(domain.name);
  records::writeExtra(w, domain.extra);
  w.EndObject();
}

Result<ITransferDomainResponse> transferDomainResponseFromJson(const json::Value& value) {
  ITransferDomainResponse reply;
  // An empty jobId is treated like a missing one, and both give notFound rather than
  // invalidArgument.
  if (!idText(json::member(value, "jobId"), reply.jobId) || reply.jobId.empty()) {
    return Status::notFound("the reply carries no jobId");
  }
  return reply;
}

void writeTransferDomainResponse(json::Writer& w, const ITransferDomainResponse& reply) {
  w.StartObject();
  w.Key("jobId");
  w.String(reply.jobId);
  w.EndObject();
}

Result<IJobStatusResponse> jobStatusResponseFromJson(const json::Value& value) {
  if (!value.IsObject()) return Status::invalidArgument("job status must be an object");
  IJobStatusResponse reply;
  // The result is deliberately unused: without a usable id, reply.id simply keeps its initial
  // value and reading goes on.
  idText(json::member(value, "id"), reply.id);
  Status s = records::readString(value, "status", reply.status);
  if (!s.isOk()) return s;
  return reply;
}

void writeJobStatusResponse(json::Writer& w, const IJobStatusResponse& reply) {
  w.StartObject();
  w.Key("id");
  w.String(reply.id);
  w.Key("status");
  w.String(reply.status);
  w.EndObject();
}

}  // namespace corvexa
