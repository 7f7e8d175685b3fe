// Puts a node's trimmed copy in place of its log in one step, never losing the log.
#include "analysis/log_trimmer.h"

#include <cstdio>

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
    if (!IsTemporaryName(name, prefix, kCopyTemporarySuffix)) continue;
    // A copy beside a carry-over's record tells its log's run that the log was never
    // replaced by it: that run removes it.
    FileInfo record;
    const HostPath left = files.copy_path.Sibling(name);
    if (fs->Stat(CarryRecordOf(left), &record, &err) && record.exists) continue;
    // The log's lock covers only this board's log: another board's logs may share the
    // directory, and its run, live, holds the lock of each copy it is writing.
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

// The files that keep a replace's old log until its growth is carried over, named with
// the tag of the copy's temporary (RA3-<tag>.TMP): the old log's second name
// (RA3-<tag>.OLD) and the record of the carry-over (RA3-<tag>.CRY, rewritten through
// RA3-<tag>.CRN).
struct CarryFiles {
  HostPath copy, old_log, record, next_record;
};

CarryFiles CarryFilesOf(const HostPath& copy_path) {
  std::string name = copy_path.Name();
  name.resize(name.size() - (sizeof kCopyTemporarySuffix - 1));
  return {copy_path, copy_path.Sibling(name + ".OLD"), CarryRecordOf(copy_path),
          copy_path.Sibling(name + ".CRN")};
}

// Where a carry-over stands. The next append is recorded before it is made: `chunk` bytes
// of the old log from `from` on, to land at `at` or later in the log (a node may append
// in between), so that a run killed around the append tells by the log whether it landed.
struct CarryRecord {
  uint64_t from = 0;   // the first byte of the old log not yet known to be carried
  uint64_t chunk = 0;  // the bytes of the append under way, or 0
  uint64_t at = 0;     // the log's size just before that append
  std::string log;     // the log's real host path: another board's logs may share the directory
};

bool WriteWhole(HostFileSystem* fs, const HostPath& path, const std::string& text, bool sync,
                std::string* err) {
  std::unique_ptr<OutputFile> file = fs->Create(path, err);
  return file && file->Write(text, err) && (!sync || file->Sync(err)) && file->Close(err);
}

// The first record is written in place and synced: until the old log's second name is
// made, a record is nothing. Later ones replace it whole, unsynced: they guard against a
// killed run, whose writes the system keeps, and a sync there (milliseconds) would hold
// the old log's last lines back while the node writes its next ones to the new log
// ahead of them.
bool WriteRecord(HostFileSystem* fs, const CarryFiles& carry, const CarryRecord& record, bool first,
                 std::string* err) {
  const std::string text = std::to_string(record.from) + " " + std::to_string(record.chunk) + " " +
                           std::to_string(record.at) + "\n" + record.log;
  if (first) return WriteWhole(fs, carry.record, text, true, err);
  return WriteWhole(fs, carry.next_record, text, false, err) &&
         fs->Rename(carry.next_record, carry.record, err);
}

bool ReadRecord(HostFileSystem* fs, const CarryFiles& carry, CarryRecord* record,
                std::string* err) {
  std::string text;
  if (!ReadWholeFile(fs, carry.record, &text, err)) return false;
  const size_t end = text.find('\n');
  unsigned long long from = 0, chunk = 0, at = 0;
  if (end == std::string::npos ||
      sscanf(text.substr(0, end).c_str(), "%llu %llu %llu", &from, &chunk, &at) != 3) {
    *err = "not a record of a carry-over";
    return false;
  }
  *record = {from, chunk, at, text.substr(end + 1)};
  return true;
}

bool Append(HostFileSystem* fs, const HostPath& path, const std::string& bytes, std::string* err) {
  std::unique_ptr<OutputFile> file = fs->OpenAppend(path, err);
  return file && file->Write(bytes, err) && file->Sync(err) && file->Close(err);
}

// Appends what the old log holds past record->from to the log, until it stops growing: a
// node that opened the log just before the rename may still be writing to the old one.
// *carried counts the bytes appended, *seen those read. False (with `err`) when a read or
// write fails. With `carry`, each append is recorded first.
bool CarryGrowth(HostFileSystem* fs, const CarryFiles* carry, CarryRecord* record,
                 InputFile* old_log, const HostPath& log, uint64_t* carried, uint64_t* seen,
                 std::string* err) {
  constexpr int kMostRounds = 100;
  for (int round = 0; round < kMostRounds; ++round) {
    std::string grown;
    *seen = *carried;
    if (!ReadGrowth(old_log, record->from, &grown, err)) return false;
    *seen += grown.size();
    if (!grown.empty()) {
      FileInfo now;
      if (carry) {
        if (!fs->Stat(log, &now, err)) return false;
        record->chunk = grown.size();
        record->at = now.size;
        if (!WriteRecord(fs, *carry, *record, false, err)) return false;
      }
      if (!Append(fs, log, grown, err)) return false;
      record->from += grown.size();
      *carried += grown.size();
    }
    if (round > 0 && grown.empty()) break;
    fs->LetWritersFinish();
  }
  return true;
}

