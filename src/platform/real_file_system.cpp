// The host file system through POSIX calls; errors are the system's texts.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/interrupt.h"
#include "platform/real_platform.h"

namespace {

bool Fail(std::string* err, int error) {
  if (err) *err = strerror(error);
  return false;
}

std::nullptr_t NoFile(std::string* err, int error) {
  Fail(err, error);
  return nullptr;
}

std::nullptr_t NotRegular(std::string* err) {
  if (err) *err = kNotRegularFile;
  return nullptr;
}

// Opened without O_NONBLOCK's effect on later reads and writes of a regular file.
void ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A relative path made absolute from the current directory, for the interrupt cleanup.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return path;
  std::string full = std::string(cwd) + "/" + path;
  free(cwd);
  return full;
}

struct RealInput : InputFile {
  explicit RealInput(int fd) : fd_(fd) {}
  ~RealInput() override { close(fd_); }
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    for (;;) {
      ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return got;
      if (errno != EINTR) {
        Fail(err, errno);
        return -1;
      }
    }
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
    for (;;) {
      ssize_t got = pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno != EINTR) {
        Fail(err, errno);
        return -1;
      }
    }
  }
  int fd_;
};

struct RealLock : FileLock {
  explicit RealLock(int fd) : fd_(fd) {}
  ~RealLock() override { close(fd_); }
  int fd_;
};

// How much is written before its write-back is started (WriteBackAsWritten).
constexpr uint64_t kWriteBackChunk = 4 << 20;
// How much is written between flushes to the disk itself (SyncAsWritten). On a virtual
// machine the write-back only fills the host's cache; a flush makes the host write it.
constexpr uint64_t kFlushChunk = 16 << 20;

// Flushes one file to the disk itself, when asked, on a thread of its own while the
// writer goes on. The first failure is kept for the file's Sync: the system reports a
// failed write-back to one flush only, which may be this thread's.
struct BackgroundFlusher {
  explicit BackgroundFlusher(int fd) : fd_(fd), thread_([this] { Serve(); }) {}
  ~BackgroundFlusher() { Finish(); }
  // Asks for a flush of what is written so far; one under way leaves it for the next.
  void Ask() {
    std::lock_guard<std::mutex> hold(mutex_);
    asked_ = true;
    wake_.notify_one();
  }
  // Waits for a flush under way and ends the thread. Returns the errno of the first
  // failed flush, or 0.
  int Finish() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    return error_;
  }
  void Serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return asked_ || stopping_; });
      if (stopping_) return;  // Sync, or the file's end, does the rest
      asked_ = false;
      hold.unlock();
#if defined(__linux__)
      const int result = fdatasync(fd_);
#else
      const int result = fsync(fd_);
#endif
      const int error = result == 0 ? 0 : errno;
      hold.lock();
      if (error && !error_) error_ = error;
      if (stopping_) return;
    }
  }
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started once the rest is set
};

