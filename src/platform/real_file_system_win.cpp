// The host file system through the wide Windows API, always in binary mode; errors are
// the system's texts.
#include <cstddef>
#include <cstring>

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

struct WindowsInput : InputFile {
  explicit WindowsInput(HANDLE handle) : handle_(handle) {}
  ~WindowsInput() override { CloseHandle(handle_); }
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    DWORD got = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, want, &got, nullptr)) {
      FailWith(err, GetLastError());
      return -1;
    }
    return got;
  }
  HANDLE handle_;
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
      if (!WriteFile(handle_, bytes.data(), want, &written, nullptr)) return FailWith(err, GetLastError());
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

std::unique_ptr<OutputFile> OpenOutput(const std::string& path, DWORD access, DWORD disposition,
                                       std::string* err) {
  std::wstring wide = WideText(path);
  HANDLE handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsDirectoryPath(wide)) error = kErrorIsDirectory;
    return NoFile(err, error);
  }
  return std::make_unique<WindowsOutput>(handle);
}

// The flags of a rename by handle (Windows 10 and later) that replace a file others hold
// open with delete sharing, as rename(2) does.
const DWORD kRenameReplace = 0x1;         // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
const DWORD kRenamePosix = 0x2;           // FILE_RENAME_FLAG_POSIX_SEMANTICS
const int kFileRenameInfoEx = 22;         // FileRenameInfoEx

