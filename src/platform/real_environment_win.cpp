// The process environment, from Windows' own block (UTF-16, shown as CP437 bytes).
#include "platform/real_platform.h"
#include "platform/windows_platform.h"

std::optional<std::string> RealEnvironment::Get(const std::string& name) const {
  std::wstring wide_name = WideText(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return NarrowText(value);
    }
    value.resize(length);
  }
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
