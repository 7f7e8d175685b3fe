// A host file system that fails the Nth call of a kind, for sweeps of every failing call.
#include "testing/faulty_file_system.h"

namespace {

// Injects failures into a host file system by asking Fails before a call that can fail is handed
// to the inner one. Fails counts the call under the mutex and compares its index with the fault
// set. Opened files come back wrapped, so their reads, writes, syncs and closes go through the
// same counters. A sweep runs once with no fault, then takes its list from EveryFault and tries
// each with a fresh count. The names below stand in the order of FaultKind, which indexes them;
// one left out would shift the rest and leave a null at the end.
const char* const kKindNames[kFaultKinds] = {
    "open for reading",
    "create",
    "open for appending",
    "create temporary",
    "lock file",
    "stat",
    "remove",
    "rename",
    "hard link",
    "sync directory",
    "make directory",
    "copy owner and mode",
    "real path",
    "list directory",
    "change directory",
    "lock directory",
    "read",
    "write",
    "sync",
    "close",
};

// Reads through the file system, which may fail any one read.
struct FaultyInput : InputFile {
  // Keeps a plain pointer to the file system, which must outlive the open file; the inner file is
  // owned.
  FaultyInput(FaultyFileSystem* fs, std::unique_ptr<InputFile> inner, std::string path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    // Failing before the inner read leaves the buffer and the file's position as they were, so a
    // later read goes on from the same byte.
    if (fs_->Fails(FaultKind::kRead, path_, err)) return -1;
    return inner_->Read(buffer, size, err);
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
    if (fs_->Fails(FaultKind::kRead, path_, err)) return -1;
    return inner_->ReadAt(offset, buffer, size, err);
  }
  FaultyFileSystem* fs_;
  std::unique_ptr<InputFile> inner_;
  std::string path_;
};

// Writes through the file system, which may fail any one write, sync or close. CopyFrom is
// the base one, so a copy's reads and writes count as such.
struct FaultyOutput : OutputFile {
  FaultyOutput(FaultyFileSystem* fs, std::unique_ptr<OutputFile> inner, std::string path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
  bool Write(std::string_view bytes, std::string* err) override {
    // An injected failure writes none of the bytes; a partial write is not imitated.
    if (fs_->Fails(FaultKind::kWrite, path_, err)) return false;
    return inner_->Write(bytes, err);
  }
  bool Sync(std::string* err) override {
    if (fs_->Fails(FaultKind::kSync, path_, err)) return false;
    return inner_->Sync(err);
  }
  bool Close(std::string* err) override {
    // A failed close has closed the file all the same, as close(2) has.
    if (fs_->Fails(FaultKind::kClose, path_, err)) {
      // The inner file's own error goes to a scratch string, so that `err` keeps the fault's
      // reason.
      std::string ignored;
      inner_->Close(&ignored);
      return false;
    }
    return inner_->Close(err);
  }
  // These three calls have no way to report an error, so they are neither counted nor failed.
  void WriteBackAsWritten() override { inner_->WriteBackAsWritten(); }
  void SyncAsWritten() override { inner_->SyncAsWritten(); }
  void Reserve(uint64_t size) override { inner_->Reserve(size); }
  FaultyFileSystem* fs_;
  std::unique_ptr<OutputFile> inner_;
  std::string path_;
};

}  // namespace

const char* FaultKindName(FaultKind kind) { return kKindNames[static_cast<int>(kind)]; }

void FaultyFileSystem::SetFault(const Fault& fault) {
  // Only the fault changes; the counts and the failed paths stay. `nth` therefore counts from the
  // construction of this object: set after three reads, a read fault with nth 1 never hits once,
  // but with from_then_on it hits the next read.
  std::lock_guard<std::mutex> hold(mutex_);
  fault_ = fault;
}

int FaultyFileSystem::calls(FaultKind kind) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_[static_cast<int>(kind)];
}

std::vector<std::string> FaultyFileSystem::failed_paths() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return failed_paths_;
}

// The lock is let go on return, before the caller reaches the inner file system, so a slow inner
// call doesn't hold up other threads. With several threads, which call gets which index depends on
// their timing.
bool FaultyFileSystem::Fails(FaultKind kind, const std::string& path, std::string* err) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Counted before the fault is looked at, so a run without a fault (nth -1) still gives
  // EveryFault its totals.
  const int index = calls_[static_cast<int>(kind)]++;
  if (fault_.nth < 0 || kind != fault_.kind) return false;
  // With nth 1, calls 0, 1, 2 pass, fail, pass; with from_then_on they pass, fail, fail.
  if (index != fault_.nth && !(fault_.from_then_on && index > fault_.nth)) return false;
  failed_paths_.push_back(path);
  if (err) *err = fault_.error;
  return true;
}

std::unique_ptr<InputFile> FaultyFileSystem::OpenRead(const HostPath& path, std::string* err) {
  if (Fails(FaultKind::kOpenRead, path.text, err)) return nullptr;
  std::unique_ptr<InputFile> file = inner_->OpenRead(path, err);
  // A real failure of the inner call keeps its own error and stays out of failed_paths. The null
  // must not be wrapped, or the caller would take it for an open file.
  if (!file) return nullptr;
  return std::make_unique<FaultyInput>(this, std::move(file), path.text);
}

