/*
 * Moves a user's legacy domains into new minds in two stages. The request stage checks the chosen
 * domains, then in one transaction stores a migration_job row, reserves each domain by writing the
 * job id into it and enqueues a background job. The job stage reads the row back, copies the files
 * into the upload store, then builds minds, areas, nodes, resources and relations in a second
 * transaction that also marks the job completed. The domain reservation links the stages: it
 * blocks a second request, the job refuses domains that lack it, and a final failure releases it.
 * Clients poll the row's status by job id.
 */
#include "corvexa/server/migration/legacy_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "corvexa/model/records/time_machine.h"
#include "corvexa/model/vocab/color.h"
#include "corvexa/model/vocab/node_type.h"
#include "corvexa/server/app/handler_support.h"
#include "corvexa/server/auth/crypto.h"
#include "corvexa/server/db/connection_pool.h"
#include "corvexa/server/http/envelope.h"
#include "corvexa/server/jobs/job_queue.h"
#include "corvexa/server/migration/legacy_bodies.h"
#include "corvexa/server/minds/mind_store.h"
#include "corvexa/server/minds/stock_pictures.h"
#include "corvexa/server/onboarding/onboarding_steps.h"
#include "corvexa/server/upload/file_type.h"
#include "corvexa/server/upload/upload_store.h"
#include "corvexa/server/users/accounts.h"

