/*
 * Collects the parts of a multipart body, holding plain fields in memory and writing files to
 * temporary files. Each part goes through onPartBegin, any number of onPartData calls and
 * onPartEnd, with inField_ and fd_ telling where its bytes go. The form owns its temporary files
 * until keepFile moves them away.
 */
#include "corvexa/server/multipart/multipart_form.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "corvexa/server/http/text_check.h"

namespace corvexa::server {

MultipartForm::MultipartForm(std::filesystem::path tempDir, size_t maxFieldBytes)
    : tempDir_(std::move(tempDir)), maxFieldBytes_(maxFieldBytes) {}

MultipartForm::~MultipartForm() {
  closeCurrent();
  for (size_t i = 0; i < files_.size(); ++i) {
    // Files handed over by keepFile stay; the others are deleted with the form.
    if (!kept_[i]) ::unlink(files_[i].path.c_str());
  }
}

void MultipartForm::closeCurrent() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

MultipartError MultipartForm::onPartBegin(const PartInfo& part) {
  if (!isCleanText(part.name) || (part.fileName && !isCleanText(*part.fileName))) {
    return MultipartError::kBadText;
  }
  if (!part.fileName) {
    fields_.push_back({part.name, {}});
    inField_ = true;
    return MultipartError::kNone;
  }
  inField_ = false;
  // mkstemp creates the file exclusively, with mode 0600 and a random name.
  std::string pattern = (tempDir_ / "upload-XXXXXX").string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "upload: cannot create a temporary file in %s: errno %d\n",
                 tempDir_.c_str(), errno);
    return MultipartError::kStorage;
  }
  fd_ = fd;
  // mkostemp has replaced the X's in pattern, so this is the file's real path. files_ and kept_
  // grow together because they share indexes.
  files_.push_back({part.name, *part.fileName, part.contentType, pattern, 0});
  kept_.push_back(false);
  return MultipartError::kNone;
}

MultipartError MultipartForm::onPartData(std::string_view bytes) {
  if (inField_) {
    std::string& value = fields_.back().value;
    // Counts the whole value, not just this piece: with a limit of 10 and 6 bytes held, 4 more fit
    // and 5 are refused.
    if (value.size() + bytes.size() > maxFieldBytes_) return MultipartError::kTooLarge;
    value.append(bytes);
    return MultipartError::kNone;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "upload: cannot write a temporary file: errno %d\n", errno);
      return MultipartError::kStorage;
    }
    // write may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
    files_.back().size += static_cast<uint64_t>(n);
  }
  return MultipartError::kNone;
}

MultipartError MultipartForm::onPartEnd() {
  // The text is checked once whole, as a piece can end anywhere in it.
  if (inField_ && !isCleanText(fields_.back().value)) return MultipartError::kBadText;
  inField_ = false;
  if (fd_ >= 0) {
    int rc = ::close(fd_);
    // Cleared before rc is tested, so closeCurrent can't close the same descriptor again.
    fd_ = -1;
    if (rc != 0) return MultipartError::kStorage;
  }
  return MultipartError::kNone;
}

// If a name was sent twice, the first field wins.
const FormField* MultipartForm::field(std::string_view name) const {
  for (const auto& f : fields_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// rename can't cross file systems, so destination has to be on the same one as the temporary
// directory. After a failure the file is still the form's to delete.
Status MultipartForm::keepFile(size_t index, const std::filesystem::path& destination) {
  if (index >= files_.size() || kept_[index]) return Status::invalidArgument("no such file part");
  std::error_code ec;
  std::filesystem::rename(files_[index].path, destination, ec);
  if (ec) return Status::ioError("cannot keep an uploaded file: " + ec.message());
  files_[index].path = destination;
  kept_[index] = true;
  return Status::ok();
}

}  // namespace corvexa::server
