// The host file system through the wide Windows API, always in binary mode; errors are
// the system's texts.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "platform/interrupt.h"
#include "platform/real_platform.h"
#include "platform/windows_platform.h"

namespace {

// Every file is opened so that others may read, write, rename and delete it meanwhile:
// a log stays open across its replacement, and the board may keep appending to it.
// "An operation is not supported on a directory" (not in every SDK's headers).
const DWORD kErrorIsDirectory = 336;

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A replacement the board's open log refuses is tried again this often, this far apart.
const int kReplaceTries = 10;
const DWORD kReplacePauseMs = 100;

std::nullptr_t NoFile(std::string* err, DWORD error) {
  FailWith(err, error);
  return nullptr;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_INVALID_DRIVE;
}

int64_t NsSinceEpoch(FILETIME time) {
  // FILETIME counts 100 ns since 1601-01-01.
  const int64_t kEpochIn100ns = 116444736000000000LL;
  int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - kEpochIn100ns) * 100;
}

std::nullptr_t NotRegular(std::string* err) {
  if (err) *err = kNotRegularFile;
  return nullptr;
}

// Locks are taken on this byte, far beyond any real end of file: they keep other runs
// out and never get in the way of the board's own reads and appends.
OVERLAPPED LockedByte() {
  OVERLAPPED at = {};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

// What names one file on one volume, whatever path reached it.
struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && high == other.high && low == other.low;
  }
};

bool IdOf(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// Reads from an offset of an open file without moving its file pointer's meaning for
// us (every read here names its offset).
int64_t ReadFrom(HANDLE handle, uint64_t offset, char* buffer, size_t size, std::string* err) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(handle, buffer, want, &got, &at)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    FailWith(err, error);
    return -1;
  }
  return got;
}

// A file this process holds open to read or to lock. Windows before 10 (where a rename
// by handle cannot replace an open file) and Wine refuse to replace a file anyone holds
// open, even with delete sharing; a rename over one of ours therefore lets go of it
// first (LetGoOfOwnHandles). A reader let go of keeps what the file held past the
// furthest point any of its reads reached, so the lines a node appended before the
// replace are still there, and only they: the pass's workers read with ReadAt, from
// several threads, and what they read is never asked for again.
struct OwnHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FileId id;
  bool reads = false;
  uint64_t position = 0;             // the next byte Read gives
  std::atomic<uint64_t> reached{0};  // the end of the furthest read, Read's or ReadAt's
  bool let_go = false;
  uint64_t kept_from = 0;  // once let go: where `kept` starts (`reached` then)
  std::string kept;        // once let go: the file's bytes from `kept_from` on
};

// Notes that a read gave the bytes up to `end`.
void NoteReached(OwnHandle* own, uint64_t end) {
  uint64_t before = own->reached.load();
  while (before < end && !own->reached.compare_exchange_weak(before, end)) {
  }
}

std::mutex g_own_mutex;
std::vector<OwnHandle*> g_own;

void Hold(OwnHandle* own) {
  std::lock_guard<std::mutex> guard(g_own_mutex);
  g_own.push_back(own);
}

