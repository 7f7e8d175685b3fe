// Puts a node's trimmed copy in place of its log in one step, never losing the log.
#include "analysis/log_trimmer.h"

#include "common/number_reader.h"
#include "platform/interrupt_cleanup.h"

std::string DirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::string();
  return std::string(path.substr(0, last + 1));
}

std::string TrimmedCopyName(std::string_view log_name, int node) {
  return ToCapitals(DirectoryPart(log_name) + "ra" + std::to_string(node) + ".tmp");
}

bool ResolveTrimFiles(FileSystem* fs, TrimFiles* files, std::string* err) {
  return fs->Resolve(files->log_path, &files->target_path, err) &&
         fs->Resolve(files->copy_name, &files->copy_path, err);
}

bool FollowLinkedLog(HostFileSystem* fs, int node, TrimFiles* files, std::string* err) {
  HostPath real;
  if (!fs->RealPath(files->target_path, &real, err)) return false;
  files->target_path = real;
  files->copy_path = real.Sibling("RA" + std::to_string(node) + ".TMP");
  files->copy_name = files->copy_path.text;
  return true;
}

bool CopyIsTheLog(HostFileSystem* fs, const TrimFiles& files) {
  HostPath copy, log;
  std::string err;
  return fs->RealPath(files.copy_path, &copy, &err) &&
         fs->RealPath(files.target_path, &log, &err) && copy == log;
}

void RemoveCopy(HostFileSystem* fs, const TrimFiles& files, Warnings* warnings) {
  std::string err;
  if (!fs->Remove(files.copy_path, &err)) {
    // Named as the copy is: in the copy's directory as its name gives it.
    const std::string shown = DirectoryPart(files.copy_name) + files.copy_path.Name();
    warnings->Line("LOGTALY: can't remove " + shown + ": " + err, err);
  }
}

std::string CopyTemporaryPrefix(int node) { return "RA" + std::to_string(node) + "-"; }

namespace {

// True when nothing is at `path` any more (its run put it in place or removed it).
bool Gone(HostFileSystem* fs, const HostPath& path) {
  FileInfo info;
  std::string err;
  return fs->Stat(path, &info, &err) && !info.exists;
}

// A copy's temporary and its lock, held from just after the temporary is made until it
// is put in place or removed (with this): another run clearing what killed runs left
// finds it held and leaves it.
struct LockedCopy : OutputFile {
  std::unique_ptr<FileLock> lock;  // let go of after the file is closed
  std::unique_ptr<OutputFile> file;
  bool Write(std::string_view bytes, std::string* err) override { return file->Write(bytes, err); }
  bool Sync(std::string* err) override { return file->Sync(err); }
  bool Close(std::string* err) override { return file->Close(err); }
  void WriteBackAsWritten() override { file->WriteBackAsWritten(); }
  void Reserve(uint64_t size) override { file->Reserve(size); }
  int64_t CopyFrom(InputFile* from, uint64_t size, std::string* err) override {
    return file->CopyFrom(from, size, err);
  }
};

}  // namespace

void RemoveLeftCopies(HostFileSystem* fs, const TrimFiles& files, int node, Warnings* warnings) {
  std::vector<std::string> names;
  std::string err;
  if (!fs->ListDirectory(files.copy_path.Directory(), &names, &err)) return;
  const std::string prefix = CopyTemporaryPrefix(node);
  const std::string directory = DirectoryPart(files.copy_name);
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, prefix, kCopyTemporarySuffix)) continue;
    // The log's lock covers only this board's log: another board's logs may share the
    // directory, and its run, live, holds the lock of each copy it is writing.
    const HostPath left = files.copy_path.Sibling(name);
    bool held_elsewhere = false;
    std::unique_ptr<FileLock> lock = fs->LockFile(left, 0, &held_elsewhere, &err);
    if (held_elsewhere) continue;
    if ((!lock || !fs->Remove(left, &err)) && !Gone(fs, left))
      warnings->Line("LOGTALY: can't remove " + directory + name + ": " + err, err);
  }
}

std::unique_ptr<OutputFile> CreateCopyTemporary(HostFileSystem* fs, int node, TrimFiles* files,
                                                std::string* err) {
  const HostPath prefix = files->copy_path.Sibling(CopyTemporaryPrefix(node));
  for (int attempt = 1;; ++attempt) {
    auto copy = std::make_unique<LockedCopy>();
    HostPath made;
    copy->file = fs->CreateTemporary(prefix, kCopyTemporarySuffix, &made, err);
    if (!copy->file) return nullptr;
    bool held_elsewhere = false;
    copy->lock = fs->LockFile(made, 0, &held_elsewhere, err);
    if (copy->lock) {
      files->copy_path = made;
      return copy;
    }
    // Another run clearing what killed runs left took it in the moment before it was
    // locked, and removes it: another is made.
    const bool taken = held_elsewhere || Gone(fs, made);
    copy->file.reset();
    std::string remove_err;
    if (!fs->Remove(made, &remove_err) && !Gone(fs, made)) {
      *err += " (" + made.Name() + " left behind: " + remove_err + ")";
      return nullptr;
    }
    if (!taken || attempt == 3) return nullptr;
  }
}

