// Report files written whole under a temporary name and moved into place.
#include "common/report_pair.h"

#include <memory>
#include <vector>

void WriteResetLine(ReportText* text) {
  text->Item("\x1b[0m");
  text->Item("\x1b[255D");
  text->EndLine();
}

namespace {

// Writes, syncs and closes the temporary file; the caller removes it on failure.
bool WriteTemporary(OutputFile* file, std::string_view bytes, std::string* err) {
  bool ok = file->Write(bytes, err) && file->Sync(err);
  std::string close_err;
  bool closed = file->Close(&close_err);
  if (ok && !closed)
    *err = close_err;  // after a failed write its own error is the one worth reporting
  return ok && closed;
}

}  // namespace

bool ReplaceFile(FileSystem* fs, const std::string& name, std::string_view bytes,
                 std::string* err) {
  // Only a regular file is replaced: a FIFO, device or directory keeps its name.
  FileInfo old;
  if (!fs->Stat(name, &old, err)) return false;
  if (old.exists && !old.is_regular) {
    *err = kNotRegularFile;
    return false;
  }
  // A name of this run's own: another run writing the same file can't mix its bytes in.
  std::string temp;
  std::unique_ptr<OutputFile> file = fs->CreateTemporary(name + ".", ".new", &temp, err);
  if (!file) return false;
  // Held while it is ours, so a later run can tell one a killed run left (RemoveLeftTemporaries).
  bool held = false;
  std::string lock_err;
  std::unique_ptr<FileLock> lock = fs->LockFile(temp, 0, &held, &lock_err);
  bool ok = WriteTemporary(file.get(), bytes, err);
  // A report the board serves keeps the permissions it was given.
  if (ok && old.exists) ok = fs->CopyOwnerAndMode(name, temp, err);
  if (ok) ok = fs->Rename(temp, name, err);
  if (ok) {
    // The new file is in place; the directory's entry must reach the disk too.
    const size_t last = name.find_last_of("\\/");
    const std::string dir = last == std::string::npos ? "." : name.substr(0, last + 1);
    return fs->SyncDirectory(dir, err);
  }
  std::string remove_err;
  if (!fs->Remove(temp, &remove_err)) *err += " (" + temp + " left behind: " + remove_err + ")";
  return false;
}

void RemoveLeftTemporaries(FileSystem* fs, const std::string& name) {
  const std::string prefix = name + ".";
  const size_t cut = prefix.find_last_of("\\/");
  const std::string dir = cut == std::string::npos ? "" : prefix.substr(0, cut + 1);
  const std::string base = prefix.substr(dir.size());
  std::vector<std::string> names;
  std::string err;
  if (!fs->ListDirectory(dir.empty() ? "." : dir, &names, &err)) return;
  for (const std::string& left : names) {
    if (!IsTemporaryName(left, base, ".new")) continue;
    bool held = false;
    if (fs->LockFile(dir + left, 0, &held, &err) && !fs->Remove(dir + left, &err)) {
      // Left for a later run; it harms nothing.
    }
  }
}
