// DOS path texts on the host: drive letters mapped through LOGTALY_DRIVE_X, "\" or "/"
// separators, and names matched without regard to case.
#pragma once

#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"

// A FileSystem whose paths are DOS path texts, resolved onto another FileSystem.
// A path on an unmapped drive names no file: every operation on it fails. A relative
// drive mapping is taken from the host's current directory at construction. (On Windows
// the real environment maps each existing drive to itself unless LOGTALY_DRIVE_X is set.)
struct DosFileSystem : FileSystem {
  DosFileSystem(FileSystem* host, const Environment* env);

  // The host path a DOS path text names (for a file that may not exist yet: the
  // directories are matched, and a new last name keeps its case). False for a path on
  // an unmapped drive.
  bool Resolve(const std::string& dos_path, std::string* host_path) const;

  // (FileSystem operations, each on Resolve of its path text.)
  std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> Create(const std::string& path, std::string* err) override;
  std::unique_ptr<OutputFile> OpenAppend(const std::string& path, std::string* err) override;
  // *path is the DOS path text: `prefix` + the host's tag + `suffix`.
  std::unique_ptr<OutputFile> CreateTemporary(const std::string& prefix, const std::string& suffix,
                                              std::string* path, std::string* err) override;
  std::unique_ptr<FileLock> LockFile(const std::string& path, int wait_ms, bool* held_elsewhere,
                                     std::string* err) override;
  bool Stat(const std::string& path, FileInfo* info, std::string* err) override;
  bool Remove(const std::string& path, std::string* err) override;
  bool Rename(const std::string& from, const std::string& to, std::string* err) override;
  bool SyncDirectory(const std::string& dir, std::string* err) override;
  bool CopyOwnerAndMode(const std::string& from, const std::string& to, std::string* err) override;
  bool RealPath(const std::string& path, std::string* real, std::string* err) override;
  bool ListDirectory(const std::string& dir, std::vector<std::string>* names,
                     std::string* err) override;
  std::string CurrentDirectory() override;
  bool ChangeDirectory(const std::string& path, std::string* err) override;
  void LetWritersFinish() override { host_->LetWritersFinish(); }
  bool LockDirectory(const std::string& dir, bool* held_elsewhere, std::string* err) override;

 private:
  FileSystem* host_;
  const Environment* env_;
  std::string start_directory_;  // the host's current directory at construction
};

// The drive letter (capital) of a path text on a drive without its LOGTALY_DRIVE_X, or 0.
char UnmappedDrive(const std::string& dos_path, const Environment& env);
// "Drive X: is not mapped: set LOGTALY_DRIVE_X to its host directory."
std::string UnmappedDriveMessage(char drive);