void Drop(OwnHandle* own) {
  std::lock_guard<std::mutex> guard(g_own_mutex);
  for (size_t i = 0; i < g_own.size(); ++i) {
    if (g_own[i] == own) {
      g_own.erase(g_own.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (!own->let_go) CloseHandle(own->handle);
}

// The name of the mark a run holds while it replaces the file `id` after letting go of
// its lock: another run that takes the lock meanwhile sees it and waits. A named object
// goes with the process that made it, so a killed run leaves no mark.
std::wstring ReplacingMarkName(const FileId& id) {
  wchar_t name[80];
  swprintf(name, sizeof name / sizeof name[0], L"Local\\logtaly-replacing-%08lx-%08lx%08lx",
           id.volume, id.high, id.low);
  return name;
}

bool IsBeingReplaced(const FileId& id) {
  HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, ReplacingMarkName(id).c_str());
  if (!mark) return false;
  CloseHandle(mark);
  return true;
}

// Reads what the file holds past what `own` has read and kept. The error, or ERROR_SUCCESS.
DWORD KeepUnread(HANDLE file, OwnHandle* own) {
  char block[1 << 16];
  for (;;) {
    std::string err;
    int64_t got = ReadFrom(file, own->kept_from + own->kept.size(), block, sizeof block, &err);
    if (got < 0) return GetLastError();
    if (got == 0) return ERROR_SUCCESS;
    own->kept.append(block, static_cast<size_t>(got));
  }
}

// Lets go of this process's handles on the file `path` names, keeping what its readers
// have not read yet. While it reads, no one else may open the file to write (a node
// holding it open so makes this fail with a sharing violation). ERROR_SUCCESS when
// something was let go of; ERROR_NOT_FOUND when nothing of ours was open. Before the
// first lock is let go of, *mark (until then null) is made: the caller closes it once
// the replace is over.
DWORD LetGoOfOwnHandles(const std::wstring& path, HANDLE* mark) {
  HANDLE guard = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (guard == INVALID_HANDLE_VALUE) return GetLastError();
  FileId id;
  DWORD result = IdOf(guard, &id) ? ERROR_NOT_FOUND : GetLastError();
  if (result == ERROR_NOT_FOUND) {
    std::lock_guard<std::mutex> lock(g_own_mutex);
    for (OwnHandle* own : g_own) {
      if (!(own->id == id)) continue;
      // A reader let go of at an earlier try keeps what was added since.
      if (own->reads && !own->let_go) {
        own->kept_from = own->reached.load();
        own->kept.clear();
      }
      DWORD error = own->reads ? KeepUnread(guard, own) : ERROR_SUCCESS;
      if (error != ERROR_SUCCESS) {
        result = error;
        break;
      }
      if (!own->reads && !own->let_go && !*mark)
        *mark = CreateMutexW(nullptr, FALSE, ReplacingMarkName(id).c_str());
      if (!own->let_go) CloseHandle(own->handle);
      own->let_go = true;
      result = ERROR_SUCCESS;
    }
  }
  CloseHandle(guard);
  return result;
}

struct WindowsInput : InputFile {
  explicit WindowsInput(HANDLE handle, const FileId& id) {
    own_.handle = handle;
    own_.id = id;
    own_.reads = true;
    Hold(&own_);
  }
  ~WindowsInput() override { Drop(&own_); }
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    int64_t got = ReadAt(own_.position, buffer, size, err);
    if (got > 0) own_.position += static_cast<uint64_t>(got);
    return got;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
    std::unique_lock<std::mutex> lock(g_own_mutex);
    if (!own_.let_go) {
      lock.unlock();
      const int64_t got = ReadFrom(own_.handle, offset, buffer, size, err);
      if (got > 0) NoteReached(&own_, offset + static_cast<uint64_t>(got));
      return got;
    }
    // Let go of for a replace: what was kept is all there is.
    if (offset < own_.kept_from) {
      if (err) *err = "the file was replaced before this part was read";
      return -1;
    }
    const uint64_t from = offset - own_.kept_from;
    if (from >= own_.kept.size()) return 0;
    const size_t count = std::min<uint64_t>(size, own_.kept.size() - from);
    std::memcpy(buffer, own_.kept.data() + from, count);
    return static_cast<int64_t>(count);
  }
  OwnHandle own_;
};

struct WindowsLock : FileLock {
  WindowsLock(HANDLE handle, const FileId& id) {
    own_.handle = handle;
    own_.id = id;
    Hold(&own_);
  }
  ~WindowsLock() override { Drop(&own_); }
  OwnHandle own_;
};

struct WindowsOutput : OutputFile {
  explicit WindowsOutput(HANDLE handle) : handle_(handle) {}
  ~WindowsOutput() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool Write(std::string_view bytes, std::string* err) override {
    if (handle_ == INVALID_HANDLE_VALUE) return FailWith(err, ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
      DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), want, &written, nullptr))
        return FailWith(err, GetLastError());
      if (written == 0) return FailWith(err, ERROR_DISK_FULL);
      bytes.remove_prefix(written);
    }
    return true;
  }
  bool Sync(std::string* err) override {
    if (handle_ == INVALID_HANDLE_VALUE) return FailWith(err, ERROR_INVALID_HANDLE);
    return FlushFileBuffers(handle_) || FailWith(err, GetLastError());
  }
  bool Close(std::string* err) override {
    if (handle_ == INVALID_HANDLE_VALUE) return FailWith(err, ERROR_INVALID_HANDLE);
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) || FailWith(err, GetLastError());
  }
  HANDLE handle_;
};

