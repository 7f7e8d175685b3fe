// Puts a node's trimmed copy in place of its log in one step, never losing the log.
#include "analysis/log_trimmer.h"

#include <cstdio>

#include "common/number_reader.h"
#include "platform/interrupt_cleanup.h"

std::string DirectoryPart(std::string_view path) {
  // Both kinds of separator count and the last one wins. Keeping it lets callers append a file
  // name directly: "C:\RA\RA3.LOG" gives "C:\RA\", and a bare "RA3.LOG" gives an empty string.
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return std::string();
  return std::string(path.substr(0, last + 1));
}

std::string TrimmedCopyName(std::string_view log_name, int node) {
  // The log's own file name is dropped, so "c:\ra\node3\ra.log" with node 3 becomes
  // "C:\RA\NODE3\RA3.TMP".
  return ToCapitals(DirectoryPart(log_name) + "ra" + std::to_string(node) + ".tmp");
}

bool ResolveTrimFiles(FileSystem* fs, TrimFiles* files, std::string* err) {
  return fs->Resolve(files->log_path, &files->target_path, err) &&
         fs->Resolve(files->copy_name, &files->copy_path, err);
}

bool FollowLinkedLog(HostFileSystem* fs, int node, TrimFiles* files, std::string* err) {
  HostPath real;
  // A local takes the result, so a failure here leaves target_path as it was.
  if (!fs->RealPath(files->target_path, &real, err)) return false;
  files->target_path = real;
  // The copy must sit beside the real file because a rename can't cross file systems, and the link
  // may point into another one.
  files->copy_path = real.Sibling("RA" + std::to_string(node) + ".TMP");
  files->copy_name = files->copy_path.text;
  return true;
}

bool CopyIsTheLog(HostFileSystem* fs, const TrimFiles& files) {
  HostPath copy, log;
  std::string err;
  // A path that can't be followed counts as "not the log"; its error text is dropped.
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
  void SyncAsWritten() override { file->SyncAsWritten(); }
  void Reserve(uint64_t size) override { file->Reserve(size); }
  int64_t CopyFrom(InputFile* from, uint64_t size, std::string* err) override {
    return file->CopyFrom(from, size, err);
  }
};

// The record of the carry-over of the replace by a copy's temporary (see CarryFiles).
HostPath CarryRecordOf(const HostPath& copy_path) {
  std::string name = copy_path.Name();
  name.resize(name.size() - (sizeof kCopyTemporarySuffix - 1));
  return copy_path.Sibling(name + kCarryRecordSuffix);
}

}  // namespace

void RemoveLeftCopies(HostFileSystem* fs, const TrimFiles& files, int node, Warnings* warnings) {
  std::vector<std::string> names;
  std::string err;
  if (!fs->ListDirectory(files.copy_path.Directory(), &names, &err)) return;
  const std::string prefix = CopyTemporaryPrefix(node);
  const std::string directory = DirectoryPart(files.copy_name);
  for (const std::string& name : names) {
    const bool copy = IsTemporaryName(name, prefix, kCopyTemporarySuffix);
    if (!copy && !IsTemporaryName(name, prefix, kSharedTemporarySuffix) &&
        !IsTemporaryName(name, prefix, kArchivePartSuffix))
      continue;
    // A copy beside a carry-over's record tells its log's run that the log was never
    // replaced by it: that run removes it.
    FileInfo record;
    const HostPath left = files.copy_path.Sibling(name);
    if (copy && fs->Stat(CarryRecordOf(left), &record, &err) && record.exists) continue;
    // The log's lock covers only this board's log: another board's logs may share the
    // directory, and its run, live, holds the lock of each copy it is writing.
    bool held_elsewhere = false;
    std::unique_ptr<FileLock> lock = fs->LockFile(left, 0, &held_elsewhere, &err);
    if (held_elsewhere) continue;
    if ((!lock || !fs->Remove(left, &err)) && !Gone(fs, left))
      warnings->Line("LOGTALY: can't remove " + directory + name + ": " + err, err);
  }
}

