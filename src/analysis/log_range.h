// A stretch of an open log read as a file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

// Reads the bytes [from, to) of an open file with ReadAt, whatever was read from it
// before: a log is read no further than the size measured under its lock, so bytes a
// node appends meanwhile are left for the next run whole.
struct LogRange : InputFile {
  LogRange(InputFile* file, uint64_t from, uint64_t to) : file_(file), at_(from), to_(to) {}
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    if (at_ >= to_) return 0;
    if (size > to_ - at_) size = static_cast<size_t>(to_ - at_);
    const int64_t got = file_->ReadAt(at_, buffer, size, err);
    if (got > 0) at_ += static_cast<uint64_t>(got);
    return got;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
    if (offset >= to_) return 0;
    if (size > to_ - offset) size = static_cast<size_t>(to_ - offset);
    return file_->ReadAt(offset, buffer, size, err);
  }
  // Whether the reading met `to` (rather than the file's end, or a failure).
  bool AtLimit() const { return at_ >= to_; }

 private:
  InputFile* file_;
  uint64_t at_, to_;
};
