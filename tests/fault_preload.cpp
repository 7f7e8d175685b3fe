// Loaded into a program under test (LD_PRELOAD): counts the file system calls it makes on
// a board's files and fails the Nth call of one kind, so a test can sweep every failing
// call of a whole run on the real file system. The wrapped calls are those the programs
// import from the C library (nm -D logtaly logtset); only calls on paths under the root,
// or on descriptors and directory streams opened under it, count, so the runtime's own
// calls (the clock library's, the locale's) never shift the numbers.
//
//   FAULT_ROOT     the board's directory (absolute); nothing outside it counts
//   FAULT_KIND     the kind of call to fail (open, read, write, rename, ...; see kKindNames)
//   FAULT_NTH      which call of that kind fails, counting from 0
//   FAULT_ON       "1": that call and every later one of its kind fail
//   FAULT_ERRNO    the error the failed calls give (a number; EIO when unset)
//   FAULT_COUNTS   FAULT_COUNTS.<pid> is written at exit: "KIND COUNT" per kind, then
//                  "failed KIND PATH" per failed call (a program the run starts writes its
//                  own)
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum Kind {
  kOpen,
  kRead,
  kPread,
  kWrite,
  kFsync,
  kRename,
  kUnlink,
  kFtruncate,
  kFallocate,
  kClose,
  kFstat,
  kStat,
  kLstat,
  kFlock,
  kFcntl,
  kOpendir,
  kReaddir,
  kClosedir,
  kCopyFileRange,
  kSyncFileRange,
  kChdir,
  kChmod,
  kChown,
  kFchmod,
  kFchown,
  kRealpath,
  kReadlink,
  kKinds
};
const char* const kKindNames[kKinds] = {
    "open",     "read",    "pread",     "write",           "fsync",
    "rename",   "unlink",  "ftruncate", "fallocate",       "close",
    "fstat",    "stat",    "lstat",     "flock",           "fcntl",
    "opendir",  "readdir", "closedir",  "copy_file_range", "sync_file_range",
    "chdir",    "chmod",   "chown",     "fchmod",          "fchown",
    "realpath", "readlink"};

// Descriptors above this are never the board's in these small runs.
constexpr int kMaxFd = 1024;
constexpr size_t kPathBytes = 512;

struct State {
  std::string root;  // with a trailing slash
  int fail_kind = -1;
  int nth = -1;
  bool from_then_on = false;
  int error = EIO;
  std::atomic<int> counts[kKinds] = {};
  std::atomic<bool> tracked[kMaxFd] = {};
  char fd_paths[kMaxFd][kPathBytes] = {};
  std::mutex guard;  // for the directory streams and the failures
  std::vector<std::pair<DIR*, std::string>> dirs;
  std::vector<std::string> failures;
};