namespace corvexa::server {
namespace {

// These limits count UTF-8 characters, not bytes, because they are applied through characterCount
// and cutCharacters. The mind limits refuse a name typed by the user but silently shorten a domain
// name; the area limits only shorten.
constexpr size_t kMindNameMin = 3;
constexpr size_t kMindNameMax = 200;
constexpr size_t kAreaNameMax = 50;
constexpr size_t kAreaDescriptionMax = 255;

// The first `max` characters of UTF-8 `text`.
std::string cutCharacters(std::string_view text, size_t max) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte of the form 10xxxxxx continues a character, and any other byte starts one. The cut is
    // made only at a starting byte, so no character is split: with max 1, the bytes 6E C3 A9 are
    // cut before C3 and leave only 6E.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == max) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

// Counts the bytes that start a character, by the same test as cutCharacters, so a text that
// passes a limit here is not shortened by a cut to that limit. The bytes 6E C3 A9 count as 2.
size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string trimmed(std::string_view text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  // Text that is empty or all whitespace has no first character to keep. It must leave here, since
  // the subtraction below needs two real positions.
  if (a == std::string_view::npos) return {};
  size_t b = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(a, b - a + 1));
}

// A picture a mind may name: none, a stock picture, or a file of this server.
bool isServerPicture(const AppContext& context, db::Connection& db, std::string_view url) {
  if (url.empty()) return true;
  std::string origin = context.publicUrl();
  // The address must start with this server's own public URL. What follows is then matched as a
  // path, which has to begin with the stock picture folder or with /files/.
  if (url.substr(0, origin.size()) != origin) return false;
  std::string_view path = url.substr(origin.size());
  if (path.substr(0, kStockPicturePath.size()) == kStockPicturePath) {
    return findStockPicture(path.substr(kStockPicturePath.size())).has_value();
  }
  constexpr std::string_view kFiles = "/files/";
  if (path.substr(0, kFiles.size()) != kFiles) return false;
  std::string_view key = path.substr(kFiles.size());
  // The key must have the form of an upload key before the store is asked for it. A lookup that
  // fails gives false, just as an unknown key does.
  if (!isUploadKey(key)) return false;
  auto found = UploadStore(db).find(key);
  return found.isOk() && found.value().has_value();
}

// ---- queuing ----

Response queueTransfer(const AppContext& context, Request& request, Caller& caller,
                       db::Connection& db) {
  // Everything that depends on the body alone is checked before the transaction begins, so a
  // malformed request does not open one. From there on, early returns skip the commit, and errors
  // in the later steps are carried in s so that the commit runs only if all of them succeeded.
  const json::Value& body = request.json;
  if (!body.IsObject()) return envelopeError(400, "The body must be an object");
  const json::Value* list = json::member(body, "domainUuids");
  if (!list || !list->IsArray()) return envelopeError(400, "domainUuids must be a list");
  std::vector<std::string> uuids;
  for (const auto& v : list->GetArray()) {
    std::string id;
    if (v.IsString()) {
      id.assign(v.GetString(), v.GetStringLength());
    } else if (v.IsInt64()) {
      id = std::to_string(v.GetInt64());
    } else {
      return envelopeError(400, "domainUuids must be a list of domain ids");
    }
    if (id.empty() || id.size() > 200) return envelopeError(400, "A domain id is not valid");
    // Duplicates are dropped while the first-seen order is kept. This also matters for the count:
    // the same id sent twice is one domain, and so does not require kbInput.
    if (std::find(uuids.begin(), uuids.end(), id) == uuids.end()) uuids.push_back(std::move(id));
  }
  if (uuids.empty()) return envelopeError(400, "Choose at least one domain");

  const json::Value* kbInput = json::member(body, "kbInput");
  // An explicit null means the same as leaving kbInput out. Its presence decides the mode: with it
  // the domains are combined into one mind, without it a single domain becomes its own mind.
  if (kbInput && kbInput->IsNull()) kbInput = nullptr;
  std::string name, thumbnail;
  if (kbInput) {
    if (!kbInput->IsObject()) return envelopeError(400, "kbInput must be an object");
    // The name is trimmed before it is measured, so a name of spaces only has length 0 and is
    // refused. A missing name ends up the same way.
    name = trimmed(stringField(*kbInput, "name").value_or(""));
    thumbnail = stringField(*kbInput, "thumbnail").value_or("");
    if (characterCount(name) < kMindNameMin) return envelopeError(400, "Minimum 3 characters");
    if (characterCount(name) > kMindNameMax) {
      return envelopeError(400, "The name may have at most 200 characters");
    }
    if (!isServerPicture(context, db, thumbnail)) {
      return envelopeError(400, "thumbnail must be a stock picture or an uploaded file");
    }
  } else if (uuids.size() > 1) {
    return envelopeError(400, "A transfer of several domains needs kbInput");
  }

  // The ownership and state checks share one write transaction with the reservation further down,
  // so what they find still holds when the domains are marked.
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return internalError("queuing a transfer", tx.status());
  for (const auto& uuid : uuids) {
    bool found = false, mine = false, transferred = false, queued = false;
    Status s = db::forEachRow(db,
                              "SELECT a.user_id, d.transferred_at, d.transferred_job_id"
                              " FROM legacy_domain d JOIN legacy_account a"
                              " ON a.legacy_user_id = d.legacy_user_id WHERE d.uuid = ?1",
                              {uuid}, [&](db::Statement& r) {
                                found = true;
                                // A legacy account that is not linked to any user has a null
                                // user_id, and its domains belong to nobody who could transfer
                                // them.
                                mine = !r.isNull(0) && r.getText(0) == caller.user.id;
                                transferred = !r.isNull(1);
                                queued = !r.isNull(2);
                              });
    if (!s.isOk()) return internalError("queuing a transfer", s);
    // Another account's domain reads exactly like one that does not exist.
    if (!found || !mine) return envelopeError(409, "Domain " + uuid + " is not yours to transfer");
    if (transferred) return envelopeError(409, "Domain " + uuid + " is already transferred");
    if (queued) return envelopeError(409, "Domain " + uuid + " is already being transferred");
  }

  std::string jobId = crypto::newUuid();
  std::string now = isoTime(context.nowMs());
  // The ids are stored as a JSON array of strings, which is the form readJob parses. Its order is
  // the order in which the domains are later read and their minds or areas created.
  json::Writer ids;
  ids.StartArray();
  for (const auto& u : uuids) ids.String(u);
  ids.EndArray();
  json::Writer input;
  if (kbInput) {
    input.StartObject();
    input.Key("name");
    input.String(name);
    input.Key("thumbnail");
    input.String(thumbnail);
    input.EndObject();
  }
  auto insert = db::prepare(db,
                            "INSERT INTO migration_job (id, user_id, domain_uuids, kb_input, mode,"
                            " status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'waiting', ?6)");
  if (!insert.isOk()) return internalError("queuing a transfer", insert.status());
  db::Statement& in = *insert.value();
  in.bindText(1, jobId).bindText(2, caller.user.id).bindText(3, ids.str());
  // kb_input stays null in separate mode. The mode column, not this one, is what readJob uses to
  // tell the two modes apart.
  if (kbInput) {
    in.bindText(4, input.str());
  } else {
    in.bindNull(4);
  }
  in.bindText(5, kbInput ? "combined" : "separate").bindText(6, now);
  Status s = db::run(in);
  // Reserves each domain for this job. Later requests for it get a 409, and readDomains accepts
  // only domains that carry this job id.
  for (const auto& uuid : uuids) {
    if (!s.isOk()) break;
    auto reserve =
        db::prepare(db, "UPDATE legacy_domain SET transferred_job_id = ?1 WHERE uuid = ?2");
    if (!reserve.isOk()) return internalError("queuing a transfer", reserve.status());
    reserve.value()->bindText(1, jobId).bindText(2, uuid);
    s = db::run(*reserve.value());
  }
  // Choosing the transfer is what this step records; it is not undone when
  // the job fails.
  OnboardingSteps steps(db, onboardingOptions(context));
  if (s.isOk()) s = steps.seed(caller.user.id);
  if (s.isOk()) {
    auto done =
        db::prepare(db,
                    "UPDATE onboarding_steps SET completed_at = ?1 WHERE user_id = ?2"
                    " AND step_key = 'migrate_using_time_machine' AND completed_at IS NULL");
    if (!done.isOk()) return internalError("queuing a transfer", done.status());
    done.value()->bindText(1, now).bindText(2, caller.user.id);
    s = db::run(*done.value());
  }
  if (s.isOk()) {
    json::Writer payload;
    payload.StartObject();
    payload.Key("jobId");
    payload.String(jobId);
    payload.EndObject();
    // Enqueued on the same connection before the commit, so the queue entry belongs with the
    // migration_job row it refers to. The payload carries just the job id; all other input is read
    // from that row.
    auto queued = JobQueue(db).enqueue(kLegacyTransferJobKind, payload.str(), context.nowMs());
    if (!queued.isOk()) s = queued.status();
  }
  if (s.isOk()) s = tx.value().commit();
  if (!s.isOk()) return internalError("queuing a transfer", s);
  json::Writer w;
  writeTransferDomainResponse(w, ITransferDomainResponse{jobId});
  return envelope(200, {}, false, w.str());
}

// Answers with the stored status text. The query also filters by user, so an unknown id and
// another user's job both keep the initial "Job not found", sent as a normal 200 response and not
// as an error.
Response jobStatus(const AppContext&, Request& request, Caller& caller, db::Connection& db) {
  std::string id(request.param("id"));
  std::string status = "Job not found";
  Status s = db::forEachRow(db, "SELECT status FROM migration_job WHERE id = ?1 AND user_id = ?2",
                            {id, caller.user.id}, [&](db::Statement& r) { status = r.getText(0); });
  if (!s.isOk()) return internalError("reading a transfer job", s);
  json::Writer w;
  writeJobStatusResponse(w, IJobStatusResponse{id, status});
  return envelope(200, {}, false, w.str());
}

// ---- running ----

struct JobRow {
  std::string userId;
  std::string status;
  std::vector<std::string> domainUuids;
  // True when the mode column is "combined": all domains go into one mind, each as an area.
  // Otherwise every domain gets a mind of its own, and name and thumbnail are not used.
  bool combined = false;
  std::string name;
  std::string thumbnail;
};

// One legacy item, held as the text read from the database. The kind is "note", "link" or a kind
// of file; for files, fileKey finds the bytes in legacy_blob. The uuid is the key by which files_,
// the item map and the edges refer to the item.
struct NodeRow {
  std::string uuid, domainUuid, title, bodyFormat, body, kind, url, fileKey, mimeType, labels,
      createdAt, updatedAt;
};
// Source and target are legacy item uuids; fillMind translates them into the new node ids.
struct EdgeRow {
  std::string source, target, label;
};
// One domain with all its items and edges loaded into memory. legacyUserId is kept because a file
// key is looked up together with the legacy user it belongs to.
struct DomainRow {
  std::string uuid, name, description, legacyUserId;
  std::vector<NodeRow> nodes;
  std::vector<EdgeRow> edges;
};

// A file copied into the upload store for an item.
struct CopiedFile {
  std::string key;
  std::string contentType;
  int64_t size = 0;
  std::filesystem::path path;
};

// The result has three outcomes: an error status when the query failed, an empty optional when no
// such job exists, and otherwise the job. runLegacyTransfer treats the empty optional as nothing
// to do.
Result<std::optional<JobRow>> readJob(db::Connection& db, const std::string& jobId) {
  std::optional<JobRow> job;
  std::string uuids, input, mode;
  Status s = db::forEachRow(
      db, "SELECT user_id, status, domain_uuids, kb_input, mode FROM migration_job WHERE id = ?1",
      {jobId}, [&](db::Statement& r) {
        job = JobRow{};
        job->userId = r.getText(0);
        job->status = r.getText(1);
        uuids = r.getText(2);
        input = r.getText(3);
        mode = r.getText(4);
      });
  if (!s.isOk()) return s;
  if (!job) return job;
  job->combined = mode == "combined";
  auto list = json::parse(uuids);
  if (list.isOk() && list.value().IsArray()) {
    for (const auto& v : list.value().GetArray()) {
      if (v.IsString()) job->domainUuids.emplace_back(v.GetString(), v.GetStringLength());
    }
  }
  if (!input.empty()) {
    auto in = json::parse(input);
    if (in.isOk() && in.value().IsObject()) {
      job->name = json::getString(in.value(), "name");
      job->thumbnail = json::getString(in.value(), "thumbnail");
    }
  }
  return job;
}

// Loads the domains in the order of ids. Each must still be reserved for this job and not yet
// transferred; a single one that is not fails the whole job, so a job never continues with part of
// its domains.
Result<std::vector<DomainRow>> readDomains(db::Connection& db, const std::vector<std::string>& ids,
                                           const std::string& jobId) {
  std::vector<DomainRow> domains;
  for (const auto& uuid : ids) {
    DomainRow d;
    bool found = false;
    Status s =
        db::forEachRow(db,
                       "SELECT uuid, name, description, legacy_user_id FROM legacy_domain"
                       " WHERE uuid = ?1 AND transferred_job_id = ?2 AND transferred_at IS NULL",
                       {uuid, jobId}, [&](db::Statement& r) {
                         found = true;
                         d.uuid = r.getText(0);
                         d.name = r.getText(1);
                         d.description = r.getText(2);
                         d.legacyUserId = r.getText(3);
                       });
    if (!s.isOk()) return s;
    if (!found) return Status::invalidArgument("domain " + uuid + " is not reserved for this job");
    s = db::forEachRow(db,
                       "SELECT uuid, title, body_format, body, kind, url, file_key, mime_type,"
                       " labels, created_at, updated_at FROM legacy_node WHERE domain_uuid = ?1"
                       " ORDER BY position",
                       {uuid}, [&](db::Statement& r) {
                         NodeRow n;
                         n.uuid = r.getText(0);
                         n.domainUuid = uuid;
                         n.title = r.getText(1);
                         n.bodyFormat = r.getText(2);
                         n.body = r.getText(3);
                         n.kind = r.getText(4);
                         n.url = r.getText(5);
                         n.fileKey = r.getText(6);
                         n.mimeType = r.getText(7);
                         n.labels = r.getText(8);
                         n.createdAt = r.getText(9);
                         n.updatedAt = r.getText(10);
                         d.nodes.push_back(std::move(n));
                       });
    if (!s.isOk()) return s;
    s = db::forEachRow(db,
                       "SELECT source_uuid, target_uuid, label FROM legacy_edge"
                       " WHERE domain_uuid = ?1 ORDER BY uuid",
                       {uuid}, [&](db::Statement& r) {
                         d.edges.push_back(EdgeRow{r.getText(0), r.getText(1), r.getText(2)});
                       });
    if (!s.isOk()) return s;
    domains.push_back(std::move(d));
  }
  return domains;
}

// Any kind other than "note" and "link" counts as a file, including kinds not named anywhere here.
// Each such item must have stored bytes, or copyFiles fails the job.
bool isFileKind(std::string_view kind) { return kind != "note" && kind != "link"; }

// The host of a web address, in lower case.
std::string hostOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  // The last @ ends the user part, so an @ inside that part does not pass for the start of the
  // host.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  authority = authority.substr(0, authority.find(':'));
  std::string host(authority);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

// True for the domain itself and its subdomains. The dot before the suffix is what separates the
// two cases below: en.wikipedia.org has a dot at index 2 and matches wikipedia.org, while
// notwikipedia.org has a t there and does not. The host must already be in lower case, as hostOf
// returns it.
bool onDomain(const std::string& host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() &&
         std::string_view(host).substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

// The choice rests on the host alone, so a video site's name in the path or query of another
// address does not count. All the listed video sites share the one kYoutubeLink type.
ResourceTypes linkType(std::string_view url) {
  std::string host = hostOf(url);
  for (std::string_view video : {"youtube.com", "youtu.be", "vimeo.com"}) {
    if (onDomain(host, video)) return ResourceTypes::kYoutubeLink;
  }
  if (onDomain(host, "wikipedia.org")) return ResourceTypes::kWikiLink;
  return ResourceTypes::kLink;
}

// Expects the content type that was detected when the file was copied, not the one the legacy item
// claims. A type that matches no case becomes a plain file.
ResourceTypes fileType(std::string_view type) {
  if (type.rfind("image/", 0) == 0) return ResourceTypes::kImage;
  if (type.rfind("video/", 0) == 0) return ResourceTypes::kVideo;
  if (type.rfind("audio/", 0) == 0) return ResourceTypes::kAudio;
  if (type == "application/pdf") return ResourceTypes::kPDF;
  return ResourceTypes::kFile;
}

// The default icon of a resource from its file type or address.
const char* iconFor(std::string_view typeOrUrl) {
  // Looks for each word anywhere in the text, and the first match wins, so the order of the tests
  // matters. "application/pdf" gives FileDefault and "video/mp4" gives YoutubeDefault; an address
  // is searched whole, path included.
  auto has = [&](std::string_view part) { return typeOrUrl.find(part) != std::string_view::npos; };
  if (has("image")) return "ImageDefault";
  if (has("application")) return "FileDefault";
  if (has("youtube") || has("video")) return "YoutubeDefault";
  return "LinkDefault";
}

// Writes `bytes` into the upload store under a new key: into the temporary
// folder first, then renamed into place, so a half file is never served.
Result<CopiedFile> copyIntoUploads(const AppContext& context, const std::string& key,
                                   const std::string& bytes, const std::string& contentType) {
  CopiedFile f{key, contentType, static_cast<int64_t>(bytes.size()), {}};
  std::filesystem::path tmp = context.folders().tmp / ("transfer-" + f.key);
  // O_EXCL makes the open fail if the temporary file already exists, so the bytes are never mixed
  // with those of another writer.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Status::ioError("cannot write " + tmp.string());
  size_t written = 0;
  // One write call may take only part of the bytes, so the loop continues from where the last one
  // stopped. An error or a write of nothing ends it early, and the length check after the loop
  // turns that into a failure.
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The data is flushed to disk before the rename. Otherwise a crash could leave a file under its
  // final name whose content had not been written yet.
  bool ok = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  f.path = context.folders().files / f.key;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, f.path, ec);
  // Either failure, in writing or in renaming, removes the temporary file, so nothing stays behind
  // under either name.
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    return Status::ioError("cannot keep a transferred file");
  }
  return f;
}

