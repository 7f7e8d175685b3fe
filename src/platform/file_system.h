// Everything the programs need from the file system, so the logic can be tested in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_path.h"

// What Stat learns about a path.
struct FileInfo {
  bool exists = false;
  bool is_directory = false;
  bool is_symlink = false;  // the path itself is a symbolic link (Stat follows it for the rest)
  bool is_regular = false;  // a regular file: not a directory, FIFO, socket or device
  // Marked read-only: on POSIX, no write bit in the mode for the class the user falls in
  // (owner, group or other, whoever the user is); elsewhere, the read-only attribute.
  bool read_only = false;
  uint64_t size = 0;
  int64_t mtime_ns = 0;  // modification time, nanoseconds since the epoch
};

// A file open for reading, read front to back in blocks.
struct InputFile {
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`. Returns the count read, 0 at the end of the
  // file, or -1 on failure (with `err` filled).
  virtual int64_t Read(char* buffer, size_t size, std::string* err) = 0;
  // Reads from a given offset of the open file, whatever its name now names (pread).
  // Returns as Read does.
  virtual int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err);
};

// An exclusive lock on an open file, given up when this is destroyed.
struct FileLock {
  virtual ~FileLock() = default;
};

// The reason given for a name that is there but is no regular file.
extern const char kNotRegularFile[];  // "not a regular file"
// The reason HardLink gives where the file system has no second names for a file (FAT).
extern const char kNoHardLinks[];  // "hard links not supported here"

// A file open for writing. Every operation reports failure; callers never ignore it.
struct OutputFile {
  virtual ~OutputFile() = default;
  virtual bool Write(std::string_view bytes, std::string* err) = 0;
  // Flushes what was written to the disk itself (fsync).
  virtual bool Sync(std::string* err) = 0;
  virtual bool Close(std::string* err) = 0;
  // Asks that what is written from now on go to the disk while the writing goes on, so
  // that a later Sync has little left to do. A hint: where the system has no call for it,
  // nothing happens and Sync does it all.
  virtual void WriteBackAsWritten() {}
  // As WriteBackAsWritten, for a file that will be synced: what is written is also
  // flushed to the disk itself every so often, on a thread, while the writing goes on, so
  // that a disk with a cache of its own (a virtual machine's) writes it meanwhile. A hint;
  // Sync still flushes it all, and reports a failure of those flushes.
  virtual void SyncAsWritten() { WriteBackAsWritten(); }
  // Tells that the file will grow to about `size` bytes, so that the system can set the
  // room aside at once, which costs it far less than finding it block by block as the
  // file grows. A hint: room set aside past the file's end is given back at Sync (or at
  // Close), and where the system has no call for it nothing happens.
  virtual void Reserve(uint64_t size) { (void)size; }
  // Appends the next `size` bytes of `from` (read as Read does). Returns the count
  // copied, which is less at the end of `from`, or -1 on failure (with `err`). The host's
  // files are copied by the system itself where it can.
  virtual int64_t CopyFrom(InputFile* from, uint64_t size, std::string* err);
};

// Takes every write and keeps nothing: stands in for a file that could not be created,
// once its failure has been warned of, so the writer needs no special case.
struct DiscardFile : OutputFile {
  bool Write(std::string_view, std::string*) override { return true; }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
};

// Takes every write, keeps nothing and counts the bytes: the size a file would have, for a
// check that must write nothing.
struct CountingFile : OutputFile {
  bool Write(std::string_view bytes, std::string*) override {
    size += bytes.size();
    return true;
  }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  uint64_t size = 0;
};

// The host's own file system, on host paths.
struct HostFileSystem {
  virtual ~HostFileSystem() = default;

  // Opening never waits on a FIFO or device: a name that is not a regular file fails
  // with kNotRegularFile, and nothing is done to it.
  virtual std::unique_ptr<InputFile> OpenRead(const HostPath& path, std::string* err) = 0;
  // Creates the file, or empties an existing one.
  virtual std::unique_ptr<OutputFile> Create(const HostPath& path, std::string* err) = 0;
  // Opens for appending, creating the file when it does not exist.
  virtual std::unique_ptr<OutputFile> OpenAppend(const HostPath& path, std::string* err) = 0;
  // Creates a new file named `prefix` + a tag unique to this process and call +
  // `suffix` (see TemporaryName), never an existing one; *path is the name made. Until
  // it is renamed or removed, an interrupted process removes it on its way out.
  virtual std::unique_ptr<OutputFile> CreateTemporary(const HostPath& prefix,
                                                      const std::string& suffix, HostPath* path,
                                                      std::string* err) = 0;
  // Takes an exclusive lock on the regular file a path names, waiting up to `wait_ms`
  // milliseconds while another process holds it, and makes sure the path still names
  // the file locked. Null on failure, with *held_elsewhere set when the wait ran out.
  virtual std::unique_ptr<FileLock> LockFile(const HostPath& path, int wait_ms,
                                             bool* held_elsewhere, std::string* err) = 0;

  // Fills `info`; a missing path is not a failure (info->exists is false).
  virtual bool Stat(const HostPath& path, FileInfo* info, std::string* err) = 0;
  virtual bool Remove(const HostPath& path, std::string* err) = 0;
  // Replaces `to` by `from` in one step (rename(2)).
  virtual bool Rename(const HostPath& from, const HostPath& to, std::string* err) = 0;
  // Gives the file `from` names a second name `to`, which must not exist yet (link(2)):
  // one file under both, whatever happens to either name. Fails with kNoHardLinks where
  // the file system has no such names.
  virtual bool HardLink(const HostPath& from, const HostPath& to, std::string* err) = 0;
  // Flushes a directory's entries to disk, after a rename in it.
  virtual bool SyncDirectory(const HostPath& dir, std::string* err) = 0;
  // Makes a directory (its parent must exist); one already there is no failure.
  virtual bool MakeDirectory(const HostPath& dir, std::string* err) = 0;
  // Gives `to` the permission bits of `from` and, when running as root, its owner and group.
  virtual bool CopyOwnerAndMode(const HostPath& from, const HostPath& to, std::string* err) = 0;
  // The absolute path of the file a path names, with every symbolic link followed.
  virtual bool RealPath(const HostPath& path, HostPath* real, std::string* err) = 0;
  // The names in a directory, without "." and "..", in no particular order.
  virtual bool ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                             std::string* err) = 0;

  // The absolute path of the current directory.
  virtual HostPath CurrentDirectory() = 0;
  virtual bool ChangeDirectory(const HostPath& path, std::string* err) = 0;

  // Takes a non-blocking exclusive lock on a directory for the rest of the process.
  // Returns false with *held_elsewhere set when another process holds it.
  virtual bool LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) = 0;

  // Waits a moment, so that a process which opened a file just before it was renamed can
  // finish the write it was making. In memory there is nothing to wait for.
  virtual void LetWritersFinish() {}

  // A DOS name (CP437 bytes) as a name of this host, to join to a host path; and a name
  // the host listed as a DOS name. Here, as on POSIX, the same bytes: names are bytes.
  // Where the host's names are characters (Windows), CP437 stands for them, and one CP437
  // lacks reads as "?", which no DOS name holds.
  virtual std::string HostNameFor(const std::string& dos_name) { return dos_name; }
  virtual std::string DosNameFor(const std::string& host_name) { return host_name; }
};

// The file system the programs work on: paths are DOS path texts (a drive letter or not,
// "\" or "/" separators, names without regard to case), resolved onto the host's by
// DosFileSystem. The operations are the host's, each on the file a path text names; what
// is not a DOS name (the start directory, what a link leads to) is a HostPath.
struct FileSystem {
  virtual ~FileSystem() = default;

  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* err) = 0;
  virtual std::unique_ptr<OutputFile> Create(const std::string& path, std::string* err) = 0;
  virtual std::unique_ptr<OutputFile> OpenAppend(const std::string& path, std::string* err) = 0;
  // *path is the DOS path text: `prefix` + the host's tag + `suffix`.
  virtual std::unique_ptr<OutputFile> CreateTemporary(const std::string& prefix,
                                                      const std::string& suffix, std::string* path,
                                                      std::string* err) = 0;
  virtual std::unique_ptr<FileLock> LockFile(const std::string& path, int wait_ms,
                                             bool* held_elsewhere, std::string* err) = 0;
  virtual bool Stat(const std::string& path, FileInfo* info, std::string* err) = 0;
  virtual bool Remove(const std::string& path, std::string* err) = 0;
  virtual bool Rename(const std::string& from, const std::string& to, std::string* err) = 0;
  virtual bool SyncDirectory(const std::string& dir, std::string* err) = 0;
  virtual bool CopyOwnerAndMode(const std::string& from, const std::string& to,
                                std::string* err) = 0;
  // The absolute host path of the file a path text names, every symbolic link followed.
  virtual bool RealPath(const std::string& path, HostPath* real, std::string* err) = 0;
  virtual bool ListDirectory(const std::string& dir, std::vector<std::string>* names,
                             std::string* err) = 0;
  // The host's current directory.
  virtual HostPath CurrentDirectory() = 0;
  virtual bool ChangeDirectory(const std::string& path, std::string* err) = 0;
  virtual bool LockDirectory(const std::string& dir, bool* held_elsewhere, std::string* err) = 0;

  // The host path a path text names (for a file that may not exist yet: the directories
  // are matched, and a new last name keeps its case). False for a path on an unmapped
  // drive, with the same error as every operation on it, and when a directory on the way
  // can't be listed.
  virtual bool Resolve(const std::string& path, HostPath* host_path, std::string* err) const = 0;
  // The host file system the path texts are resolved onto, for the files past a
  // resolved path.
  virtual HostFileSystem* host() = 0;
};

// Reads a whole file (for small files: configuration, records, menus). False on failure.
bool ReadWholeFile(FileSystem* fs, const std::string& path, std::string* contents,
                   std::string* err);
// The same, failing with "too large (more than N MiB)" past `limit` bytes (N = limit in MiB).
bool ReadWholeFileUpTo(FileSystem* fs, const std::string& path, uint64_t limit,
                       std::string* contents, std::string* err);
// The same on the host's own file system.
bool ReadWholeFile(HostFileSystem* fs, const HostPath& path, std::string* contents,
                   std::string* err);

// The tag CreateTemporary puts between prefix and suffix: the process id and a number,
// "<decimal>-<6 hex digits>".
std::string TemporaryTag(uint64_t process, uint64_t number);
// Whether a name is `prefix` + a temporary tag + `suffix` (letters compared without case).
bool IsTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix);
