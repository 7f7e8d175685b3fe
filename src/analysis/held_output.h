// Output that must wait for its turn: kept in memory up to a bound, then in a temporary
// file of its own beside the run log, and handed on in order when its turn comes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// The spill files' names: the file they wait for + "." + a temporary tag + ".spl", in the
// current directory (beside the run log), e.g. "logtaly.log.4711-0a1b2c.spl".
inline const char kSpillSuffix[] = ".spl";

// Takes writes like a file; what would pass `memory_limit` goes to a spill file, and the
// memory is given back. A spill file that can't be made or written leaves the bytes in
// memory: nothing is ever lost to it.
class HeldOutput : public OutputFile {
 public:
  // `spill_prefix`: the spill file's name up to its tag ("logtaly.log.").
  HeldOutput(FileSystem* fs, std::string spill_prefix, size_t memory_limit);
  ~HeldOutput() override;  // removes the spill file
  bool Write(std::string_view bytes, std::string* err) override;
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }

  // Hands everything written, in order, to `put`, then removes the spill file. False
  // (with `err` naming the spill file) when the spill file can't be read back.
  bool HandOn(const std::function<void(std::string_view)>& put, std::string* err);
  // The same, appended to `to` (whose own buffered bytes are written already): a spill
  // file is copied by the system where it can. False (with `err`) when the spill file
  // can't be read back or `to` can't be written; `write_failed` tells which.
  bool HandOnTo(OutputFile* to, bool* write_failed, std::string* err);
  bool spilled() const { return spill_ != nullptr; }

 private:
  FileSystem* fs_;
  std::string prefix_;
  size_t limit_;
  std::string memory_;  // what was written before the spill, or after a spill failed
  std::unique_ptr<OutputFile> spill_;
  std::string spill_path_;
  bool spill_failed_ = false;
  uint64_t spilled_bytes_ = 0;
};

// Removes the spill files a killed run left in the current directory, for each of the
// files they waited for ("logtaly.log."). Only while this run holds the directory.
void RemoveLeftSpills(FileSystem* fs, const std::vector<std::string>& spill_prefixes);