namespace {

// Reads what the old log holds past `from`; false when a read fails.
bool ReadGrowth(InputFile* old_log, uint64_t from, std::string* grown, std::string* err) {
  char block[1 << 16];
  for (;;) {
    int64_t got = old_log->ReadAt(from + grown->size(), block, sizeof block, err);
    if (got < 0) return false;
    if (got == 0) return true;
    grown->append(block, static_cast<size_t>(got));
  }
}

// Appends what the old log holds past `from` to the new one, until it stops growing: a node
// that opened the log just before the rename may still be writing to the old one.
void KeepGrowth(HostFileSystem* fs, const TrimFiles& files, InputFile* old_log, uint64_t from,
                Warnings* warnings) {
  constexpr int kMostRounds = 100;
  const std::string head = "LOGTALY: " + files.log_name + " grew while it was replaced; ";
  uint64_t kept = 0;
  std::string err;
  for (int round = 0; round < kMostRounds; ++round) {
    std::string grown;
    const bool read_ok = ReadGrowth(old_log, from + kept, &grown, &err);
    std::unique_ptr<OutputFile> file;
    const bool ok =
        read_ok &&
        (grown.empty() || ((file = fs->OpenAppend(files.target_path, &err)) &&
                           file->Write(grown, &err) && file->Sync(&err) && file->Close(&err)));
    if (!ok) {
      const std::string count = std::to_string(kept + grown.size());
      warnings->Line(head + "can't keep the " + count + " bytes after its old end: " + err, err);
      return;
    }
    kept += grown.size();
    if (round > 0 && grown.empty()) break;
    fs->LetWritersFinish();
  }
  if (kept) warnings->Line(head + std::to_string(kept) + " bytes kept at its end", "");
}

}  // namespace

void DirectorySyncs::Add(const HostPath& directory, const std::string& name) {
  for (auto& [known, last_name] : directories) {
    if (known == directory) {
      last_name = name;
      return;
    }
  }
  directories.emplace_back(directory, name);
}

void DirectorySyncs::Add(const DirectorySyncs& more) {
  for (const auto& [directory, name] : more.directories) Add(directory, name);
}

void SyncDirectories(HostFileSystem* fs, const DirectorySyncs& syncs, Warnings* warnings) {
  std::string err;
  for (const auto& [directory, name] : syncs.directories)
    if (!fs->SyncDirectory(directory, &err)) warnings->CantWrite(name, err);
}

bool ReplaceLogByCopy(HostFileSystem* fs, const TrimFiles& files, const FileInfo& opened,
                      Warnings* warnings, InputFile* old_log, InterruptCleanup* interrupts,
                      DirectorySyncs* syncs) {
  std::string err;
  if (!fs->CopyOwnerAndMode(files.target_path, files.copy_path, &err)) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
    return false;
  }
  // A node still writing to its log must not lose what it wrote after we read it.
  FileInfo now;
  if (!fs->Stat(files.target_path, &now, &err)) {
    // Whether it changed is not known: the reason is the system's.
    warnings->CantRead(files.log_name, err);
    RemoveCopy(fs, files, warnings);
    return false;
  }
  if (!now.exists || now.size != opened.size || now.mtime_ns != opened.mtime_ns) {
    warnings->Line(
        "LOGTALY: can't trim " + files.log_name + ": it changed while it was read; left as it was",
        "");
    RemoveCopy(fs, files, warnings);
    return false;
  }
  // A signal now waits until the log is whole again, growth included.
  if (interrupts) interrupts->Hold();
  if (!fs->Rename(files.copy_path, files.target_path, &err)) {
    if (interrupts) interrupts->Release();
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
    return false;
  }
  if (old_log) KeepGrowth(fs, files, old_log, opened.size, warnings);
  if (interrupts) interrupts->Release();
  if (syncs) {
    syncs->Add(files.target_path.Directory(), files.log_name);
  } else if (!fs->SyncDirectory(files.target_path.Directory(), &err)) {
    warnings->CantWrite(files.log_name, err);
  }
  return true;
}
