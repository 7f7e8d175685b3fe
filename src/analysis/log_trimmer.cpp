// Puts a node's trimmed copy in place of its log in one step, never losing the log.
#include "analysis/log_trimmer.h"

#include "common/number_reader.h"

std::string DirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::string();
  return std::string(path.substr(0, last + 1));
}

std::string TrimmedCopyName(std::string_view log_name, int node) {
  return ToCapitals(DirectoryPart(log_name) + "ra" + std::to_string(node) + ".tmp");
}

static std::string DirectoryToSync(const std::string& path) {
  std::string dir = DirectoryPart(path);
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}

bool FollowLinkedLog(FileSystem* fs, int node, TrimFiles* files, std::string* err) {
  std::string real;
  if (!fs->RealPath(files->log_path, &real, err)) return false;
  files->target_path = real;
  files->copy_path = DirectoryPart(real) + "RA" + std::to_string(node) + ".TMP";
  files->copy_name = files->copy_path;
  return true;
}

bool CopyIsTheLog(FileSystem* fs, const TrimFiles& files) {
  std::string copy, log, err;
  return fs->RealPath(files.copy_path, &copy, &err) &&
         fs->RealPath(files.target_path, &log, &err) && copy == log;
}

void RemoveCopy(FileSystem* fs, const TrimFiles& files, Warnings* warnings) {
  std::string err;
  if (!fs->Remove(files.copy_path, &err))
    warnings->Line("LOGTALY: can't remove " + files.copy_name + ": " + err, files.copy_name);
}

bool ReplaceLogByCopy(FileSystem* fs, const TrimFiles& files, const FileInfo& opened,
                      Warnings* warnings) {
  std::string err;
  if (!fs->CopyOwnerAndMode(files.target_path, files.copy_path, &err)) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
    return false;
  }
  // A node still writing to its log must not lose what it wrote after we read it.
  FileInfo now;
  if (!fs->Stat(files.target_path, &now, &err) || !now.exists ||
      now.size != opened.size || now.mtime_ns != opened.mtime_ns) {
    warnings->Line("LOGTALY: can't trim " + files.log_name +
                       ": it changed while it was read; left as it was",
                   files.log_name);
    RemoveCopy(fs, files, warnings);
    return false;
  }
  if (!fs->Rename(files.copy_path, files.target_path, &err)) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
    return false;
  }
  if (!fs->SyncDirectory(DirectoryToSync(files.target_path), &err)) {
    warnings->CantWrite(files.log_name, err);
  }
  return true;
}