// Removes a carry-over's files once nothing is left to carry: the old log's second name
// before the record, so that a record without it always means "nothing to do". False
// (with `err`) when the old log's name stays.
bool DropCarryFiles(HostFileSystem* fs, const CarryFiles& carry, std::string* err) {
  if (!fs->Remove(carry.old_log, err) && !Gone(fs, carry.old_log)) return false;
  std::string ignored;
  // A record left over is told apart by the missing old log, and removed by the next run.
  fs->Remove(carry.next_record, &ignored);
  fs->Remove(carry.record, &ignored);
  return true;
}

// Removes a carry-over's record (and the next one, if a kill left it); false (with `err`)
// when the record stays.
bool DropRecord(HostFileSystem* fs, const CarryFiles& carry, std::string* err) {
  std::string ignored;
  fs->Remove(carry.next_record, &ignored);
  return fs->Remove(carry.record, err) || Gone(fs, carry.record);
}

// Makes the old log reachable under a name of our own for the time of the rename and the
// carry-over, its record first. False (with `err`) when it can't; *unsupported when the
// file system has no second names, where the replace goes on without them.
bool KeepOldLog(HostFileSystem* fs, const TrimFiles& files, const CarryFiles& carry,
                CarryRecord* record, bool* unsupported, std::string* err) {
  *unsupported = false;
  HostPath real;
  if (!fs->RealPath(files.target_path, &real, err)) return false;
  record->log = real.text;
  if (!WriteRecord(fs, carry, *record, true, err)) {
    std::string ignored;
    fs->Remove(carry.record, &ignored);
    return false;
  }
  if (fs->HardLink(files.target_path, carry.old_log, err)) return true;
  *unsupported = *err == kNoHardLinks;
  std::string ignored;
  fs->Remove(carry.record, &ignored);
  return false;
}

// The name a warning gives a file of ours beside the copy.
std::string ShownBesideCopy(const TrimFiles& files, const HostPath& path) {
  return DirectoryPart(files.copy_name) + path.Name();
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
  // What a node appends to the old log from now on is carried over after the rename; the
  // old log keeps a name of ours until then, so that the next run finishes the carry-over
  // of a run killed in between.
  const CarryFiles carry = CarryFilesOf(files.copy_path);
  CarryRecord record;
  record.from = opened.size;
  bool kept = false;
  if (old_log) {
    bool unsupported = false;
    kept = KeepOldLog(fs, files, carry, &record, &unsupported, &err);
    if (!kept && !unsupported) {
      if (interrupts) interrupts->Release();
      // Its second name and record are part of the copy's replace.
      warnings->CantWrite(files.copy_name, err);
      RemoveCopy(fs, files, warnings);
      return false;
    }
  }
  if (!fs->Rename(files.copy_path, files.target_path, &err)) {
    const std::string rename_err = err;
    // Never replaced: the record goes first, which leaves the old log's second name
    // nothing to any run (the next one removes it, as on Windows a node that holds the
    // log open keeps it). While the record stays, so does the copy, which tells the next
    // run that the log was never replaced.
    const bool dropped = !kept || DropRecord(fs, carry, &err);
    if (dropped && kept && !fs->Remove(carry.old_log, &err)) err.clear();
    if (interrupts) interrupts->Release();
    warnings->CantWrite(files.copy_name, rename_err);
    if (!dropped) {
      warnings->Line("LOGTALY: can't remove " + ShownBesideCopy(files, carry.record) + ": " + err,
                     err);
      return false;
    }
    RemoveCopy(fs, files, warnings);
    return false;
  }
  if (old_log) {
    const std::string head = "LOGTALY: " + files.log_name + " grew while it was replaced; ";
    // Read through the old log's own name where it has one: on Windows a handle let go of
    // for the rename holds only what the file had then.
    std::unique_ptr<InputFile> old_named;
    if (kept) old_named = fs->OpenRead(carry.old_log, &err);
    uint64_t carried = 0, seen = 0;
    if ((kept && !old_named) ||
        !CarryGrowth(fs, kept ? &carry : nullptr, &record, kept ? old_named.get() : old_log,
                     files.target_path, &carried, &seen, &err)) {
      // With the old log kept, the next run carries over what is left.
      const std::string count = std::to_string(seen);
      warnings->Line(head + "can't keep the " + count + " bytes after its old end: " + err, err);
    } else {
      old_named.reset();
      if (kept && !DropCarryFiles(fs, carry, &err))
        warnings->Line(
            "LOGTALY: can't remove " + ShownBesideCopy(files, carry.old_log) + ": " + err, err);
      if (carried) warnings->Line(head + std::to_string(carried) + " bytes kept at its end", "");
    }
  }
  if (interrupts) interrupts->Release();
  if (syncs) {
    syncs->Add(files.target_path.Directory(), files.log_name);
  } else if (!fs->SyncDirectory(files.target_path.Directory(), &err)) {
    warnings->CantWrite(files.log_name, err);
  }
  return true;
}

