// Paths of the host's own file system, a type apart from the DOS path texts of the board.
#include "platform/host_path.h"

namespace {

// Off Windows a backslash is an ordinary character of a name.
bool IsHostSeparator(char c) {
#ifdef _WIN32
  if (c == '\\') return true;
#endif
  return c == '/';
}

size_t LastSeparator(const std::string& path) {
  // i stays one past the character tested, so the unsigned count can stop at 0 without wrapping.
  for (size_t i = path.size(); i > 0; --i)
    if (IsHostSeparator(path[i - 1])) return i - 1;
  return std::string::npos;
}

}  // namespace

HostPath HostPath::Join(std::string_view name) const {
  if (text.empty()) return HostPath(std::string(name));
  std::string joined = text;
  if (joined.back() != '/') joined += '/';
  joined.append(name);
  return HostPath(std::move(joined));
}

HostPath HostPath::Sibling(std::string_view name) const {
  const size_t last = LastSeparator(text);
  std::string sibling = last == std::string::npos ? std::string() : text.substr(0, last + 1);
  sibling.append(name);
  return HostPath(std::move(sibling));
}

HostPath HostPath::Directory() const {
  const size_t last = LastSeparator(text);
  if (last == std::string::npos) return HostPath(".");
  // Steps back over a run of separators: in logs//RA1.LOG, last is 5 and end falls to 4, giving
  // logs.
  size_t end = last;
  while (end > 0 && IsHostSeparator(text[end - 1])) --end;
  // An end of 0 means the separators open the path, so one is kept: /RA1.LOG gives /.
  return HostPath(text.substr(0, end == 0 ? 1 : end));
}

std::string HostPath::Name() const {
  const size_t last = LastSeparator(text);
  return last == std::string::npos ? text : text.substr(last + 1);
}