std::unique_ptr<OutputFile> CreateLockedTemporary(HostFileSystem* fs, const HostPath& prefix,
                                                  const std::string& suffix, HostPath* made,
                                                  std::string* err) {
  for (int attempt = 1;; ++attempt) {
    auto copy = std::make_unique<LockedCopy>();
    copy->file = fs->CreateTemporary(prefix, suffix, made, err);
    if (!copy->file) return nullptr;
    bool held_elsewhere = false;
    copy->lock = fs->LockFile(*made, 0, &held_elsewhere, err);
    if (copy->lock) return copy;
    // Another run clearing what killed runs left took it in the moment before it was
    // locked, and removes it: another is made.
    const bool taken = held_elsewhere || Gone(fs, *made);
    copy->file.reset();
    std::string remove_err;
    if (!fs->Remove(*made, &remove_err) && !Gone(fs, *made)) {
      *err += " (" + made->Name() + " left behind: " + remove_err + ")";
      return nullptr;
    }
    if (!taken || attempt == 3) return nullptr;
  }
}

std::unique_ptr<OutputFile> CreateCopyTemporary(HostFileSystem* fs, int node, TrimFiles* files,
                                                std::string* err) {
  HostPath made;
  std::unique_ptr<OutputFile> copy = CreateLockedTemporary(
      fs, files->copy_path.Sibling(CopyTemporaryPrefix(node)), kCopyTemporarySuffix, &made, err);
  if (copy) files->copy_path = made;
  return copy;
}

