// A file written through zlib as one gzip member, which zcat reads after those before it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

// Compresses what is written to it into `inner`. Sync ends the member (nothing may be
// written after it) and syncs `inner`; Close ends it too, and closes `inner`.
class GzipOutput : public OutputFile {
 public:
  explicit GzipOutput(std::unique_ptr<OutputFile> inner);
  ~GzipOutput() override;
  GzipOutput(const GzipOutput&) = delete;
  GzipOutput& operator=(const GzipOutput&) = delete;

  bool Write(std::string_view bytes, std::string* err) override;
  bool Sync(std::string* err) override;
  bool Close(std::string* err) override;

 private:
  // Deflates `bytes` (with Z_FINISH: and ends the member) and writes what it gives out.
  bool Deflate(std::string_view bytes, bool finish, std::string* err);

  std::unique_ptr<OutputFile> inner_;
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool ended_ = false;
};