struct RealOutput : OutputFile {
  explicit RealOutput(int fd) : fd_(fd) {}
  ~RealOutput() override {
    if (fd_ < 0) return;
    flusher_.reset();  // before the descriptor it flushes is closed
    GiveBackReserve();
    close(fd_);
  }
  bool Write(std::string_view bytes, std::string* err) override {
    if (fd_ < 0) return Fail(err, EBADF);
    while (!bytes.empty()) {
      ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return Fail(err, errno);
      }
      bytes.remove_prefix(static_cast<size_t>(written));
      written_ += static_cast<uint64_t>(written);
    }
    if (write_back_ && written_ - started_ >= kWriteBackChunk) StartWriteBack();
    return true;
  }
  void WriteBackAsWritten() override { write_back_ = true; }
  void SyncAsWritten() override {
    write_back_ = true;
#if defined(__linux__)
    if (fd_ >= 0 && !flusher_) flusher_ = std::make_unique<BackgroundFlusher>(fd_);
#endif
  }
  void Reserve(uint64_t size) override {
#if defined(__linux__)
    // Kept out of the file's size: the file never holds bytes that were not written.
    if (fd_ >= 0 && size > 0 &&
        fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
      reserved_ = true;
#else
    (void)size;
#endif
  }
  // Gives back the room Reserve set aside past the file's end. The written bytes are
  // untouched whatever happens, so a failure only leaves the room taken.
  void GiveBackReserve() {
    if (!reserved_) return;
    reserved_ = false;
    struct stat st;
    if (fstat(fd_, &st) == 0 && ftruncate(fd_, st.st_size) != 0) {
      // The room stays with the file; nothing written is lost.
    }
  }
  int64_t CopyFrom(InputFile* from, uint64_t size, std::string* err) override;
  // Starts writing back what was written since the last start, without waiting for it:
  // the disk writes while the program goes on (the system itself holds back a writer that
  // runs too far ahead of its disk). Failures show at Sync.
  void StartWriteBack() {
#if defined(__linux__)
    sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                    SYNC_FILE_RANGE_WRITE);
#endif
    // Elsewhere (the Windows port) there is no such call: the final Sync writes it all.
    started_ = written_;
    if (flusher_ && written_ - flushed_ >= kFlushChunk) {
      flushed_ = written_;
      flusher_->Ask();
    }
  }
  // Ends the flushes on the thread; their first failure, or 0.
  int FinishFlushes() {
    if (!flusher_) return 0;
    const int error = flusher_->Finish();
    flusher_.reset();
    return error;
  }
  bool Sync(std::string* err) override {
    if (fd_ < 0) return Fail(err, EBADF);
    if (const int error = FinishFlushes()) return Fail(err, error);
    GiveBackReserve();
    return fsync(fd_) == 0 || Fail(err, errno);
  }
  bool Close(std::string* err) override {
    if (fd_ < 0) return Fail(err, EBADF);
    FinishFlushes();  // a failure there is Sync's to report; a file not synced is not trusted
    GiveBackReserve();
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || Fail(err, errno);
  }
  int fd_;
  bool write_back_ = false;
  bool reserved_ = false;                       // Reserve set room aside past the end
  uint64_t written_ = 0;                        // bytes written through this descriptor
  uint64_t started_ = 0;                        // write-back started up to here
  uint64_t flushed_ = 0;                        // a flush to the disk asked for up to here
  std::unique_ptr<BackgroundFlusher> flusher_;  // with SyncAsWritten
};

int64_t RealOutput::CopyFrom(InputFile* from, uint64_t size, std::string* err) {
#if defined(__linux__)
  // Another of the host's files: copied inside the system, not through a buffer.
  if (RealInput* input = dynamic_cast<RealInput*>(from); input && fd_ >= 0) {
    uint64_t copied = 0;
    while (copied < size) {
      const ssize_t got = copy_file_range(input->fd_, nullptr, fd_, nullptr, size - copied, 0);
      if (got < 0 && errno == EINTR) continue;
      // Across file systems or on an old kernel: the plain copy does the rest.
      if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        break;
      if (got < 0) {
        Fail(err, errno);
        return -1;
      }
      if (got == 0) return static_cast<int64_t>(copied);
      copied += static_cast<uint64_t>(got);
      written_ += static_cast<uint64_t>(got);
    }
    if (copied == size) return static_cast<int64_t>(copied);
    const int64_t rest = OutputFile::CopyFrom(from, size - copied, err);
    return rest < 0 ? -1 : static_cast<int64_t>(copied) + rest;
  }
#endif
  return OutputFile::CopyFrom(from, size, err);
}

// Opens a regular file for writing; a FIFO, socket or device is not opened at all (it is
// looked at first) or, should one take the name meanwhile, closed untouched.
std::unique_ptr<OutputFile> OpenOutput(const std::string& path, int flags, std::string* err) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? NoFile(err, EISDIR) : NotRegular(err);
  int fd;
  do {
    fd = open(path.c_str(), (flags & ~O_TRUNC) | O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENXIO ? NotRegular(err) : NoFile(err, errno);
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    return NoFile(err, error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return NotRegular(err);
  }
  if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
    int error = errno;
    close(fd);
    return NoFile(err, error);
  }
  ClearNonBlocking(fd);
  return std::make_unique<RealOutput>(fd);
}

}  // namespace