std::unique_ptr<OutputFile> FaultyFileSystem::Create(const HostPath& path, std::string* err) {
  if (Fails(FaultKind::kCreate, path.text, err)) return nullptr;
  std::unique_ptr<OutputFile> file = inner_->Create(path, err);
  if (!file) return nullptr;
  return std::make_unique<FaultyOutput>(this, std::move(file), path.text);
}

std::unique_ptr<OutputFile> FaultyFileSystem::OpenAppend(const HostPath& path, std::string* err) {
  if (Fails(FaultKind::kOpenAppend, path.text, err)) return nullptr;
  std::unique_ptr<OutputFile> file = inner_->OpenAppend(path, err);
  if (!file) return nullptr;
  return std::make_unique<FaultyOutput>(this, std::move(file), path.text);
}

std::unique_ptr<OutputFile> FaultyFileSystem::CreateTemporary(const HostPath& prefix,
                                                              const std::string& suffix,
                                                              HostPath* path, std::string* err) {
  // No name has been made yet at this point, so a failed call is noted as prefix and suffix
  // joined. Once it succeeds, the file's later failures go by the name put in `path`, which must
  // not be null.
  if (Fails(FaultKind::kCreateTemporary, prefix.text + suffix, err)) return nullptr;
  std::unique_ptr<OutputFile> file = inner_->CreateTemporary(prefix, suffix, path, err);
  if (!file) return nullptr;
  return std::make_unique<FaultyOutput>(this, std::move(file), path->text);
}

std::unique_ptr<FileLock> FaultyFileSystem::LockFile(const HostPath& path, int wait_ms,
                                                     bool* held_elsewhere, std::string* err) {
  // Cleared first, so that an injected failure reads as an error and not as a lock held by
  // another.
  if (held_elsewhere) *held_elsewhere = false;
  if (Fails(FaultKind::kLockFile, path.text, err)) return nullptr;
  return inner_->LockFile(path, wait_ms, held_elsewhere, err);
}

bool FaultyFileSystem::Stat(const HostPath& path, FileInfo* info, std::string* err) {
  if (Fails(FaultKind::kStat, path.text, err)) return false;
  return inner_->Stat(path, info, err);
}

bool FaultyFileSystem::Remove(const HostPath& path, std::string* err) {
  if (Fails(FaultKind::kRemove, path.text, err)) return false;
  return inner_->Remove(path, err);
}

bool FaultyFileSystem::Rename(const HostPath& from, const HostPath& to, std::string* err) {
  // Noted by the target name, while HardLink below notes its source.
  if (Fails(FaultKind::kRename, to.text, err)) return false;
  return inner_->Rename(from, to, err);
}

bool FaultyFileSystem::HardLink(const HostPath& from, const HostPath& to, std::string* err) {
  if (Fails(FaultKind::kHardLink, from.text, err)) return false;
  return inner_->HardLink(from, to, err);
}

bool FaultyFileSystem::SyncDirectory(const HostPath& dir, std::string* err) {
  if (Fails(FaultKind::kSyncDirectory, dir.text, err)) return false;
  return inner_->SyncDirectory(dir, err);
}

bool FaultyFileSystem::MakeDirectory(const HostPath& dir, std::string* err) {
  if (Fails(FaultKind::kMakeDirectory, dir.text, err)) return false;
  return inner_->MakeDirectory(dir, err);
}

bool FaultyFileSystem::CopyOwnerAndMode(const HostPath& from, const HostPath& to,
                                        std::string* err) {
  // The file to be changed is the one noted, not the one copied from.
  if (Fails(FaultKind::kCopyOwnerAndMode, to.text, err)) return false;
  return inner_->CopyOwnerAndMode(from, to, err);
}

bool FaultyFileSystem::RealPath(const HostPath& path, HostPath* real, std::string* err) {
  if (Fails(FaultKind::kRealPath, path.text, err)) return false;
  return inner_->RealPath(path, real, err);
}

bool FaultyFileSystem::ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                                     std::string* err) {
  if (Fails(FaultKind::kListDirectory, dir.text, err)) return false;
  return inner_->ListDirectory(dir, names, err);
}

bool FaultyFileSystem::ChangeDirectory(const HostPath& path, std::string* err) {
  if (Fails(FaultKind::kChangeDirectory, path.text, err)) return false;
  return inner_->ChangeDirectory(path, err);
}

bool FaultyFileSystem::LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) {
  // As in LockFile, an injected failure must not look like a directory locked elsewhere.
  if (held_elsewhere) *held_elsewhere = false;
  if (Fails(FaultKind::kLockDirectory, dir.text, err)) return false;
  return inner_->LockDirectory(dir, held_elsewhere, err);
}

std::vector<Fault> EveryFault(const FaultyFileSystem& clean, const std::string& error) {
  std::vector<Fault> faults;
  for (int k = 0; k < kFaultKinds; ++k) {
    const FaultKind kind = static_cast<FaultKind>(k);
    // A kind never called adds nothing. Two stats and one remove give (2 + 1) * 2 = 6 faults, in
    // the order of FaultKind, with "once" before "on" for each call.
    for (int n = 0; n < clean.calls(kind); ++n)
      for (const bool on : {false, true}) faults.push_back({kind, n, on, error});
  }
  return faults;
}

std::string DescribeFault(const Fault& fault) {
  return std::string(FaultKindName(fault.kind)) + " " + std::to_string(fault.nth) +
         (fault.from_then_on ? " on" : " once");
}