namespace {

// Finishes one carry-over a killed run left: its record names the log, its old log is
// still there, and the log was replaced (the copy is gone and the log is another file).
// False when one of the log's stays unfinished.
bool FinishCarryOver(HostFileSystem* fs, const TrimFiles& files, const CarryFiles& carry,
                     const HostPath& log, Warnings* warnings) {
  std::string err;
  const std::string shown = ShownBesideCopy(files, carry.record);
  FileInfo old_info, copy_info, log_info;
  if (!fs->Stat(carry.old_log, &old_info, &err) || !fs->Stat(carry.copy, &copy_info, &err) ||
      !fs->Stat(log, &log_info, &err)) {
    warnings->CantRead(shown, err);
    return false;
  }
  CarryRecord record;
  if (!ReadRecord(fs, carry, &record, &err)) {
    // Cut short by a kill while it was first written, before the old log had our name; a
    // run still writing it holds the lock of its copy.
    bool held_elsewhere = false;
    if (old_info.exists ||
        (copy_info.exists && !fs->LockFile(carry.copy, 0, &held_elsewhere, &err))) {
      if (old_info.exists) warnings->CantRead(shown, err);
      return !old_info.exists;
    }
    DropCarryFiles(fs, carry, &err);
    return true;
  }
  if (record.log != log.text) return true;  // another board's
  // The rename never happened when the copy is still there or the kept name is the log's.
  const bool renamed = old_info.exists && !copy_info.exists &&
                       !(old_info.size == log_info.size && old_info.mtime_ns == log_info.mtime_ns);
  std::unique_ptr<InputFile> old_log;
  if (renamed) {
    old_log = fs->OpenRead(carry.old_log, &err);
    std::unique_ptr<InputFile> now = old_log ? fs->OpenRead(log, &err) : nullptr;
    if (!now) {
      warnings->CantRead(ShownBesideCopy(files, carry.old_log), err);
      return false;
    }
    // The append recorded last landed when its bytes are in the log past the size it had.
    if (record.chunk) {
      std::string chunk, tail;
      if (!ReadGrowth(old_log.get(), record.from, &chunk, &err) ||
          !ReadGrowth(now.get(), record.at, &tail, &err)) {
        warnings->CantRead(files.log_name, err);
        return false;
      }
      chunk.resize(std::min<uint64_t>(chunk.size(), record.chunk));
      if (chunk.size() == record.chunk && tail.find(chunk) != std::string::npos)
        record.from += record.chunk;
      record.chunk = 0;
    }
    uint64_t carried = 0, seen = 0;
    if (!CarryGrowth(fs, &carry, &record, old_log.get(), log, &carried, &seen, &err)) {
      warnings->Line("LOGTALY: " + files.log_name +
                         " grew while a killed run replaced it; can't keep the " +
                         std::to_string(seen) + " bytes after its old end: " + err,
                     err);
      return false;
    }
    if (carried)
      warnings->Line("LOGTALY: " + files.log_name + " grew while a killed run replaced it; " +
                         std::to_string(carried) + " bytes kept at its end",
                     "");
    old_log.reset();
  }
  if (DropCarryFiles(fs, carry, &err)) return true;
  warnings->Line("LOGTALY: can't remove " + ShownBesideCopy(files, carry.old_log) + ": " + err,
                 err);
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
  // An old log's second name without a record is left by a replace that never happened.
  for (const std::string& name : names) {
    if (!IsTemporaryName(name, prefix, ".OLD")) continue;
    const std::string tag = name.substr(0, name.size() - 4);
    FileInfo record;
    if (fs->Stat(log.Sibling(tag + kCarryRecordSuffix), &record, &err) && !record.exists)
      fs->Remove(log.Sibling(name), &err);
  }
  return finished;
}