namespace {

// Reads what the old log holds past `from`; false when a read fails.
bool ReadGrowth(InputFile* old_log, uint64_t from, std::string* grown, std::string* err) {
  char block[1 << 16];
  for (;;) {
    // The offset moves on by what was already read, so a short read is simply continued; a return
    // of 0 ends the loop. After a failure `grown` still holds the earlier blocks.
    int64_t got = old_log->ReadAt(from + grown->size(), block, sizeof block, err);
    if (got < 0) return false;
    if (got == 0) return true;
    grown->append(block, static_cast<size_t>(got));
  }
}

// The files that keep a replace's old log until its growth is carried over, named with
// the tag of the copy's temporary (RA3-<tag>.TMP): the old log's second name
// (RA3-<tag>.OLD) and the record of the carry-over (RA3-<tag>.CRY).
struct CarryFiles {
  HostPath copy, old_log, record;
};

CarryFiles CarryFilesOf(const HostPath& copy_path) {
  std::string name = copy_path.Name();
  name.resize(name.size() - (sizeof kCopyTemporarySuffix - 1));
  return {copy_path, copy_path.Sibling(name + ".OLD"), CarryRecordOf(copy_path)};
}

// What the next run needs to finish a carry-over, written once before the rename: the
// old log (kept under our name) holds the lines to carry from `cut` on, and the new log
// held the copy's `copy_size` bytes before anything was appended to it.
struct CarryRecord {
  uint64_t cut = 0;        // the old log's size under the lock: what the copy was made from
  uint64_t copy_size = 0;  // the copy's size
  std::string log;         // the log's real host path: another board's logs may share the directory
};

// The record ends in a line end of its own, so that one cut short by a kill is told apart.
std::string RecordText(const CarryRecord& record) {
  return std::to_string(record.cut) + " " + std::to_string(record.copy_size) + "\n" + record.log +
         "\n";
}

// False with `err` for a read that failed; *valid false for a record cut short.
bool ReadRecord(HostFileSystem* fs, const CarryFiles& carry, CarryRecord* record, bool* valid,
                std::string* err) {
  std::string text;
  if (!ReadWholeFile(fs, carry.record, &text, err)) return false;
  const size_t end = text.find('\n');
  unsigned long long cut = 0, copy_size = 0;
  *valid = end != std::string::npos && text.back() == '\n' && end + 1 < text.size() &&
           sscanf(text.substr(0, end).c_str(), "%llu %llu", &cut, &copy_size) == 2;
  if (*valid) *record = {cut, copy_size, text.substr(end + 1, text.size() - end - 2)};
  return true;
}

bool Append(HostFileSystem* fs, const HostPath& path, std::string_view bytes, std::string* err) {
  std::unique_ptr<OutputFile> file = fs->OpenAppend(path, err);
  return file && file->Write(bytes, err) && file->Sync(err) && file->Close(err);
}

// Appends what the old log holds past `from` to the new one, until it stops growing: a
// node that opened the log just before the rename may still be writing to the old one.
// Nothing comes between the rename and the first append: a node's next line, written to
// the new log, must find the old log's last ones already there. False when a read or a
// write fails; the run's old log name and record then stay for the next run.
bool KeepGrowth(HostFileSystem* fs, const TrimFiles& files, InputFile* old_log, uint64_t from,
                Warnings* warnings) {
  constexpr int kMostRounds = 100;
  const std::string head = "LOGTALY: " + files.log_name + " grew while it was replaced; ";
  uint64_t kept = 0;
  std::string err;
  for (int round = 0; round < kMostRounds; ++round) {
    std::string grown;
    const bool ok = ReadGrowth(old_log, from + kept, &grown, &err) &&
                    (grown.empty() || Append(fs, files.target_path, grown, &err));
    if (!ok) {
      const std::string count = std::to_string(kept + grown.size());
      warnings->Line(head + "can't keep the " + count + " bytes after its old end: " + err, err);
      return false;
    }
    kept += grown.size();
    if (round > 0 && grown.empty()) break;
    fs->LetWritersFinish();
  }
  if (kept) warnings->Line(head + std::to_string(kept) + " bytes kept at its end", "");
  return true;
}

// Removes a carry-over's files once nothing is left to carry: the old log's second name
// before the record, so that a record without it always means "nothing to do". False
// (with `err`) when one stays, *stays naming it; while the old log's name stays, so does
// its record.
bool DropCarryFiles(HostFileSystem* fs, const CarryFiles& carry, HostPath* stays,
                    std::string* err) {
  for (const HostPath* path : {&carry.old_log, &carry.record}) {
    if (!fs->Remove(*path, err) && !Gone(fs, *path)) {
      *stays = *path;
      return false;
    }
  }
  return true;
}

// Makes the old log reachable under a name of our own for the time of the rename and the
// carry-over, its record first, both synced to the disk: all the next run needs is there
// before the rename. False (with `err`) when it can't, and nothing of it is left;
// *unsupported when the file system has no second names, where the replace goes on
// without them.
bool KeepOldLog(HostFileSystem* fs, const TrimFiles& files, const CarryFiles& carry, uint64_t cut,
                bool* unsupported, std::string* err) {
  *unsupported = false;
  CarryRecord record;
  record.cut = cut;
  HostPath real;
  FileInfo copy;
  if (!fs->RealPath(files.target_path, &real, err) || !fs->Stat(carry.copy, &copy, err))
    return false;
  record.log = real.text;
  record.copy_size = copy.size;
  std::string ignored;
  std::unique_ptr<OutputFile> file = fs->Create(carry.record, err);
  if (!file || !file->Write(RecordText(record), err) || !file->Sync(err) || !file->Close(err)) {
    file.reset();
    fs->Remove(carry.record, &ignored);
    return false;
  }
  if (!fs->HardLink(files.target_path, carry.old_log, err)) {
    *unsupported = *err == kNoHardLinks;
    fs->Remove(carry.record, &ignored);
    return false;
  }
  if (fs->SyncDirectory(carry.copy.Directory(), err)) return true;
  // Neither name may be lost to a power cut once the log is replaced: it is not.
  HostPath stays;
  if (!DropCarryFiles(fs, carry, &stays, &ignored))
    *err += " (" + stays.Name() + " left behind: " + ignored + ")";
  return false;
}

// The name a warning gives a file of ours beside the copy.
std::string ShownBesideCopy(const TrimFiles& files, const HostPath& path) {
  return DirectoryPart(files.copy_name) + path.Name();
}

void WarnCantRemove(const TrimFiles& files, const HostPath& path, const std::string& err,
                    Warnings* warnings) {
  warnings->Line("LOGTALY: can't remove " + ShownBesideCopy(files, path) + ": " + err, err);
}

}  // namespace