// One attempt at running a job. run() works through it in order: read the domains, copy the files,
// then write all rows in one transaction. Files cannot be rolled back with that transaction, so
// the object tracks them in files_ and its destructor deletes them unless the commit succeeded.
class Transfer {
 public:
  Transfer(db::Connection& db, const AppContext& context, std::string jobId, JobRow job)
      : db_(db), context_(context), jobId_(std::move(jobId)), job_(std::move(job)) {}

  // Undoes the copying after any failed run. Removal errors are ignored: the keys are still listed
  // in the job row, and removeLeftovers tries them again if the job is run once more.
  ~Transfer() {
    if (committed_) return;
    std::error_code ec;
    for (const auto& [uuid, file] : files_) std::filesystem::remove(file.path, ec);
  }

  // The files are copied before the transaction begins, so a long copy does not hold it open, and
  // the key list that copyFiles records does not depend on its commit.
  Status run() {
    auto domains = readDomains(db_, job_.domainUuids, jobId_);
    if (!domains.isOk()) return domains.status();
    domains_ = std::move(domains).value();
    Status s = copyFiles();
    if (!s.isOk()) return s;
    auto tx = db::Transaction::begin(db_, db::TransactionMode::kWrite);
    if (!tx.isOk()) return tx.status();
    // The time is taken once, so the rows that are stamped with the current time in this run all
    // carry the same value.
    now_ = context_.nowMs();
    nowText_ = isoTime(now_);
    if (job_.combined) {
      auto mind = createMind(job_.name, job_.thumbnail);
      if (!mind.isOk()) return mind.status();
      s = fillMind(mind.value(), domains_, true);
    } else {
      // In separate mode there is no kbInput, so each mind takes its domain's name, cut to 200
      // characters, and the first stock picture. The picture stays empty if there are no stock
      // pictures.
      std::string picture;
      if (!stockPictures().empty()) {
        picture = context_.publicUrl() + std::string(kStockPicturePath) +
                  std::string(stockPictures().front().name);
      }
      for (size_t i = 0; s.isOk() && i < domains_.size(); ++i) {
        auto mind = createMind(cutCharacters(domains_[i].name, kMindNameMax), picture);
        if (!mind.isOk()) return mind.status();
        s = fillMind(mind.value(), {domains_[i]}, false);
      }
    }
    if (s.isOk()) s = finishJob();
    if (s.isOk()) s = tx.value().commit();
    // Set only after the commit succeeded. From here the upload rows refer to the copied files,
    // and the destructor must leave them alone.
    if (s.isOk()) committed_ = true;
    return s;
  }

