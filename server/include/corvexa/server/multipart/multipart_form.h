// MultipartForm: a MultipartSink that keeps a form's text fields in memory and
// streams its file parts to temporary files, so an upload never sits whole in
// memory.
//
// Temporary files get random names (mode 0600) in the directory given, never
// a name derived from the client's file name. Files not taken with keepFile()
// are deleted when the form is destroyed, so a refused or failed upload
// leaves nothing behind.
//
// Not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corvexa/model/status.h"
#include "corvexa/server/multipart/multipart_parser.h"

namespace corvexa::server {

struct FormField {
  std::string name;
  std::string value;
};

struct FormFile {
  std::string fieldName;
  std::string fileName;  // as the client sent it: never use it as a path
  std::string contentType;
  std::filesystem::path path;  // the temporary file
  uint64_t size = 0;
};

class MultipartForm : public MultipartSink {
 public:
  // `tempDir` must exist and lie on the file system where kept files go.
  // A text field longer than `maxFieldBytes` stops parsing with kTooLarge.
  explicit MultipartForm(std::filesystem::path tempDir, size_t maxFieldBytes = 64 * 1024);
  ~MultipartForm() override;
  MultipartForm(const MultipartForm&) = delete;
  MultipartForm& operator=(const MultipartForm&) = delete;

  MultipartError onPartBegin(const PartInfo& part) override;
  MultipartError onPartData(std::string_view bytes) override;
  MultipartError onPartEnd() override;

  const std::vector<FormField>& fields() const { return fields_; }
  const std::vector<FormFile>& files() const { return files_; }
  // The first field called `name`, or null.
  const FormField* field(std::string_view name) const;

  // Moves file `index` to `destination` (a rename: same file system), so it
  // outlives the form. Fails with kIoError when the rename fails.
  Status keepFile(size_t index, const std::filesystem::path& destination);

 private:
  void closeCurrent();

  std::filesystem::path tempDir_;
  size_t maxFieldBytes_;
  std::vector<FormField> fields_;
  std::vector<FormFile> files_;
  std::vector<bool> kept_;
  int fd_ = -1;  // the file part being written, or -1
  bool inField_ = false;
};

}  // namespace corvexa::server