void DirectorySyncs::Add(const HostPath& directory, const std::string& name) {
  // Adding the same directory for RA1.LOG and then RA2.LOG leaves one entry that names RA2.LOG.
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
  // One failure does not stop the loop, so the remaining directories are still synced.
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
  // A signal now waits until the log is whole again, growth included, or left as it was.
  if (interrupts) interrupts->Hold();
  // What a node appends to the old log from the size check on is carried over after the
  // rename; the old log keeps a name of ours until then, so that the next run finishes
  // the carry-over of a run killed in between.
  const CarryFiles carry = CarryFilesOf(files.copy_path);
  bool kept = false;
  if (old_log) {
    bool unsupported = false;
    kept = KeepOldLog(fs, files, carry, opened.size, &unsupported, &err);
    if (!kept && !unsupported) {
      if (interrupts) interrupts->Release();
      // Its second name and record are part of the copy's replace.
      warnings->CantWrite(files.copy_name, err);
      RemoveCopy(fs, files, warnings);
      return false;
    }
  }
  // Not replaced after all: the old log's name of ours goes first. While it stays, so do
  // its record and the copy, which tell the next run that the log was never replaced.
  auto leave_log = [&] {
    if (interrupts) interrupts->Release();
    std::string drop_err;
    HostPath stays;
    if (kept && !DropCarryFiles(fs, carry, &stays, &drop_err)) {
      WarnCantRemove(files, stays, drop_err, warnings);
      if (stays == carry.old_log) return false;
    }
    RemoveCopy(fs, files, warnings);
    return false;
  };
  // A node still writing to its log must not lose what it wrote after we read it.
  FileInfo now;
  if (!fs->Stat(files.target_path, &now, &err)) {
    // Whether it changed is not known: the reason is the system's.
    warnings->CantRead(files.log_name, err);
    return leave_log();
  }
  if (!now.exists || now.size != opened.size || now.mtime_ns != opened.mtime_ns) {
    warnings->Line(
        "LOGTALY: can't trim " + files.log_name + ": it changed while it was read; left as it was",
        "");
    return leave_log();
  }
  if (!fs->Rename(files.copy_path, files.target_path, &err)) {
    warnings->CantWrite(files.copy_name, err);
    return leave_log();
  }
  // With the old log kept, a growth that can't be kept now is carried over by the next run.
  HostPath stays;
  if (old_log && KeepGrowth(fs, files, old_log, opened.size, warnings) && kept &&
      !DropCarryFiles(fs, carry, &stays, &err))
    WarnCantRemove(files, stays, err, warnings);
  if (interrupts) interrupts->Release();
  if (syncs) {
    syncs->Add(files.target_path.Directory(), files.log_name);
  } else if (!fs->SyncDirectory(files.target_path.Directory(), &err)) {
    warnings->CantWrite(files.log_name, err);
  }
  return true;
}

namespace {

// How much of `growth` (the old log's bytes past the cut) the new log already holds past
// the copy, in order, reading it from `from` on: each of its lines that is the next line
// of the growth was carried; any other is one a node wrote to the new log meanwhile. A
// last part without a line end counts when it begins the rest of the growth (an append
// cut short by a power cut: the rest completes that line) or, where the growth ends in a
// line the node had not finished, when it begins with that part (the node finished it in
// the new log). False (with `err`) when a read fails.
bool CarriedPart(InputFile* log, uint64_t from, const std::string& growth, size_t* carried,
                 std::string* err) {
  std::string pending;  // the new log's bytes read but not yet matched
  size_t start = 0;     // where the next line begins in `pending`
  bool at_end = false;
  *carried = 0;
  char block[1 << 16];
  while (*carried < growth.size()) {
    size_t end = pending.find('\n', start);
    if (end == std::string::npos && !at_end) {
      pending.erase(0, start);
      start = 0;
      const int64_t got = log->ReadAt(from, block, sizeof block, err);
      if (got < 0) return false;
      at_end = got == 0;
      pending.append(block, static_cast<size_t>(got));
      from += static_cast<uint64_t>(got);
      continue;
    }
    if (end == std::string::npos) {
      if (start >= pending.size()) break;
      end = pending.size() - 1;
    }
    const std::string_view line = std::string_view(pending).substr(start, end + 1 - start);
    const std::string_view rest = std::string_view(growth).substr(*carried);
    if (rest.substr(0, line.size()) == line)
      *carried += line.size();
    else if (rest.find('\n') == std::string_view::npos && line.substr(0, rest.size()) == rest)
      *carried = growth.size();
    start = end + 1;
  }
  return true;
}

// Finishes one carry-over a killed run left. False when one of the log's stays unfinished.
bool FinishCarryOver(HostFileSystem* fs, const TrimFiles& files, const CarryFiles& carry,
                     const HostPath& log, Warnings* warnings) {
  std::string err;
  const std::string shown = ShownBesideCopy(files, carry.record);
  CarryRecord record;
  bool valid = false;
  FileInfo old_info, copy_info;
  if (!ReadRecord(fs, carry, &record, &valid, &err) || !fs->Stat(carry.old_log, &old_info, &err) ||
      !fs->Stat(carry.copy, &copy_info, &err)) {
    warnings->CantRead(shown, err);
    return false;
  }
  if (!valid) {
    // Cut short by a kill while it was written, before the old log had our name; a run
    // still writing it holds the lock of its copy. What is left beside it is dealt with
    // as a second name without a record.
    bool held_elsewhere = false;
    if (copy_info.exists && !fs->LockFile(carry.copy, 0, &held_elsewhere, &err))
      return !held_elsewhere;
    if (!fs->Remove(carry.record, &err) && !Gone(fs, carry.record)) {
      WarnCantRemove(files, carry.record, err, warnings);
      return false;
    }
    return true;
  }
  if (record.log != log.text) return true;  // another board's
  // The rename never happened while the copy is still there: the old log's second name
  // is the log itself. Without that name, nothing was kept to carry.
  if (old_info.exists && !copy_info.exists) {
    std::unique_ptr<InputFile> old_log = fs->OpenRead(carry.old_log, &err);
    std::unique_ptr<InputFile> now = old_log ? fs->OpenRead(log, &err) : nullptr;
    if (!now) {
      warnings->CantRead(ShownBesideCopy(files, carry.old_log), err);
      return false;
    }
    std::string growth;
    size_t carried = 0;
    if (!ReadGrowth(old_log.get(), record.cut, &growth, &err) ||
        !CarriedPart(now.get(), record.copy_size, growth, &carried, &err)) {
      warnings->CantRead(files.log_name, err);
      return false;
    }
    const std::string_view left = std::string_view(growth).substr(carried);
    // They follow what the node wrote to the new log since: nothing is lost or doubled,
    // but their place can't be had back.
    if (!left.empty() && !Append(fs, log, left, &err)) {
      warnings->Line("LOGTALY: " + files.log_name +
                         " grew while a killed run replaced it; can't keep the " +
                         std::to_string(left.size()) + " bytes after its old end: " + err,
                     err);
      return false;
    }
    if (!left.empty())
      warnings->Line("LOGTALY: " + files.log_name + " grew while a killed run replaced it; " +
                         std::to_string(left.size()) + " bytes kept at its end",
                     "");
  }
  HostPath stays;
  if (DropCarryFiles(fs, carry, &stays, &err)) return true;
  WarnCantRemove(files, stays, err, warnings);
  return false;
}

}  // namespace