 private:
  // Prepares each SQL text once and hands the same statement out again, reset, on later calls. The
  // pointer stays valid while the cache grows, because the vector holds unique_ptrs. Since a
  // repeated text gives the same statement, one use must be finished before the next begins, and
  // callers bind every parameter each time, with bindNull for absent values.
  Result<db::Statement*> statement(const char* sql) {
    for (auto& [text, st] : cache_) {
      if (text == sql) {
        st->reset();
        return st.get();
      }
    }
    auto st = db::prepare(db_, sql);
    if (!st.isOk()) return st.status();
    cache_.emplace_back(sql, std::move(st).value());
    return cache_.back().second.get();
  }

  // Removes the files an earlier attempt of this job wrote and no upload
  // row took (its process died before the transaction committed).
  Status removeLeftovers() {
    std::string listed;
    Status s = db::forEachRow(db_, "SELECT copied_files FROM migration_job WHERE id = ?1", {jobId_},
                              [&](db::Statement& r) { listed = r.getText(0); });
    if (!s.isOk()) return s;
    auto keys = json::parse(listed);
    // A job on its first attempt has no usable list yet, which is not an error: there is nothing
    // to remove.
    if (!keys.isOk() || !keys.value().IsArray()) return Status::ok();
    for (const auto& k : keys.value().GetArray()) {
      std::string key = k.IsString() ? k.GetString() : "";
      // The key becomes part of a path to delete, so only text with the form of an upload key goes
      // further.
      if (!isUploadKey(key)) continue;
      auto kept = UploadStore(db_).find(key);
      if (!kept.isOk()) return kept.status();
      std::error_code ec;
      // An upload row is written in the same transaction as the node that uses the file, so a key
      // without a row belongs to an attempt that never committed.
      if (!kept.value()) std::filesystem::remove(context_.folders().files / key, ec);
    }
    return Status::ok();
  }

