// Report files written whole under a temporary name and moved into place.
#include "common/report_pair.h"

#include <memory>

void WriteResetLine(ReportText* text) {
  text->Item("\x1b[0m");
  text->Item("\x1b[255D");
  text->EndLine();
}

namespace {

// Writes, syncs and closes the temporary file; the caller removes it on failure.
bool WriteTemporary(FileSystem* fs, const std::string& temp, std::string_view bytes,
                    std::string* err) {
  std::unique_ptr<OutputFile> file = fs->Create(temp, err);
  if (!file)
    return false;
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
  const std::string temp = name + ".new";
  bool ok = WriteTemporary(fs, temp, bytes, err);
  if (ok) {
    // A report the board serves keeps the permissions it was given.
    FileInfo old;
    ok = fs->Stat(name, &old, err);
    if (ok && old.exists && !old.is_directory)
      ok = fs->CopyOwnerAndMode(name, temp, err);
  }
  if (ok)
    ok = fs->Rename(temp, name, err);
  if (ok) {
    // The new file is in place; the directory's entry must reach the disk too.
    const size_t last = name.find_last_of("\\/");
    const std::string dir = last == std::string::npos ? "." : name.substr(0, last + 1);
    return fs->SyncDirectory(dir, err);
  }
  if (!ok) {
    FileInfo info;
    std::string remove_err;
    if (fs->Stat(temp, &info, &remove_err) && info.exists && !fs->Remove(temp, &remove_err))
      *err += " (" + temp + " left behind: " + remove_err + ")";
  }
  return ok;
}