bool FinishLeftCarryOvers(HostFileSystem* fs, const TrimFiles& files, int node,
                          Warnings* warnings) {
  std::string err;
  HostPath log;
  std::vector<std::string> names;
  if (!fs->RealPath(files.target_path, &log, &err) ||
      !fs->ListDirectory(log.Directory(), &names, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  const std::string prefix = CopyTemporaryPrefix(node);
  bool finished = true;
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, prefix, kCarryRecordSuffix)) continue;
    const std::string tag = name.substr(0, name.size() - (sizeof kCarryRecordSuffix - 1));
    finished &= FinishCarryOver(fs, files, CarryFilesOf(log.Sibling(tag + kCopyTemporarySuffix)),
                                log, warnings);
  }
  // A run makes the old log's second name after its record and removes it before, so one
  // without a record is no run's. Beside its copy, the log was never replaced by it: the
  // name is the log's own. Any other may hold the only copy of some line: it stays.
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, prefix, ".OLD")) continue;
    const std::string tag = name.substr(0, name.size() - 4);
    FileInfo old_log, record, copy;
    if (!fs->Stat(log.Sibling(name), &old_log, &err) ||
        !fs->Stat(log.Sibling(tag + kCarryRecordSuffix), &record, &err) ||
        !fs->Stat(log.Sibling(tag + kCopyTemporarySuffix), &copy, &err)) {
      warnings->CantRead(ShownBesideCopy(files, log.Sibling(name)), err);
      finished = false;
    } else if (!old_log.exists || record.exists) {
      // Gone with its record just now; or another board's carry-over, or one of ours that
      // stays unfinished.
    } else if (copy.exists) {
      if (!fs->Remove(log.Sibling(name), &err) && !Gone(fs, log.Sibling(name)))
        WarnCantRemove(files, log.Sibling(name), err, warnings);
    } else {
      warnings->Line("LOGTALY: " + ShownBesideCopy(files, log.Sibling(name)) + " holds an old " +
                         files.log_name + " whose carry-over left no record; left as it was",
                     "");
    }
  }
  return finished;
}
