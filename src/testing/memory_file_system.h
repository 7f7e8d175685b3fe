// An in-memory host file system for tests: files, directories, links, failures on demand.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

struct MemoryFileSystem : HostFileSystem {
  MemoryFileSystem();  // holds "/" only; the current directory is "/"

  // Test set-up. Parent directories are created as needed; paths are host paths.
  void AddFile(const std::string& path, std::string_view bytes);
  void AddDirectory(const std::string& path);
  void AddSymlink(const std::string& path, const std::string& target);
  // A FIFO, socket or device: it is there, and no file operation reads or writes it.
  void AddSpecial(const std::string& path);
  // Makes a path unreadable (OpenRead fails with "Permission denied").
  void MakeUnreadable(const std::string& path);
  // Makes reads of a file fail with "Input/output error" once they reach `at` bytes into
  // it (0: the first read fails); the bytes before it are read as usual.
  void FailReadsFrom(const std::string& path, uint64_t at);
  // Makes a directory refuse new files, removal and renames in it ("Permission denied").
  void MakeReadOnlyDirectory(const std::string& dir);
  // Marks a file read-only, as a mode without the user's write bit or the DOS attribute:
  // Stat tells it; the file can still be written (as by root on POSIX).
  void MakeReadOnly(const std::string& path);
  // From the n-th Write call on (counting from 0, over every file), writes fail with
  // "No space left on device". -1 (the default) never fails.
  void FailWritesFrom(int n);
  // The same for Sync calls of files ("Input/output error") and for Rename calls
  // ("Permission denied").
  void FailSyncsFrom(int n) { fail_syncs_from_ = n; }
  void FailRenamesFrom(int n) { fail_renames_from_ = n; }
  // Makes every Read of a file fail with "Input/output error"; opening it still works.
  void FailReadsOf(const std::string& path);
  // Changes a file's modification time (as a node still writing to its log would).
  void Touch(const std::string& path);
  // Makes LockDirectory on a directory find it held by another process.
  void LockElsewhere(const std::string& dir);
  // Makes LockFile on a file find it held by another process for the whole wait, which
  // takes `wait_ms` at the most (0: no time at all).
  void LockFileElsewhere(const std::string& path, int wait_ms = 0);
  // Appends `bytes` to the file a path names just before the next Rename over it, as a
  // node writing to its log at that moment would.
  void AppendBeforeRenameOver(const std::string& path, std::string bytes);
  // Appends `bytes` to the file a path names once a read of it has reached `at` bytes into
  // it, as a node writing to its log while the pass reads it would.
  void AppendOnceReadTo(const std::string& path, uint64_t at, std::string bytes);
  // Runs `on_sync` at each Sync of a file, outside the file system's lock (a slow disk
  // sleeps there). The pass's threads may sync at once.
  void OnSync(std::function<void()> on_sync) { on_sync_ = std::move(on_sync); }
  // Runs `on_wait` each time LockFile has waited for a file held elsewhere, at the end of
  // the wait.
  void OnLockWait(std::function<void()> on_wait) { on_lock_wait_ = std::move(on_wait); }

  // Inspection.
  bool Exists(const std::string& path) const;
  std::string Contents(const std::string& path) const;  // "" when missing
  std::vector<std::string> AllFiles() const;            // every file path, sorted
  int writes() const { return writes_; }                // Write calls so far
  bool LockedHere(const std::string& path) const;       // by a LockFile of this process
  // Counts from now on the bytes read from the file a path names now (absolute and
  // normalised, not through a link), whatever its name becomes, over all its handles.
  void CountReadsOf(const std::string& path);
  uint64_t bytes_counted() const { return bytes_counted_; }

  // HostFileSystem.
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
  HostPath CurrentDirectory() override;
  bool ChangeDirectory(const HostPath& path, std::string* err) override;
  bool LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) override;

  // (Internal state, public so the file handles can reach it.) The file system operations
  // and the handles' take the mutex: the node log pass's workers use it at once.
  mutable std::recursive_mutex mutex_;
  struct Node {
    enum Kind { kFile, kDirectory, kSymlink, kSpecial } kind = kFile;
    std::string bytes;  // file contents, or a link's target
    int64_t mtime_ns = 0;
    int64_t id = 0;  // the file's identity, kept across renames (an inode number)
    bool unreadable = false;
    bool read_only = false;
  };
  std::map<std::string, Node> nodes_;  // by absolute normalised path
  std::string cwd_ = "/";
  int writes_ = 0;
  int fail_writes_from_ = -1;
  int syncs_ = 0, fail_syncs_from_ = -1;
  int renames_ = 0, fail_renames_from_ = -1;
  std::set<int64_t> failing_reads_;  // ids of files whose reads fail
  int64_t clock_ns_ = 1;
  std::map<std::string, bool> locks_;
  std::map<int64_t, std::string> unlinked_;  // contents of removed files, by id, for open readers
  std::map<int64_t, int> file_locks_;        // ids locked: 1 by this process, 2 elsewhere
  int elsewhere_wait_ms_ = 0;
  std::map<std::string, std::string> append_before_rename_;  // by physical path
  struct PendingGrowth {
    uint64_t at = 0;
    std::string bytes;
  };
  std::map<int64_t, PendingGrowth> append_on_read_;  // by file id
  std::map<int64_t, uint64_t> fail_reads_from_;      // by file id: where reads fail
  int64_t counted_id_ = 0;                           // see CountReadsOf
  uint64_t bytes_counted_ = 0;
  std::function<void()> on_sync_;
  std::function<void()> on_lock_wait_;
  // A read of the file with an id has reached `reached` bytes into it.
  void ReadReached(int64_t id, uint64_t reached);
  int64_t next_id_ = 1;
  int temporaries_ = 0;
  // The contents of the file with an id, wherever it is now, or null.
  const std::string* BytesOf(int64_t id) const;
  // Forgets a node, keeping a file's contents for readers that still have it open.
  void Unlink(const std::string& physical);
  // Gives every other name of the file at `physical` (its hard links) its bytes and time.
  void MirrorLinks(const std::string& physical);

  // The physical path a path names, every link followed but the last one unless
  // `follow_last`; the last name need not exist. False (with `err`) when a directory on
  // the way is missing or is not a directory.
  bool Walk(const std::string& path, bool follow_last, std::string* physical,
            std::string* err) const;
  Node* Find(const std::string& physical);
  const Node* Find(const std::string& physical) const;
  // Absolute form of a path, "." and ".." removed by the text alone.
  std::string Absolute(const std::string& path) const;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& path, bool truncate, std::string* err);
};
