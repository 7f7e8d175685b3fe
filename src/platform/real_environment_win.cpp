// The process environment, from Windows' own block (UTF-16): texts as CP437 bytes, host
// paths as host paths carry them.
#include "platform/real_platform.h"
#include "platform/windows_platform.h"

namespace {

// On Windows a DOS drive letter is, unless LOGTALY_DRIVE_X says otherwise, the real
// drive: an unset LOGTALY_DRIVE_X of a drive that exists reads as "X:/", its root.
std::optional<std::string> RealDrive(const std::string& name) {
  const std::string prefix = "LOGTALY_DRIVE_";
  if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  char drive = name.back();
  if (drive < 'A' || drive > 'Z' || !(GetLogicalDrives() & (1u << (drive - 'A'))))
    return std::nullopt;
  return std::string(1, drive) + ":/";
}

// The value of a variable as Windows holds it; nullopt when it is not set.
std::optional<std::wstring> WideValue(const std::string& name) {
  std::wstring wide_name = WideText(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

}  // namespace

std::optional<std::string> RealEnvironment::Get(const std::string& name) const {
  std::optional<std::wstring> value = WideValue(name);
  if (!value) return RealDrive(name);
  return NarrowText(*value);
}

std::optional<HostPath> RealEnvironment::GetHostPath(const std::string& name) const {
  std::optional<std::wstring> value = WideValue(name);
  if (!value) {
    std::optional<std::string> drive = RealDrive(name);
    if (!drive) return std::nullopt;
    return HostPath(*drive);
  }
  return HostPath(HostText(*value));
}

std::vector<std::string> RealEnvironment::All() const {
  std::vector<std::string> strings;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return strings;
  for (const wchar_t* s = block; *s; s += wcslen(s) + 1) {
    // The hidden per-drive directories ("=C:=C:\RA") are no variables.
    if (*s != L'=') strings.push_back(NarrowText(s, wcslen(s)));
  }
  FreeEnvironmentStringsW(block);
  return strings;
}