  // Must run outside the main transaction. It goes through the file items twice, first to create
  // and record their keys, then to copy the bytes. If the process dies in between, the recorded
  // list lets the next attempt find the files.
  Status copyFiles() {
    // This has to come before copied_files is overwritten below, since the old list is the only
    // record of the keys an earlier attempt used.
    Status s = removeLeftovers();
    if (!s.isOk()) return s;
    // The keys are recorded before any file is written under them.
    std::vector<std::string> keys;
    for (const auto& d : domains_) {
      for (const auto& n : d.nodes) {
        if (isFileKind(n.kind)) keys.push_back(crypto::randomToken(32));
      }
    }
    json::Writer list;
    list.StartArray();
    for (const auto& k : keys) list.String(k);
    list.EndArray();
    auto record = db::prepare(db_, "UPDATE migration_job SET copied_files = ?1 WHERE id = ?2");
    if (!record.isOk()) return record.status();
    record.value()->bindText(1, list.str()).bindText(2, jobId_);
    s = db::run(*record.value());
    if (!s.isOk()) return s;
    // Keys are matched to items by position, so this pass must visit the same items in the same
    // order as the one that created the keys. With a file, a note and a file, the two files take
    // keys 0 and 1.
    size_t next = 0;
    for (const auto& d : domains_) {
      for (const auto& n : d.nodes) {
        if (!isFileKind(n.kind)) continue;
        std::string bytes;
        bool found = false;
        s = db::forEachRow(
            db_, "SELECT bytes FROM legacy_blob WHERE legacy_user_id = ?1 AND file_key = ?2",
            {d.legacyUserId, n.fileKey}, [&](db::Statement& r) {
              found = true;
              bytes = r.getBlob(0);
            });
        if (!s.isOk()) return s;
        if (!found) return Status::invalidArgument("the file of item " + n.uuid + " is missing");
        // The type is worked out from the bytes together with the type the legacy item claims. An
        // item for which no type results fails the whole job instead of being left out.
        auto type = detectFileTypeOf(bytes, n.mimeType);
        if (!type)
          return Status::invalidArgument("the file of item " + n.uuid + " is not accepted");
        auto copied = copyIntoUploads(context_, keys[next++], bytes, *type);
        if (!copied.isOk()) return copied.status();
        // Entered only once the copy is complete; from then on the destructor is responsible for
        // the file.
        files_.emplace(n.uuid, std::move(copied).value());
      }
    }
    return Status::ok();
  }