namespace {

// Opens a regular file for reading without waiting on a FIFO or device (which are closed
// untouched); `st` describes what was opened. -1 on failure.
int OpenRegularForReading(const std::string& path, struct stat* st, std::string* err) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO)
      NotRegular(err);  // a socket
    else
      Fail(err, errno);
    return -1;
  }
  if (fstat(fd, st) != 0) {
    Fail(err, errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    if (S_ISDIR(st->st_mode))
      Fail(err, EISDIR);
    else
      NotRegular(err);
    close(fd);
    return -1;
  }
  ClearNonBlocking(fd);
  return fd;
}

// The write bit of the class the user falls in for a file: its owner, one of its group's
// members (the supplementary groups count, as they do for access), or any other user.
// Root falls in a class too: the mark binds everyone, as the DOS read-only attribute does.
mode_t WriteBitOf(const struct stat& st) {
  if (geteuid() == st.st_uid) return S_IWUSR;
  if (getegid() == st.st_gid) return S_IWGRP;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = groups.empty() ? 0 : getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == st.st_gid) return S_IWGRP;
  return S_IWOTH;
}

}  // namespace

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const HostPath& path, std::string* err) {
  struct stat st;
  int fd = OpenRegularForReading(path.text, &st, err);
  if (fd < 0) return nullptr;
  return std::make_unique<RealInput>(fd);
}

std::unique_ptr<OutputFile> RealFileSystem::Create(const HostPath& path, std::string* err) {
  return OpenOutput(path.text, O_TRUNC, err);
}

std::unique_ptr<OutputFile> RealFileSystem::OpenAppend(const HostPath& path, std::string* err) {
  return OpenOutput(path.text, O_APPEND, err);
}

// A number for a temporary's name; the workers of the node log pass ask at once.
static uint64_t TemporaryNumber() {
  static std::mutex guard;
  static std::mt19937_64 numbers{std::random_device{}()};
  std::lock_guard<std::mutex> hold(guard);
  return numbers();
}

std::unique_ptr<OutputFile> RealFileSystem::CreateTemporary(const HostPath& prefix,
                                                            const std::string& suffix,
                                                            HostPath* path, std::string* err) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        prefix.text + TemporaryTag(static_cast<uint64_t>(getpid()), TemporaryNumber()) + suffix;
    int fd = -1, error = 0;
    bool tried = false;
    CreateNotedTemporary(
        AbsolutePath(name),
        [&] {
          tried = true;
          do {
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          } while (fd < 0 && errno == EINTR);
          error = errno;
          return fd >= 0;
        },
        err);
    if (!tried) return nullptr;  // it could not be noted, so it was not made
    if (fd < 0 && error == EEXIST) continue;
    if (fd < 0) return NoFile(err, error);
    *path = HostPath(name);
    return std::make_unique<RealOutput>(fd);
  }
  return NoFile(err, EEXIST);
}

std::unique_ptr<FileLock> RealFileSystem::LockFile(const HostPath& path, int wait_ms,
                                                   bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  // The wait is counted in pauses, not read from a clock: a program run under a fixed
  // clock would otherwise wait forever.
  constexpr int kPauseMs = 20;
  int waited_ms = 0;
  // Each turn locks what the name names now: another run may have renamed its copy
  // over it while this one waited.
  for (int turn = 0; turn < 1000; ++turn) {
    struct stat locked;
    int fd = OpenRegularForReading(path.text, &locked, err);
    if (fd < 0) return nullptr;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      int error = errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK || waited_ms >= wait_ms) {
        close(fd);
        *held_elsewhere = error == EWOULDBLOCK;
        return NoFile(err, error);
      }
      timespec pause = {0, kPauseMs * 1000 * 1000};
      nanosleep(&pause, nullptr);
      waited_ms += kPauseMs;
    }
    struct stat named;
    if (stat(path.text.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino)
      return std::make_unique<RealLock>(fd);
    close(fd);
  }
  return NoFile(err, EAGAIN);
}