// Writes a file's data and size through to the disk, then gives it the other name by
// the handle, the POSIX way: a log that its readers (this program too) hold open with
// delete sharing can be replaced. Returns the error, ERROR_SUCCESS, or
// ERROR_NOT_SUPPORTED where the system lacks such a rename.
DWORD FlushAndRenameOpen(const std::wstring& from, const std::wstring& to) {
  HANDLE handle = CreateFileW(from.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  FlushFileBuffers(handle);
  // The kernel wants the full name of the target in its own form, "\??\C:\...".
  std::wstring full(GetFullPathNameW(to.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(GetFullPathNameW(to.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  if (full.compare(0, 4, L"\\\\?\\") == 0) full.erase(0, 4);
  std::wstring target = (full.compare(0, 2, L"\\\\") == 0 ? L"\\??\\UNC" + full.substr(1) : L"\\??\\" + full);
  std::string buffer(offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t), '\0');
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  DWORD flags = kRenameReplace | kRenamePosix;
  std::memcpy(info, &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  DWORD error = ERROR_SUCCESS;
  if (!SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
                                  static_cast<DWORD>(buffer.size()))) {
    error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)
      error = ERROR_NOT_SUPPORTED;
  } else {
    FlushFileBuffers(handle);
  }
  CloseHandle(handle);
  return error;
}

}  // namespace

std::unique_ptr<InputFile> RealFileSystem::OpenRead(const std::string& path, std::string* err) {
  std::wstring wide = WideText(path);
  if (IsDirectoryPath(wide)) return NoFile(err, kErrorIsDirectory);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return NoFile(err, GetLastError());
  return std::make_unique<WindowsInput>(handle);
}

std::unique_ptr<OutputFile> RealFileSystem::Create(const std::string& path, std::string* err) {
  return OpenOutput(path, GENERIC_WRITE, CREATE_ALWAYS, err);
}

std::unique_ptr<OutputFile> RealFileSystem::OpenAppend(const std::string& path, std::string* err) {
  // Append-only access: every write lands at the end, whoever else writes to the file.
  return OpenOutput(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, err);
}

bool RealFileSystem::Stat(const std::string& path, FileInfo* info, std::string* err) {
  *info = FileInfo();
  std::wstring wide = WideText(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    if (IsMissing(error)) return true;
    return FailWith(err, error);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: what it names decides the rest.
    info->is_symlink = true;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
  info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info->mtime_ns = NsSinceEpoch(data.ftLastWriteTime);
  return true;
}

bool RealFileSystem::Remove(const std::string& path, std::string* err) {
  return DeleteFileW(WideText(path).c_str()) || FailWith(err, GetLastError());
}

bool RealFileSystem::Rename(const std::string& from, const std::string& to, std::string* err) {
  std::wstring wide_from = WideText(from), wide_to = WideText(to);
  // A read-only file is never replaced (nor its mark taken off to replace it).
  DWORD attributes = GetFileAttributesW(wide_to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return FailWith(err, ERROR_ACCESS_DENIED);
  for (int attempt = 1;; ++attempt) {
    DWORD error = FlushAndRenameOpen(wide_from, wide_to);
    if (error == ERROR_NOT_SUPPORTED) {
      // Older systems: a move, written through, so that it is on the disk when the call
      // returns. Windows has no way to flush a directory's entries on their own; this
      // takes the place of that.
      error = MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                  ? ERROR_SUCCESS
                  : GetLastError();
    }
    if (error == ERROR_SUCCESS) return true;
    // A file another program holds open without delete sharing (a node writing its
    // log) cannot be replaced; it may be let go in a moment.
    bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                error == ERROR_LOCK_VIOLATION;
    if (!held || attempt == kReplaceTries) return FailWith(err, error);
    Sleep(kReplacePauseMs);
  }
}

bool RealFileSystem::SyncDirectory(const std::string&, std::string*) {
  // Nothing to do: Windows cannot flush a directory; every rename here flushes the file
  // it moves (and is MOVEFILE_WRITE_THROUGH where it is a move).
  return true;
}

bool RealFileSystem::CopyOwnerAndMode(const std::string& from, const std::string&, std::string* err) {
  // A new file takes its access rights from its directory, as the file it replaces did.
  // The read-only mark is not copied: a read-only file refuses to be replaced, and is
  // left so.
  if (GetFileAttributesW(WideText(from).c_str()) == INVALID_FILE_ATTRIBUTES)
    return FailWith(err, GetLastError());
  return true;
}

bool RealFileSystem::RealPath(const std::string& path, std::string* real, std::string* err) {
  std::wstring wide = WideText(path);
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final_path.size()) {
    final_path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= final_path.size()) return FailWith(err, error);
  final_path.resize(length);
  // "\\?\C:\RA\RA1.LOG" is the plain "C:\RA\RA1.LOG"; a share keeps its "\\?\UNC\".
  const std::wstring kLong = L"\\\\?\\";
  if (final_path.compare(0, kLong.size(), kLong) == 0 && final_path.size() > 6 && final_path[5] == L':')
    final_path.erase(0, kLong.size());
  *real = NarrowText(final_path);
  return true;
}

bool RealFileSystem::ListDirectory(const std::string& dir, std::vector<std::string>* names, std::string* err) {
  std::wstring pattern = WideText(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
  names->clear();
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(NarrowText(name));
  } while (FindNextFileW(find, &found));
  DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES || FailWith(err, error);
}

std::string RealFileSystem::CurrentDirectory() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring cwd(length, L'\0');
  length = GetCurrentDirectoryW(length, cwd.data());
  if (length == 0 || length >= cwd.size()) return ".";
  cwd.resize(length);
  return NarrowText(cwd);
}

bool RealFileSystem::ChangeDirectory(const std::string& path, std::string* err) {
  return SetCurrentDirectoryW(WideText(path).c_str()) || FailWith(err, GetLastError());
}

bool RealFileSystem::LockDirectory(const std::string& dir, bool* held_elsewhere, std::string* err) {
  *held_elsewhere = false;
  // Windows locks byte ranges of files, not directories: the lock is on a file of the
  // directory, on a byte far beyond any real end of file, and the file goes away with
  // the last handle on it.
  std::wstring path = WideText(dir);
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += L"logtaly.lck";
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWith(err, GetLastError());
  OVERLAPPED at = {};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    *held_elsewhere = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    return FailWith(err, error);
  }
  // The handle stays open, and the lock held, until the process ends.
  return true;
}