State& The() {
  static State* state = [] {
    State* s = new State;
    const char* root = getenv("FAULT_ROOT");
    if (root && *root) {
      s->root = root;
      if (s->root.back() != '/') s->root += '/';
    }
    const char* kind = getenv("FAULT_KIND");
    for (int k = 0; kind && k < kKinds; ++k)
      if (strcmp(kind, kKindNames[k]) == 0) s->fail_kind = k;
    if (const char* nth = getenv("FAULT_NTH")) s->nth = atoi(nth);
    if (const char* on = getenv("FAULT_ON")) s->from_then_on = strcmp(on, "1") == 0;
    if (const char* error = getenv("FAULT_ERRNO")) s->error = atoi(error);
    return s;
  }();
  return *state;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The path as an absolute text (relative ones from the current directory), unnormalised:
// the programs name the board's files by their own paths.
std::string Absolute(const char* path) {
  if (!path) return std::string();
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

bool UnderRoot(const std::string& path) {
  const State& s = The();
  if (s.root.empty()) return false;
  return path.compare(0, s.root.size(), s.root) == 0 || path == s.root.substr(0, s.root.size() - 1);
}

bool Tracked(int fd) { return fd >= 0 && fd < kMaxFd && The().tracked[fd].load(); }

std::string FdPath(int fd) { return Tracked(fd) ? The().fd_paths[fd] : std::string(); }

void Track(int fd, const std::string& path) {
  if (fd < 0 || fd >= kMaxFd) return;
  State& s = The();
  snprintf(s.fd_paths[fd], kPathBytes, "%s", path.c_str());
  s.tracked[fd].store(true);
}

void Untrack(int fd) {
  if (fd >= 0 && fd < kMaxFd) The().tracked[fd].store(false);
}

// Counts a call of a kind on the board; true (errno set) when it is to fail.
bool Fails(int kind, const std::string& path) {
  State& s = The();
  const int n = s.counts[kind].fetch_add(1);
  if (kind != s.fail_kind || s.nth < 0) return false;
  if (n != s.nth && !(s.from_then_on && n > s.nth)) return false;
  {
    std::lock_guard<std::mutex> hold(s.guard);
    s.failures.push_back(std::string(kKindNames[kind]) + " " + path);
  }
  errno = s.error;
  return true;
}

bool FailsOnPath(int kind, const char* path) {
  const std::string absolute = Absolute(path);
  return UnderRoot(absolute) && Fails(kind, absolute);
}

bool FailsOnFd(int kind, int fd) { return Tracked(fd) && Fails(kind, FdPath(fd)); }

std::string DirPath(DIR* d) {
  State& s = The();
  std::lock_guard<std::mutex> hold(s.guard);
  for (const auto& [dir, path] : s.dirs)
    if (dir == d) return path;
  return std::string();
}

// Writes the counts and the failures for the test, with the real calls.
__attribute__((destructor)) void WriteCounts() {
  const char* prefix = getenv("FAULT_COUNTS");
  if (!prefix) return;
  const std::string name = std::string(prefix) + "." + std::to_string(getpid());
  State& s = The();
  std::string text;
  for (int k = 0; k < kKinds; ++k)
    text += std::string(kKindNames[k]) + " " + std::to_string(s.counts[k].load()) + "\n";
  {
    std::lock_guard<std::mutex> hold(s.guard);
    for (const std::string& failure : s.failures) text += "failed " + failure + "\n";
  }
  using OpenFunction = int (*)(const char*, int, ...);
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  using CloseFunction = int (*)(int);
  const int fd =
      Real<OpenFunction>("open")(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (Real<WriteFunction>("write")(fd, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size())) {
    // The test finds the counts short and says so.
  }
  Real<CloseFunction>("close")(fd);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static auto real = Real<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const std::string absolute = Absolute(path);
  const bool board = UnderRoot(absolute);
  if (board && Fails(kOpen, absolute)) return -1;
  const int fd = real(path, flags, mode);
  if (board && fd >= 0) Track(fd, absolute);
  return fd;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  if (FailsOnFd(kRead, fd)) return -1;
  return real(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (FailsOnFd(kPread, fd)) return -1;
  return real(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (FailsOnFd(kWrite, fd)) return -1;
  return real(fd, buffer, size);
}

int fsync(int fd) {
  static auto real = Real<int (*)(int)>("fsync");
  if (FailsOnFd(kFsync, fd)) return -1;
  return real(fd);
}

int rename(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  const std::string absolute = Absolute(from);
  if ((UnderRoot(absolute) || UnderRoot(Absolute(to))) && Fails(kRename, absolute)) return -1;
  return real(from, to);
}

int unlink(const char* path) {
  static auto real = Real<int (*)(const char*)>("unlink");
  if (FailsOnPath(kUnlink, path)) return -1;
  return real(path);
}

int ftruncate(int fd, off_t size) {
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  if (FailsOnFd(kFtruncate, fd)) return -1;
  return real(fd, size);
}

int fallocate(int fd, int mode, off_t offset, off_t size) {
  static auto real = Real<int (*)(int, int, off_t, off_t)>("fallocate");
  if (FailsOnFd(kFallocate, fd)) return -1;
  return real(fd, mode, offset, size);
}

// A close that fails has still let go of the descriptor, as Linux's does.
int close(int fd) {
  static auto real = Real<int (*)(int)>("close");
  const bool fails = FailsOnFd(kClose, fd);
  const int error = errno;
  Untrack(fd);
  const int rc = real(fd);
  if (!fails) return rc;
  errno = error;
  return -1;
}

int fstat(int fd, struct stat* st) {
  static auto real = Real<int (*)(int, struct stat*)>("fstat");
  if (FailsOnFd(kFstat, fd)) return -1;
  return real(fd, st);
}

int stat(const char* path, struct stat* st) {
  static auto real = Real<int (*)(const char*, struct stat*)>("stat");
  if (FailsOnPath(kStat, path)) return -1;
  return real(path, st);
}

int lstat(const char* path, struct stat* st) {
  static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  if (FailsOnPath(kLstat, path)) return -1;
  return real(path, st);
}

int flock(int fd, int operation) {
  static auto real = Real<int (*)(int, int)>("flock");
  if (FailsOnFd(kFlock, fd)) return -1;
  return real(fd, operation);
}

int fcntl(int fd, int command, ...) {
  static auto real = Real<int (*)(int, int, ...)>("fcntl");
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (FailsOnFd(kFcntl, fd)) return -1;
  return real(fd, command, argument);
}

DIR* opendir(const char* path) {
  static auto real = Real<DIR* (*)(const char*)>("opendir");
  const std::string absolute = Absolute(path);
  const bool board = UnderRoot(absolute);
  if (board && Fails(kOpendir, absolute)) return nullptr;
  DIR* d = real(path);
  if (board && d) {
    State& s = The();
    std::lock_guard<std::mutex> hold(s.guard);
    s.dirs.emplace_back(d, absolute);
  }
  return d;
}

dirent* readdir(DIR* d) {
  static auto real = Real<dirent* (*)(DIR*)>("readdir");
  const std::string path = DirPath(d);
  if (!path.empty() && Fails(kReaddir, path)) return nullptr;
  return real(d);
}

int closedir(DIR* d) {
  static auto real = Real<int (*)(DIR*)>("closedir");
  const std::string path = DirPath(d);
  if (!path.empty()) {
    State& s = The();
    std::lock_guard<std::mutex> hold(s.guard);
    for (auto it = s.dirs.begin(); it != s.dirs.end(); ++it)
      if (it->first == d) {
        s.dirs.erase(it);
        break;
      }
  }
  const bool fails = !path.empty() && Fails(kClosedir, path);
  const int error = errno;
  const int rc = real(d);
  if (!fails) return rc;
  errno = error;
  return -1;
}

ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t size,
                        unsigned flags) {
  static auto real =
      Real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
  if ((Tracked(in) || Tracked(out)) && Fails(kCopyFileRange, FdPath(Tracked(out) ? out : in)))
    return -1;
  return real(in, in_offset, out, out_offset, size, flags);
}

int sync_file_range(int fd, off_t offset, off_t size, unsigned flags) {
  static auto real = Real<int (*)(int, off_t, off_t, unsigned)>("sync_file_range");
  if (FailsOnFd(kSyncFileRange, fd)) return -1;
  return real(fd, offset, size, flags);
}

int chdir(const char* path) {
  static auto real = Real<int (*)(const char*)>("chdir");
  if (FailsOnPath(kChdir, path)) return -1;
  return real(path);
}

int chmod(const char* path, mode_t mode) {
  static auto real = Real<int (*)(const char*, mode_t)>("chmod");
  if (FailsOnPath(kChmod, path)) return -1;
  return real(path, mode);
}

int chown(const char* path, uid_t owner, gid_t group) {
  static auto real = Real<int (*)(const char*, uid_t, gid_t)>("chown");
  if (FailsOnPath(kChown, path)) return -1;
  return real(path, owner, group);
}

int fchmod(int fd, mode_t mode) {
  static auto real = Real<int (*)(int, mode_t)>("fchmod");
  if (FailsOnFd(kFchmod, fd)) return -1;
  return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static auto real = Real<int (*)(int, uid_t, gid_t)>("fchown");
  if (FailsOnFd(kFchown, fd)) return -1;
  return real(fd, owner, group);
}

char* realpath(const char* path, char* resolved) {
  static auto real = Real<char* (*)(const char*, char*)>("realpath");
  if (FailsOnPath(kRealpath, path)) return nullptr;
  return real(path, resolved);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  static auto real = Real<ssize_t (*)(const char*, char*, size_t)>("readlink");
  if (FailsOnPath(kReadlink, path)) return -1;
  return real(path, buffer, size);
}

}  // extern "C"
