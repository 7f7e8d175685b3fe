// A host file system that fails the Nth call of a kind, for sweeps of every failing call.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

// The kinds of call a fault can hit. Reads count Read and ReadAt of every open file;
// writes, syncs and closes those of every file open for writing.
enum class FaultKind {
  kOpenRead,
  kCreate,  // creating a file, or emptying an existing one
  kOpenAppend,
  kCreateTemporary,
  kLockFile,
  kStat,
  kRemove,
  kRename,
  kHardLink,
  kSyncDirectory,
  kMakeDirectory,
  kCopyOwnerAndMode,
  kRealPath,
  kListDirectory,
  kChangeDirectory,
  kLockDirectory,
  kRead,
  kWrite,
  kSync,
  kClose,
};
constexpr int kFaultKinds = static_cast<int>(FaultKind::kClose) + 1;
const char* FaultKindName(FaultKind kind);

// One fault: the `nth` call of a kind (counting from 0) fails, and with `from_then_on`
// every later one too, each with `error` as its reason.
struct Fault {
  FaultKind kind = FaultKind::kOpenRead;
  int nth = -1;  // -1: no fault
  bool from_then_on = false;
  std::string error = "Input/output error";
};

// Passes every call to another host file system (the memory one, in tests), counting the
// calls of each kind and failing those the fault names. Thread-safe, as the pass's
// workers call it at once.
struct FaultyFileSystem : HostFileSystem {
  explicit FaultyFileSystem(HostFileSystem* inner) : inner_(inner) {}

  void SetFault(const Fault& fault);
  // The calls of a kind so far, failed ones included.
  int calls(FaultKind kind) const;
  // The paths the failed calls were about (for a file's call: the path it was opened by),
  // in order.
  std::vector<std::string> failed_paths() const;

  // Counts a call of a kind; true (with `err` filled) when it is to fail.
  bool Fails(FaultKind kind, const std::string& path, std::string* err);

  std::unique_ptr<InputFile> OpenRead(const HostPath& path, std::string* err) override;
  std::unique_ptr<OutputFile> Create(const HostPath& path, std::string* err) override;
  std::unique_ptr<OutputFile> OpenAppend(const HostPath& path, std::string* err) override;
  std::unique_ptr<OutputFile> CreateTemporary(const HostPath& prefix, const std::string& suffix,
                                              HostPath* path, std::string* err) override;
  std::unique_ptr<FileLock> LockFile(const HostPath& path, int wait_ms, bool* held_elsewhere,
                                     std::string* err) override;
  bool Stat(const HostPath& path, FileInfo* info, std::string* err) override;
  bool Remove(const HostPath& path, std::string* err) override;
  bool Rename(const HostPath& from, const HostPath& to, std::string* err) override;
  bool HardLink(const HostPath& from, const HostPath& to, std::string* err) override;
  bool SyncDirectory(const HostPath& dir, std::string* err) override;
  bool MakeDirectory(const HostPath& dir, std::string* err) override;
  bool CopyOwnerAndMode(const HostPath& from, const HostPath& to, std::string* err) override;
  bool RealPath(const HostPath& path, HostPath* real, std::string* err) override;
  bool ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                     std::string* err) override;
  HostPath CurrentDirectory() override { return inner_->CurrentDirectory(); }
  bool ChangeDirectory(const HostPath& path, std::string* err) override;
  bool LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) override;
  void LetWritersFinish() override { inner_->LetWritersFinish(); }
  std::string HostNameFor(const std::string& dos_name) override {
    return inner_->HostNameFor(dos_name);
  }
  std::string DosNameFor(const std::string& host_name) override {
    return inner_->DosNameFor(host_name);
  }

 private:
  HostFileSystem* inner_;
  mutable std::mutex mutex_;
  Fault fault_;
  int calls_[kFaultKinds] = {};
  std::vector<std::string> failed_paths_;
};

// Every fault a sweep tries after a clean run counted the calls: for each kind, each of
// its calls failing once, and failing from then on.
std::vector<Fault> EveryFault(const FaultyFileSystem& clean, const std::string& error);
// "rename 3 once" / "rename 3 on": what a fault was, for a trace.
std::string DescribeFault(const Fault& fault);