  // Inserts a private mind owned by the job's user. Its id is also added to mindIds_, which
  // finishJob stores as the result of the job, in order of creation.
  Result<std::string> createMind(const std::string& name, const std::string& thumbnail) {
    MindRow mind;
    mind.id = crypto::newUuid();
    mind.ownerId = job_.userId;
    mind.name = name;
    mind.description = "Transferred from Zelph";
    mind.thumbnail = thumbnail;
    mind.isPublic = false;
    mind.updatedBy = job_.userId;
    mind.createdAt = mind.updatedAt = nowText_;
    Status s = MindStore(db_).insert(mind);
    if (!s.isOk()) return s;
    mindIds_.push_back(mind.id);
    return mind.id;
  }

  // The items, areas, memberships and relations of `domains` in `mindId`;
  // with `areas`, each domain becomes an applied area holding its items.
  Status fillMind(const std::string& mindId, const std::vector<DomainRow>& domains, bool areas) {
    const auto& colorNames = colors();
    TransferredItems items;
    // Every item gets its new id before any body is converted, because a body may link to an item
    // that comes later or sits in another of these domains. An item without a title is named by
    // its address if it is a link, and "Untitled" otherwise.
    for (const auto& d : domains) {
      mindOfDomain_[d.uuid] = mindId;
      for (const auto& n : d.nodes) {
        std::string name = n.title.empty() ? (n.kind == "link" ? n.url : "Untitled") : n.title;
        items[n.uuid] = TransferredItem{crypto::newUuid(), name, n.kind != "note"};
      }
    }
    // The set answers whether a pair was already seen, while the vector keeps the pairs in reading
    // order; the set alone would sort them by their ids. Pairs are directed, so A to B and B to A
    // are two relations.
    std::set<std::pair<std::string, std::string>> mentionPairs;
    std::vector<std::pair<std::string, std::string>> mentionOrder;
    for (size_t di = 0; di < domains.size(); ++di) {
      const DomainRow& d = domains[di];
      std::string areaId;
      if (areas) {
        areaId = crypto::newUuid();
        auto st = statement(
            "INSERT INTO areas (id, mind_id, name, description, color, icon, suggestion, applied,"
            " rejected, created_by, updated_by, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, NULL, 0, 1, 0, ?6, ?6, ?7, ?7)");
        if (!st.isOk()) return st.status();
        db::Statement& a = *st.value();
        std::string areaName = cutCharacters(d.name, kAreaNameMax);
        a.bindText(1, areaId).bindText(2, mindId).bindText(3, areaName);
        a.bindText(4, cutCharacters(d.description, kAreaDescriptionMax));
        // A random character plus the domain's index, reduced by the number of colors, always
        // gives a valid index. The character is drawn anew for each area, so two areas may get the
        // same color.
        uint32_t pick = static_cast<uint32_t>(crypto::randomToken(4)[0]) + di;
        a.bindText(5, std::string(colorNames[pick % colorNames.size()]));
        a.bindText(6, job_.userId).bindText(7, nowText_);
        Status s = db::run(a);
        if (!s.isOk()) return s;
      }
      for (const auto& n : d.nodes) {
        const TransferredItem& item = items[n.uuid];
        ConvertedBody body = convertLegacyBody(n.bodyFormat, n.body, items);
        Status s = insertNode(mindId, item, n, body.contentsJson);
        if (!s.isOk()) return s;
        if (areas) {
          auto st = statement(
              "INSERT INTO area_memberships (id, mind_id, area_id, node_id, suggestion,"
              " applied, rejected, data, created_at, updated_at)"
              " VALUES (?1, ?2, ?3, ?4, 0, 1, 0, '{\"appliedFrom\":\"time-machine\"}', ?5, ?5)");
          if (!st.isOk()) return st.status();
          db::Statement& m = *st.value();
          m.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, areaId);
          m.bindText(4, item.id).bindText(5, nowText_);
          s = db::run(m);
          if (!s.isOk()) return s;
        }
        for (const auto& target : body.mentionedIds) {
          // An item that mentions itself gets no relation, and several mentions of the same target
          // in one item give just one.
          if (target != item.id && mentionPairs.insert({item.id, target}).second) {
            mentionOrder.emplace_back(item.id, target);
          }
        }
      }
    }
    // Edges whose two ends came into this mind; an edge that was a link in
    // the text is the same relation as the mention made from that link.
    for (const auto& d : domains) {
      for (const auto& e : d.edges) {
        auto source = items.find(e.source);
        auto target = items.find(e.target);
        // An edge may lead to an item outside the domains of this mind, for example into another
        // domain in separate mode. It has no node to point at here and is dropped.
        if (source == items.end() || target == items.end()) continue;
        bool mention = e.label == "mention";
        // If item A's text links to B and there is also a "mention" edge from A to B, the pair is
        // already in the set, so the edge is skipped and the loop below inserts the single
        // relation. Edges with other labels are not compared and are all kept.
        if (mention && !mentionPairs.insert({source->second.id, target->second.id}).second) {
          continue;
        }
        Status s = insertRelation(mindId, source->second.id, target->second.id, mention, e.label);
        if (!s.isOk()) return s;
      }
    }
    // Mention relations wait until all nodes are inserted, because the target of a mention may
    // come after the item that mentions it.
    for (const auto& [source, target] : mentionOrder) {
      Status s = insertRelation(mindId, source, target, true, "");
      if (!s.isOk()) return s;
    }
    return Status::ok();
  }

  // Writes the node, and for links and files also a resources row that holds the address. A file
  // gets an uploads record as well. A note stops after the node. The legacy uuid is kept in the
  // node's data as transferredFrom.
  Status insertNode(const std::string& mindId, const TransferredItem& item, const NodeRow& n,
                    const std::string& contents) {
    auto st = statement(
        "INSERT INTO nodes (id, mind_id, type, name, description, contents, color, icon,"
        " thumbnail, suggestion, applied, rejected, labels, data, created_by, updated_by,"
        " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '', ?5, NULL, ?6, NULL, 0, 0, 0, ?7,"
        " ?8, ?9, ?9, ?10, ?11)");
    if (!st.isOk()) return st.status();
    db::Statement& s = *st.value();
    bool resource = n.kind != "note";
    std::string url, type, icon;
    // copyFiles has succeeded by now, so every file item has an entry here, and its address is
    // built from the new key and not from the legacy url.
    auto file = files_.find(n.uuid);
    if (n.kind == "link") {
      url = n.url;
      type = std::string(resourceTypeName(linkType(url)));
      icon = iconFor(url);
    } else if (file != files_.end()) {
      url = context_.fileUrl(file->second.key);
      type = std::string(resourceTypeName(fileType(file->second.contentType)));
      icon = iconFor(file->second.contentType);
    }
    s.bindText(1, item.id).bindText(2, mindId);
    s.bindText(3, std::string(nodeTypeName(resource ? NodeType::kResource : NodeType::kNote)));
    s.bindText(4, item.name).bindText(5, contents);
    s.bindText(6, resource ? icon : std::string("NoteDefault"));
    s.bindText(7, n.labels.empty() ? "[]" : n.labels);
    json::Writer data;
    data.StartObject();
    data.Key("transferredFrom");
    data.String(n.uuid);
    data.EndObject();
    s.bindText(8, data.str()).bindText(9, job_.userId);
    // The legacy dates are kept where they exist. A missing creation date falls back to the time
    // of the run, and a missing update date falls back to the creation date, so an item with no
    // dates carries the same time twice.
    std::string created = n.createdAt.empty() ? nowText_ : n.createdAt;
    s.bindText(10, created).bindText(11, n.updatedAt.empty() ? created : n.updatedAt);
    Status done = db::run(s);
    if (!done.isOk() || !resource) return done;

    if (file != files_.end()) {
      // This row is what makes the copied file count as kept when removeLeftovers looks at its
      // key. It is dated with the time of the run, not with the item's legacy date.
      done = UploadStore(db_).insert(UploadRecord{
          file->second.key, job_.userId, file->second.contentType, file->second.size, nowText_});
      if (!done.isOk()) return done;
    }
    auto rs = statement(
        "INSERT INTO resources (id, mind_id, node_id, url, type, preview_url, enrich_on_the_fly,"
        " data, created_by, updated_by, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL, ?6, ?7, ?7, ?8, ?8)");
    if (!rs.isOk()) return rs.status();
    db::Statement& r = *rs.value();
    r.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, item.id).bindText(4, url);
    r.bindText(5, type);
    if (file != files_.end()) {
      json::Writer fileData;
      fileData.StartObject();
      fileData.Key("mimeType");
      fileData.String(file->second.contentType);
      fileData.Key("size");
      fileData.Int64(file->second.size);
      fileData.EndObject();
      r.bindText(6, fileData.str());
    } else {
      r.bindNull(6);
    }
    r.bindText(7, job_.userId).bindText(8, created);
    return db::run(r);
  }

  // A mention is marked in the name column and has no data. Any other relation has a null name,
  // and its label, if not empty, goes into data, for example {"label":"causes"}.
  Status insertRelation(const std::string& mindId, const std::string& source,
                        const std::string& target, bool mention, const std::string& label) {
    auto st = statement(
        "INSERT INTO relations (id, mind_id, source_node_id, target_node_id, name, data,"
        " created_by, updated_by, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8, ?8)");
    if (!st.isOk()) return st.status();
    db::Statement& r = *st.value();
    r.bindText(1, crypto::newUuid()).bindText(2, mindId).bindText(3, source).bindText(4, target);
    if (mention) {
      r.bindText(5, "mention");
    } else {
      r.bindNull(5);
    }
    if (!mention && !label.empty()) {
      json::Writer data;
      data.StartObject();
      data.Key("label");
      data.String(label);
      data.EndObject();
      r.bindText(6, data.str());
    } else {
      r.bindNull(6);
    }
    r.bindText(7, job_.userId).bindText(8, nowText_);
    return db::run(r);
  }

  // Runs inside the same transaction as the new rows, so the domains become transferred and the
  // job completed exactly when the minds become visible. Each domain also records the mind it went
  // into, which in combined mode is the same one for all.
  Status finishJob() {
    for (const auto& d : domains_) {
      auto st = statement(
          "UPDATE legacy_domain SET transferred_at = ?1, transferred_kb_id = ?2"
          " WHERE uuid = ?3 AND transferred_job_id = ?4");
      if (!st.isOk()) return st.status();
      st.value()->bindText(1, nowText_).bindText(2, mindOfDomain_[d.uuid]).bindText(3, d.uuid);
      st.value()->bindText(4, jobId_);
      Status s = db::run(*st.value());
      if (!s.isOk()) return s;
    }
    json::Writer ids;
    ids.StartArray();
    for (const auto& id : mindIds_) ids.String(id);
    ids.EndArray();
    auto st = statement(
        "UPDATE migration_job SET status = 'completed', error = NULL, kb_ids = ?1,"
        " finished_at = ?2 WHERE id = ?3");
    if (!st.isOk()) return st.status();
    st.value()->bindText(1, ids.str()).bindText(2, nowText_).bindText(3, jobId_);
    return db::run(*st.value());
  }

  db::Connection& db_;
  const AppContext& context_;
  std::string jobId_;
  JobRow job_;
  std::vector<DomainRow> domains_;
  std::unordered_map<std::string, CopiedFile> files_;  // by earlier item id
  // Filled by fillMind and read by finishJob, by legacy domain uuid.
  std::map<std::string, std::string> mindOfDomain_;
  std::vector<std::string> mindIds_;
  // SQL text and its prepared statement, searched in order by statement(); the few different texts
  // used here keep that search short.
  std::vector<std::pair<std::string, std::unique_ptr<db::Statement>>> cache_;
  int64_t now_ = 0;
  std::string nowText_;
  bool committed_ = false;
};