// A directory where a file is wanted gets the error the file calls give for it.
bool IsDirectoryPath(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether a path names one of the devices every directory holds (CON, NUL, COM1 and the
// rest, with or without an extension) or anything in the device space ("\\.\"): names
// that are there but are no regular file, and that are never opened here.
bool IsDeviceName(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\.\\") == 0) return true;
  const size_t slash = path.find_last_of(L"\\/:");
  std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.pop_back();
  for (wchar_t& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (name == device) return true;
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
         name[3] >= L'1' && name[3] <= L'9';
}

// A handle opened where a regular file was wanted, checked: a pipe or character device
// that took the name is closed untouched. False (handle closed) when it is not a file.
bool IsDiskFile(HANDLE handle) {
  if (GetFileType(handle) == FILE_TYPE_DISK) return true;
  CloseHandle(handle);
  return false;
}

std::unique_ptr<OutputFile> OpenOutput(const HostPath& path, DWORD access, DWORD disposition,
                                       std::string* err) {
  std::wstring wide = WidePath(path);
  if (IsDeviceName(wide)) return NotRegular(err);
  HANDLE handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsDirectoryPath(wide)) error = kErrorIsDirectory;
    return NoFile(err, error);
  }
  if (!IsDiskFile(handle)) return NotRegular(err);
  return std::make_unique<WindowsOutput>(handle);
}

// Opens a regular file to read or lock, never a directory or device. Null on failure.
HANDLE OpenRegularForReading(const std::wstring& wide, FileId* id, std::string* err) {
  if (IsDeviceName(wide)) {
    NotRegular(err);
    return INVALID_HANDLE_VALUE;
  }
  if (IsDirectoryPath(wide)) {
    FailWith(err, kErrorIsDirectory);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FailWith(err, GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  if (!IsDiskFile(handle)) {
    NotRegular(err);
    return INVALID_HANDLE_VALUE;
  }
  if (!IdOf(handle, id)) *id = FileId();
  return handle;
}

// Whether an error says another program holds the file open in a way that keeps it from
// being replaced; it may let go in a moment.
bool IsHeldOpen(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

// The flags of a rename by handle (Windows 10 and later) that replace a file others hold
// open with delete sharing, as rename(2) does.
const DWORD kRenameReplace = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
const DWORD kRenamePosix = 0x2;    // FILE_RENAME_FLAG_POSIX_SEMANTICS
const int kFileRenameInfoEx = 22;  // FileRenameInfoEx

// Writes a file's data and size through to the disk, then gives it the other name by
// the handle, the POSIX way: a log that its readers (this program too) hold open with
// delete sharing can be replaced. Returns the error, ERROR_SUCCESS, or
// ERROR_NOT_SUPPORTED where the system lacks such a rename.
DWORD FlushAndRenameOpen(const std::wstring& from, const std::wstring& to) {
  HANDLE handle = CreateFileW(from.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  FlushFileBuffers(handle);
  // The kernel wants the full name of the target in its own form, "\??\C:\...".
  std::wstring full(GetFullPathNameW(to.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  if (full.compare(0, 4, L"\\\\?\\") == 0) full.erase(0, 4);
  std::wstring target =
      (full.compare(0, 2, L"\\\\") == 0 ? L"\\??\\UNC" + full.substr(1) : L"\\??\\" + full);
  std::string buffer(offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t),
                     '\0');
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  DWORD flags = kRenameReplace | kRenamePosix;
  std::memcpy(info, &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  DWORD error = ERROR_SUCCESS;
  if (!SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx),
                                  info, static_cast<DWORD>(buffer.size()))) {
    error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_NOT_SUPPORTED)
      error = ERROR_NOT_SUPPORTED;
  } else {
    FlushFileBuffers(handle);
  }
  CloseHandle(handle);
  return error;
}

// MoveFileExW, replacing and written through. The error, or ERROR_SUCCESS.
DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? ERROR_SUCCESS
             : GetLastError();
}

}  // namespace

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const HostPath& path, std::string* err) {
  FileId id;
  HANDLE handle = OpenRegularForReading(WidePath(path), &id, err);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsInput>(handle, id);
}

std::unique_ptr<OutputFile> RealFileSystem::Create(const HostPath& path, std::string* err) {
  return OpenOutput(path, GENERIC_WRITE, CREATE_ALWAYS, err);
}

std::unique_ptr<OutputFile> RealFileSystem::OpenAppend(const HostPath& path, std::string* err) {
  // Append-only access: every write lands at the end, whoever else writes to the file.
  return OpenOutput(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, err);
}

std::unique_ptr<OutputFile> RealFileSystem::CreateTemporary(const HostPath& prefix,
                                                            const std::string& suffix,
                                                            HostPath* path, std::string* err) {
  static std::mt19937_64 numbers{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix.text + TemporaryTag(GetCurrentProcessId(), numbers()) + suffix;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_SUCCESS;
    bool tried = false;
    CreateNotedTemporary(
        name,
        [&] {
          tried = true;
          handle = CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
          error = GetLastError();
          return handle != INVALID_HANDLE_VALUE;
        },
        err);
    if (!tried) return nullptr;  // it could not be noted, so it was not made
    if (handle == INVALID_HANDLE_VALUE) {
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return NoFile(err, error);
    }
    *path = HostPath(name);
    return std::make_unique<WindowsOutput>(handle);
  }
  return NoFile(err, ERROR_FILE_EXISTS);
}

std::unique_ptr<FileLock> RealFileSystem::LockFile(const HostPath& path, int wait_ms,
                                                   bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  // The wait is counted in pauses, not read from a clock: a program run under a fixed
  // clock would otherwise wait forever.
  const int kPauseMs = 20;
  int waited_ms = 0;
  const std::wstring wide = WidePath(path);
  // Each try locks what the name names now: another run may have renamed its copy over
  // it while this one waited. Between tries the file is not held open, so a run that
  // waits never keeps the one holding the lock from replacing the log where open files
  // can't be replaced.
  for (int renamed = 0; renamed < 1000;) {
    FileId locked;
    HANDLE handle = OpenRegularForReading(wide, &locked, err);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    OVERLAPPED at = LockedByte();
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      DWORD error = GetLastError();
      CloseHandle(handle);
      const bool held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
      if (!held || waited_ms >= wait_ms) {
        *held_elsewhere = held;
        return NoFile(err, error);
      }
      Sleep(kPauseMs);
      waited_ms += kPauseMs;
      continue;
    }
    HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FileId now;
    bool same = named != INVALID_HANDLE_VALUE && IdOf(named, &now) && now == locked;
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    if (same && IsBeingReplaced(locked)) {
      // Another run let go of this lock to replace the file: it is still that run's.
      CloseHandle(handle);
      if (waited_ms >= wait_ms) {
        *held_elsewhere = true;
        return NoFile(err, ERROR_LOCK_VIOLATION);
      }
      Sleep(kPauseMs);
      waited_ms += kPauseMs;
      continue;
    }
    if (same) return std::make_unique<WindowsLock>(handle, locked);
    CloseHandle(handle);
    ++renamed;
  }
  return NoFile(err, ERROR_LOCK_VIOLATION);
}

