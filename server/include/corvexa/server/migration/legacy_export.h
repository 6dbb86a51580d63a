// The export file of the earlier data system (docs/formats/legacy-export.md)
// and its import into the legacy tables for one current user:
//
//   corvexa-server legacy-import --user <user id> <export.json>
//
// The whole file is read and checked before anything is written: a file that
// is not JSON, or breaks a rule of the format, is refused with the line of
// the offending value and the reason, and nothing is imported. The import
// itself runs in one write transaction.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/db/connection.h"

namespace corvexa::server {

inline constexpr const char* kLegacyNodeKinds[] = {"note",  "link",  "file", "image",
                                                   "video", "audio", "pdf"};
inline constexpr const char* kLegacyBodyFormats[] = {"text", "markdown", "html", "content-json"};

struct LegacyNode {
  std::string uuid;
  std::string title;
  std::string kind = "note";
  std::string bodyFormat = "text";
  std::string body;  // for content-json: the document as JSON text
  std::string url;
  std::string fileKey;
  std::string mimeType;
  std::string labelsJson = "[]";
  std::string createdAt;
  std::string updatedAt;
};

struct LegacyEdge {
  std::string uuid;
  std::string source;
  std::string target;
  std::string label;
};

struct LegacyDomain {
  std::string uuid;
  std::string name;
  std::string description;
  std::string createdAt;
  std::string updatedAt;
  std::vector<LegacyNode> nodes;
  std::vector<LegacyEdge> edges;
};

struct LegacyExport {
  std::string account;  // the id in the earlier system; empty when the file names none
  std::vector<LegacyDomain> domains;
  std::map<std::string, std::string> files;  // key → bytes
};

// A refusal of a file: where and why.
struct ExportProblem {
  int line = 0;  // 1-based
  std::string reason;
};

// Reads and checks an export. Either the export or the problem.
struct ExportReading {
  bool ok = false;
  LegacyExport data;
  ExportProblem problem;
};
ExportReading readLegacyExport(std::string_view text);

struct ImportSummary {
  std::string legacyUserId;
  size_t domains = 0;
  size_t nodes = 0;
  size_t edges = 0;
  size_t files = 0;
};

// Writes `data` into the legacy tables for `userId`, linking the export's
// account to that user (or the user's linked account when the file names
// none) in one write transaction. kInvalidArgument, with nothing written,
// for an unknown user, an account linked to another user, or a domain or
// item id that is already stored.
Result<ImportSummary> importLegacyExport(db::Connection& connection, std::string_view userId,
                                         const LegacyExport& data, const std::string& now);

}  // namespace corvexa::server