// Binds the parameters in list order, starting at ?1, so the list must follow the numbering in the
// SQL text. The job id has to appear in the list wherever the statement needs it.
Status setStatus(db::Connection& db, const std::string& jobId, const char* sql,
                 std::initializer_list<std::string_view> params) {
  auto st = db::prepare(db, sql);
  if (!st.isOk()) return st.status();
  int i = 1;
  for (auto p : params) st.value()->bindText(i++, p);
  (void)jobId;
  return db::run(*st.value());
}

}  // namespace

// The handlers hold the context by reference, so it must outlive the router.
void addLegacyTransferRoutes(Router& router, const AppContext& context) {
  router.add("POST", "/core/time-machine/transfer/domains",
             protect(
                 context,
                 [&context](Request& r, Caller& c, db::Connection& db) {
                   return queueTransfer(context, r, c, db);
                 },
                 true));
  router.add("GET", "/core/time-machine/job/{id}",
             protect(context, [&context](Request& r, Caller& c, db::Connection& db) {
               return jobStatus(context, r, c, db);
             }));
}

// Can be called again for the same job. A job that is still waiting or active is run from the
// start, since an attempt that did not commit left no rows of its transfer behind. An ok result
// means that there is nothing left to do, which includes a job that failed and was recorded as
// failed.
Status runLegacyTransfer(db::Connection& db, const AppContext& context, const std::string& jobId) {
  auto job = readJob(db, jobId);
  if (!job.isOk()) return job.status();
  // Nothing to do for a job that is gone or has ended: its transaction
  // committed before the process that ran it stopped.
  if (!job.value() || job.value()->status == "completed" || job.value()->status == "failed") {
    return Status::ok();
  }
  std::string now = isoTime(context.nowMs());
  Status s = setStatus(db, jobId,
                       "UPDATE migration_job SET status = 'active', started_at = ?1 WHERE id = ?2",
                       {now, jobId});
  if (!s.isOk()) return s;
  {
    // The inner scope ends the transfer before its failure is handled: its destructor deletes the
    // copied files and lets go of its prepared statements before the next transaction begins.
    Transfer transfer(db, context, jobId, *job.value());
    s = transfer.run();
  }
  if (s.isOk()) return s;
  // Try again later while the database is out of reach; any other failure
  // ends the job and gives its domains back.
  if (s.code() == Status::Code::kUnavailable) return s;
  std::fprintf(stderr, "server: transfer %s failed: %s\n", jobId.c_str(), s.message().c_str());
  // The failed status and the release of the domains are committed together, so a job does not
  // show as failed while its domains are still blocked. The user can then queue them again.
  auto tx = db::Transaction::begin(db, db::TransactionMode::kWrite);
  if (!tx.isOk()) return tx.status();
  Status f = setStatus(db, jobId,
                       "UPDATE migration_job SET status = 'failed', error = ?1, finished_at = ?2"
                       " WHERE id = ?3",
                       {s.message(), isoTime(context.nowMs()), jobId});
  if (f.isOk()) {
    f = setStatus(db, jobId,
                  "UPDATE legacy_domain SET transferred_job_id = NULL"
                  " WHERE transferred_job_id = ?1 AND transferred_at IS NULL",
                  {jobId});
  }
  if (f.isOk()) f = tx.value().commit();
  return f;
}

// Connects the queue to the transfer: the payload that queueTransfer enqueued gives the job id,
// and the returned status tells the runner how the attempt went. The context is held by reference
// and must outlive the runner.
void handleLegacyTransfers(JobRunner& runner, const AppContext& context) {
  runner.handle(kLegacyTransferJobKind, [&context](db::Connection& db, const Job& job) {
    auto payload = json::parse(job.payload);
    std::string id = payload.isOk() ? json::getString(payload.value(), "jobId") : "";
    if (id.empty()) return Status::ok();  // nothing this handler can run
    return runLegacyTransfer(db, context, id);
  });
}

}  // namespace corvexa::server