bool RealFileSystem::Stat(const HostPath& path, FileInfo* info, std::string* err) {
  *info = FileInfo();
  std::wstring wide = WidePath(path);
  if (IsDeviceName(wide)) {
    info->exists = true;  // and no regular file
    return true;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    if (IsMissing(error)) return true;
    return FailWith(err, error);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: what it names decides the rest.
    info->is_symlink = true;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (IsMissing(error)) return true;
      return FailWith(err, error);
    }
    BY_HANDLE_FILE_INFORMATION target;
    bool got = GetFileInformationByHandle(handle, &target);
    DWORD error = GetLastError();
    CloseHandle(handle);
    if (!got) return FailWith(err, error);
    data.dwFileAttributes = target.dwFileAttributes;
    data.nFileSizeHigh = target.nFileSizeHigh;
    data.nFileSizeLow = target.nFileSizeLow;
    data.ftLastWriteTime = target.ftLastWriteTime;
  }
  info->exists = true;
  info->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->is_regular = !info->is_directory;
  info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info->mtime_ns = NsSinceEpoch(data.ftLastWriteTime);
  info->read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

bool RealFileSystem::Remove(const HostPath& path, std::string* err) {
  if (!DeleteFileW(WidePath(path).c_str())) return FailWith(err, GetLastError());
  ForgetTemporary(path.text);
  return true;
}

bool RealFileSystem::Rename(const HostPath& from, const HostPath& to, std::string* err) {
  std::wstring wide_from = WidePath(from), wide_to = WidePath(to);
  // A read-only file is never replaced (nor its mark taken off to replace it).
  DWORD attributes = GetFileAttributesW(wide_to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return FailWith(err, ERROR_ACCESS_DENIED);
  HANDLE mark = nullptr;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1;; ++attempt) {
    error = FlushAndRenameOpen(wide_from, wide_to);
    if (error == ERROR_NOT_SUPPORTED) {
      // Older systems: a move, written through, so that it is on the disk when the call
      // returns. Windows has no way to flush a directory's entries on their own; this
      // takes the place of that.
      error = MoveReplacing(wide_from, wide_to);
      // Such a move cannot replace a file that is open, ours included: once ours are let
      // go of (what a node added kept), at once again.
      if (IsHeldOpen(error) && LetGoOfOwnHandles(wide_to, &mark) == ERROR_SUCCESS)
        error = MoveReplacing(wide_from, wide_to);
    }
    // A file another program holds open without delete sharing (a node writing its
    // log) cannot be replaced; it may be let go in a moment.
    if (error == ERROR_SUCCESS || !IsHeldOpen(error) || attempt == kReplaceTries) break;
    Sleep(kReplacePauseMs);
  }
  if (mark) CloseHandle(mark);
  if (error != ERROR_SUCCESS) return FailWith(err, error);
  ForgetTemporary(from.text);
  return true;
}

