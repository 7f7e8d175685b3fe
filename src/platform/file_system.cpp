// Whole-file reading and temporary names on top of either file system.
#include "platform/file_system.h"

#include "platform/ascii_case.h"

// Supplies the fallback bodies of the file interfaces, the whole-file readers and the
// temporary-name helpers. Both file systems' readers open a file and pass it to one shared loop,
// which appends blocks until a read returns 0. The tag maker and the name check must agree on one
// format, or leftover temporaries would go unrecognised.
const char kNotRegularFile[] = "not a regular file";
const char kNoHardLinks[] = "hard links not supported here";

int64_t InputFile::ReadAt(uint64_t, char*, size_t, std::string* err) {
  if (err) *err = "Operation not supported";
  return -1;
}

// Stops early when the source ends. On -1, blocks already copied stay written, so the output may
// hold part of the data.
int64_t OutputFile::CopyFrom(InputFile* from, uint64_t size, std::string* err) {
  // The buffer is at most 1 MiB, and no larger than the copy itself.
  std::string block(size < (1 << 20) ? size : (1 << 20), '\0');
  uint64_t copied = 0;
  while (copied < size) {
    const uint64_t want = size - copied < block.size() ? size - copied : block.size();
    const int64_t got = from->Read(&block[0], want, err);
    if (got < 0) return -1;
    if (got == 0) break;
    if (!Write(std::string_view(block.data(), static_cast<size_t>(got)), err)) return -1;
    copied += static_cast<uint64_t>(got);
  }
  return static_cast<int64_t>(copied);
}

// Reads an open file to its end, failing past `limit` bytes.
static bool ReadToEnd(InputFile* file, uint64_t limit, std::string* contents, std::string* err) {
  contents->clear();
  char buffer[1 << 16];
  for (;;) {
    int64_t got = file->Read(buffer, sizeof buffer, err);
    if (got < 0) return false;
    if (got == 0) return true;
    contents->append(buffer, static_cast<size_t>(got));
    // Checked after appending, so a file of exactly `limit` bytes passes and the text may briefly
    // exceed it by up to one 64 KiB block.
    if (contents->size() > limit) {
      contents->clear();
      if (err) *err = "too large (more than " + std::to_string(limit >> 20) + " MiB)";
      return false;
    }
  }
}

bool ReadWholeFile(FileSystem* fs, const std::string& path, std::string* contents,
                   std::string* err) {
  return ReadWholeFileUpTo(fs, path, UINT64_MAX, contents, err);
}

bool ReadWholeFileUpTo(FileSystem* fs, const std::string& path, uint64_t limit,
                       std::string* contents, std::string* err) {
  std::unique_ptr<InputFile> file = fs->OpenRead(path, err);
  // A failed open leaves `contents` untouched, while a failed read can leave the part already
  // read.
  return file && ReadToEnd(file.get(), limit, contents, err);
}

bool ReadWholeFile(HostFileSystem* fs, const HostPath& path, std::string* contents,
                   std::string* err) {
  std::unique_ptr<InputFile> file = fs->OpenRead(path, err);
  return file && ReadToEnd(file.get(), UINT64_MAX, contents, err);
}

std::string TemporaryTag(uint64_t process, uint64_t number) {
  static const char kHex[] = "0123456789abcdef";
  std::string tag = std::to_string(process) + "-";
  // Keeps the low 24 bits, zero-padded: 255 gives "0000ff", and numbers 0x1000000 apart share a
  // tag.
  for (int shift = 20; shift >= 0; shift -= 4) tag += kHex[(number >> shift) & 15];
  return tag;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The shortest tag is 8 characters: one digit, the dash and six hex digits. This also keeps the
  // lengths subtracted below from wrapping.
  if (name.size() < prefix.size() + suffix.size() + 8) return false;
  if (!EqualIgnoringCase(name.substr(0, prefix.size()), prefix) ||
      !EqualIgnoringCase(name.substr(name.size() - suffix.size()), suffix))
    return false;
  std::string_view tag = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t dash = tag.find('-');
  if (dash == 0 || dash == std::string_view::npos || tag.size() - dash - 1 != 6) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    const char c = tag[i];
    const bool ok = i < dash    ? (c >= '0' && c <= '9')
                    : i == dash ? true
                                : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!ok) return false;
  }
  return true;
}
