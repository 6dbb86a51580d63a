// Records of the transfer of domains from the earlier data system.
//
//   IDomain                  uuid (compared as a string), name
//   ITransferDomainResponse  jobId
//   IJobStatusResponse       id (the job id), status ("completed", "failed"
//                            and "Job not found" are end states)
#pragma once

#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/status.h"

namespace corvexa {

struct IDomain {
  std::string uuid;
  std::string name;
  json::Document extra;  // unknown members
};

struct ITransferDomainResponse {
  std::string jobId;
};

struct IJobStatusResponse {
  std::string id;
  std::string status;
};

// Reads a domain. A numeric uuid is taken as its text, since domains are
// compared by the text of their id.
Result<IDomain> domainFromJson(const json::Value& value);
void writeDomain(json::Writer& writer, const IDomain& domain);

// The job id of a transfer reply's data; kNotFound when it carries none.
Result<ITransferDomainResponse> transferDomainResponseFromJson(const json::Value& value);
void writeTransferDomainResponse(json::Writer& writer, const ITransferDomainResponse& reply);

Result<IJobStatusResponse> jobStatusResponseFromJson(const json::Value& value);
void writeJobStatusResponse(json::Writer& writer, const IJobStatusResponse& reply);

}  // namespace corvexa