bool RealFileSystem::HardLink(const HostPath& from, const HostPath& to, std::string* err) {
  // A second name can be removed only while no other process holds the file open without
  // letting it be deleted; a file held so could not be replaced either. It gets none, so
  // a replace that must fail leaves no name of ours that can't be removed.
  HANDLE probe = CreateFileW(WidePath(from).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
  CloseHandle(probe);
  // NTFS has second names for a file; FAT and many network shares have none.
  if (CreateHardLinkW(WidePath(to).c_str(), WidePath(from).c_str(), nullptr)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    if (err) *err = kNoHardLinks;
    return false;
  }
  return FailWith(err, error);
}

bool RealFileSystem::SyncDirectory(const HostPath&, std::string*) {
  // Nothing to do: Windows cannot flush a directory; every rename here flushes the file
  // it moves (and is MOVEFILE_WRITE_THROUGH where it is a move).
  return true;
}

bool RealFileSystem::MakeDirectory(const HostPath& dir, std::string* err) {
  const std::wstring wide = WidePath(dir);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  return FailWith(err, error);
}

bool RealFileSystem::CopyOwnerAndMode(const HostPath& from, const HostPath&, std::string* err) {
  // A new file takes its access rights from its directory, as the file it replaces did.
  // The read-only mark is not copied: a read-only file refuses to be replaced, and is
  // left so.
  if (GetFileAttributesW(WidePath(from).c_str()) == INVALID_FILE_ATTRIBUTES)
    return FailWith(err, GetLastError());
  return true;
}

bool RealFileSystem::RealPath(const HostPath& path, HostPath* real, std::string* err) {
  std::wstring wide = WidePath(path);
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final_path.size()) {
    final_path.resize(length + 1);
    length =
        GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= final_path.size()) return FailWith(err, error);
  final_path.resize(length);
  // "\\?\C:\RA\RA1.LOG" is the plain "C:\RA\RA1.LOG"; a share keeps its "\\?\UNC\".
  const std::wstring kLong = L"\\\\?\\";
  if (final_path.compare(0, kLong.size(), kLong) == 0 && final_path.size() > 6 &&
      final_path[5] == L':')
    final_path.erase(0, kLong.size());
  *real = HostPath(HostText(final_path));
  return true;
}

bool RealFileSystem::ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                                   std::string* err) {
  std::wstring pattern = WidePath(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
  names->clear();
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(HostText(name));
  } while (FindNextFileW(find, &found));
  DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES || FailWith(err, error);
}

HostPath RealFileSystem::CurrentDirectory() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring cwd(length, L'\0');
  length = GetCurrentDirectoryW(length, cwd.data());
  if (length == 0 || length >= cwd.size()) return HostPath(".");
  cwd.resize(length);
  return HostPath(HostText(cwd));
}

void RealFileSystem::LetWritersFinish() {
  // A write that was under way when the log was renamed is microseconds from its end;
  // a millisecond is the least Windows sleeps.
  Sleep(1);
}

bool RealFileSystem::ChangeDirectory(const HostPath& path, std::string* err) {
  return SetCurrentDirectoryW(WidePath(path).c_str()) || FailWith(err, GetLastError());
}

std::string RealFileSystem::HostNameFor(const std::string& dos_name) {
  return HostText(WideText(dos_name));
}

std::string RealFileSystem::DosNameFor(const std::string& host_name) {
  return NarrowText(WidePath(host_name));
}

bool RealFileSystem::LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  // Windows locks byte ranges of files, not directories: the lock is on a file of the
  // directory, on a byte far beyond any real end of file, and the file goes away with
  // the last handle on it.
  std::wstring path = WidePath(dir);
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += L"logtaly.lck";
  // A run that has just been stopped holds its lock a moment after it is gone (its handles
  // are closed after the process has ended), so a lock held elsewhere is tried again for
  // a while before another run is taken to be running.
  const int kPauseMs = 20;
  const int kGraceMs = 2000;
  for (int waited_ms = 0;; waited_ms += kPauseMs) {
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
    OVERLAPPED at = LockedByte();
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      // The handle stays open, and the lock held, until the process ends.
      return true;
    }
    DWORD error = GetLastError();
    CloseHandle(handle);
    const bool held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    if (!held || waited_ms >= kGraceMs) {
      *held_elsewhere = held;
      return FailWith(err, error);
    }
    Sleep(kPauseMs);
  }
}
