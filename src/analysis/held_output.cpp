// Output that must wait for its turn: kept in memory up to a bound, then in a temporary
// file of its own beside the run log, and handed on in order when its turn comes.
#include "analysis/held_output.h"

#include <utility>

HeldOutput::HeldOutput(FileSystem* fs, std::string spill_prefix, size_t memory_limit)
    : fs_(fs), prefix_(std::move(spill_prefix)), limit_(memory_limit) {}

HeldOutput::~HeldOutput() {
  // A spill file that can't be removed harms nothing: the next run removes it.
  std::string err;
  if (!spill_path_.empty()) {
    if (spill_) spill_->Close(&err);
    fs_->Remove(spill_path_, &err);
  }
}

bool HeldOutput::Write(std::string_view bytes, std::string* err) {
  if (spill_) {
    if (spill_->Write(bytes, err)) {
      spilled_bytes_ += bytes.size();
      return true;
    }
    // What the spill file did not take stays in memory after what it did.
    spill_failed_ = true;
    memory_.append(bytes);
    return true;
  }
  if (spill_failed_ || memory_.size() + bytes.size() <= limit_) {
    memory_.append(bytes);
    return true;
  }
  std::string spill_err;
  spill_ = fs_->CreateTemporary(prefix_, kSpillSuffix, &spill_path_, &spill_err);
  if (spill_ && spill_->Write(memory_, &spill_err) && spill_->Write(bytes, &spill_err)) {
    spilled_bytes_ = memory_.size() + bytes.size();
    std::string().swap(memory_);
    return true;
  }
  // Kept in memory from here on; a spill file half written is not trusted.
  if (spill_) {
    spill_->Close(&spill_err);
    spill_.reset();
    fs_->Remove(spill_path_, &spill_err);
    spill_path_.clear();
  }
  spill_failed_ = true;
  memory_.append(bytes);
  return true;
}

bool HeldOutput::HandOn(const std::function<void(std::string_view)>& put, std::string* err) {
  bool ok = true;
  if (spill_) {
    std::string e;
    if (!spill_->Close(&e)) ok = false;
    spill_.reset();
    std::unique_ptr<InputFile> back = ok ? fs_->OpenRead(spill_path_, &e) : nullptr;
    ok = back != nullptr;
    uint64_t read = 0;
    if (back) {
      std::string block(1 << 20, '\0');
      // Only what the spill file took: a write that failed in it went on in memory.
      while (read < spilled_bytes_) {
        const uint64_t left = spilled_bytes_ - read;
        const int64_t got = back->Read(&block[0], left < block.size() ? left : block.size(), &e);
        if (got < 0) ok = false;
        if (got <= 0) break;
        put(std::string_view(block.data(), static_cast<size_t>(got)));
        read += static_cast<uint64_t>(got);
      }
      if (ok && read != spilled_bytes_) {
        ok = false;
        e = "shorter than it was written";
      }
    }
    if (!ok && err) *err = spill_path_ + ": " + e;
    std::string remove_err;
    fs_->Remove(spill_path_, &remove_err);
    spill_path_.clear();
  }
  if (!memory_.empty()) put(memory_);
  std::string().swap(memory_);
  return ok;
}

bool HeldOutput::HandOnTo(OutputFile* to, bool* write_failed, std::string* err) {
  *write_failed = false;
  bool ok = true;
  if (spill_) {
    std::string e;
    ok = spill_->Close(&e);
    spill_.reset();
    std::unique_ptr<InputFile> back = ok ? fs_->OpenRead(spill_path_, &e) : nullptr;
    if (!back) {
      ok = false;
    } else {
      const int64_t copied = to->CopyFrom(back.get(), spilled_bytes_, &e);
      if (copied < 0) {
        // Which side failed: a read error names the spill file, a write error the target.
        ok = false;
        *write_failed = true;
      } else if (static_cast<uint64_t>(copied) != spilled_bytes_) {
        ok = false;
        e = "shorter than it was written";
      }
    }
    if (!ok && err) *err = *write_failed ? e : spill_path_ + ": " + e;
    std::string remove_err;
    fs_->Remove(spill_path_, &remove_err);
    spill_path_.clear();
  }
  if (ok && !memory_.empty() && !to->Write(memory_, err)) {
    ok = false;
    *write_failed = true;
  }
  std::string().swap(memory_);
  return ok;
}

void RemoveLeftSpills(FileSystem* fs, const std::vector<std::string>& spill_prefixes) {
  std::vector<std::string> names;
  std::string err;
  if (!fs->ListDirectory(".", &names, &err)) return;
  for (const std::string& name : names)
    for (const std::string& prefix : spill_prefixes)
      if (IsTemporaryName(name, prefix, kSpillSuffix) && !fs->Remove(name, &err)) {
        // Left for a later run; it harms nothing.
      }
}