bool RealFileSystem::Stat(const HostPath& path, FileInfo* info, std::string* err) {
  *info = FileInfo();
  struct stat st;
  if (lstat(path.text.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    return Fail(err, errno);
  }
  if (S_ISLNK(st.st_mode)) {
    info->is_symlink = true;
    if (stat(path.text.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return true;
      return Fail(err, errno);
    }
  }
  info->exists = true;
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info->read_only = !(st.st_mode & WriteBitOf(st));
  return true;
}

bool RealFileSystem::Remove(const HostPath& path, std::string* err) {
  if (unlink(path.text.c_str()) != 0) return Fail(err, errno);
  ForgetTemporary(AbsolutePath(path.text));
  return true;
}

bool RealFileSystem::Rename(const HostPath& from, const HostPath& to, std::string* err) {
  if (rename(from.text.c_str(), to.text.c_str()) != 0) return Fail(err, errno);
  ForgetTemporary(AbsolutePath(from.text));
  return true;
}

bool RealFileSystem::HardLink(const HostPath& from, const HostPath& to, std::string* err) {
  if (link(from.text.c_str(), to.text.c_str()) == 0) return true;
  // EPERM is also what Linux gives where the file system has no links (FAT).
  if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOTSUP) {
    if (err) *err = kNoHardLinks;
    return false;
  }
  return Fail(err, errno);
}

bool RealFileSystem::SyncDirectory(const HostPath& dir, std::string* err) {
  int fd = open(dir.text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(err, errno);
  if (fsync(fd) != 0) {
    int error = errno;
    close(fd);
    return Fail(err, error);
  }
  return close(fd) == 0 || Fail(err, errno);
}

bool RealFileSystem::MakeDirectory(const HostPath& dir, std::string* err) {
  if (mkdir(dir.text.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat st;
  if (error == EEXIST && stat(dir.text.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return Fail(err, error);
}

bool RealFileSystem::CopyOwnerAndMode(const HostPath& from, const HostPath& to, std::string* err) {
  struct stat st;
  if (stat(from.text.c_str(), &st) != 0) return Fail(err, errno);
  int fd = open(to.text.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file we may not read can still be ours to change.
    if (chmod(to.text.c_str(), st.st_mode & 07777) != 0) return Fail(err, errno);
    if (geteuid() == 0 && chown(to.text.c_str(), st.st_uid, st.st_gid) != 0)
      return Fail(err, errno);
    return true;
  }
  // The owner first: chown may clear the set-id bits that the mode then restores.
  if (geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
    int error = errno;
    close(fd);
    return Fail(err, error);
  }
  if (fchmod(fd, st.st_mode & 07777) != 0) {
    int error = errno;
    close(fd);
    return Fail(err, error);
  }
  return close(fd) == 0 || Fail(err, errno);
}

bool RealFileSystem::RealPath(const HostPath& path, HostPath* real, std::string* err) {
  char* resolved = realpath(path.text.c_str(), nullptr);
  if (!resolved) return Fail(err, errno);
  *real = HostPath(resolved);
  free(resolved);
  return true;
}

bool RealFileSystem::ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                                   std::string* err) {
  DIR* d = opendir(dir.text.c_str());
  if (!d) return Fail(err, errno);
  names->clear();
  for (;;) {
    errno = 0;
    dirent* entry = readdir(d);
    if (!entry) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  int error = errno;
  closedir(d);
  return error == 0 || Fail(err, error);
}

HostPath RealFileSystem::CurrentDirectory() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return HostPath(".");
  HostPath path(cwd);
  free(cwd);
  return path;
}

void RealFileSystem::LetWritersFinish() {
  // Long enough for a write that was under way (open and write are microseconds apart),
  // short enough that a node's next line, which goes to the new file, comes after it.
  timespec pause = {0, 500 * 1000};
  nanosleep(&pause, nullptr);
}

bool RealFileSystem::ChangeDirectory(const HostPath& path, std::string* err) {
  return chdir(path.text.c_str()) == 0 || Fail(err, errno);
}

bool RealFileSystem::LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  int fd = open(dir.text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(err, errno);
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int error = errno;
    close(fd);
    *held_elsewhere = error == EWOULDBLOCK;
    return Fail(err, error);
  }
  // The descriptor stays open, and the lock held, until the process ends.
  return true;
}
