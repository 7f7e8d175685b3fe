// DOS path texts on the host: drive letters mapped through LOGTALY_DRIVE_X, "\" or "/"
// separators, and names matched without regard to case.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"

// The FileSystem of DOS path texts, resolved onto a HostFileSystem. A path on an
// unmapped drive names no file: every operation on it fails with that drive's error (see
// UnmappedDriveHint). A relative drive mapping is taken from the host's current directory
// at construction. (On Windows the real environment maps each existing drive to itself
// unless LOGTALY_DRIVE_X is set.)
struct DosFileSystem : FileSystem {
  DosFileSystem(HostFileSystem* host, const Environment* env);

  // (FileSystem operations, each on Resolve of its path text.)
  std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> Create(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> OpenAppend(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> CreateTemporary(const std::string& prefix, const std::string& suffix,
                                              std::string* path, std::string* err) override;
  std::unique_ptr<FileLock> LockFile(const std::string& path, int wait_ms, bool* held_elsewhere,
                                     std::string* err) override;
  bool Stat(const std::string& path, FileInfo* info, std::string* err) override;
  bool Remove(const std::string& path, std::string* err) override;
  bool Rename(const std::string& from, const std::string& to, std::string* err) override;
  bool SyncDirectory(const std::string& dir, std::string* err) override;
  bool CopyOwnerAndMode(const std::string& from, const std::string& to, std::string* err) override;
  bool RealPath(const std::string& path, HostPath* real, std::string* err) override;
  bool ListDirectory(const std::string& dir, std::vector<std::string>* names,
                     std::string* err) override;
  HostPath CurrentDirectory() override;
  bool ChangeDirectory(const std::string& path, std::string* err) override;
  bool LockDirectory(const std::string& dir, bool* held_elsewhere, std::string* err) override;
  bool Resolve(const std::string& path, HostPath* host_path, std::string* err) const override;
  HostFileSystem* host() override { return host_; }

 private:
  HostFileSystem* host_;
  const Environment* env_;
  HostPath start_directory_;  // the host's current directory at construction
};

// Whether a host path starts from a root: "/" (or, on Windows, "\\" or a drive, "X:").
bool IsAbsoluteHostPath(const std::string& path);

// The line that follows a message about a file: "    HOST PATH: REASON", the host path
// the DOS name `name` stands for, from the root. "" when the name can't be resolved (a
// path on an unmapped drive: the drive hint follows instead). A DOS name alone gives no
// clue when the drive mapping or the current directory is not what the sysop thinks.
std::string FileDetailLine(FileSystem* fs, const std::string& name, const std::string& reason);

// The line that follows an error of DosFileSystem for a path on an unmapped drive:
// "Drive X: is not mapped: set LOGTALY_DRIVE_X to its host directory."; "" for any
// other error.
std::string UnmappedDriveHint(const std::string& err);
// Shows that line on standard error after such an error; nothing after any other.
void ShowUnmappedDriveHint(Console* console, const std::string& err);
