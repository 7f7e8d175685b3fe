// Paths of the host's own file system, a type apart from the DOS path texts of the board.
#pragma once

#include <string>
#include <string_view>
#include <utility>

// A host path: "/" separators (on Windows "\" too, and drive letters), relative to the
// current directory unless it starts from a root. Made from a text only on purpose, and
// shown through `text`: the host's bytes on POSIX; on Windows its UTF-16 names as UTF-8,
// never CP437 (a DOS name joins one through HostFileSystem::HostNameFor).
struct HostPath {
  HostPath() = default;
  explicit HostPath(std::string path) : text(std::move(path)) {}

  // The path of `name` (one name, no separator) in this directory: "/" goes between
  // them unless the text ends with one. "" stands for the current directory.
  HostPath Join(std::string_view name) const;
  // The path of `name` in the directory of this path: the text up to and including its
  // last separator, then `name`.
  HostPath Sibling(std::string_view name) const;
  // The directory the path is in: up to its last separator, without it but for the
  // root; "." when the path has no separator.
  HostPath Directory() const;
  // The last name of the path.
  std::string Name() const;

  bool operator==(const HostPath& other) const { return text == other.text; }

  std::string text;
};
