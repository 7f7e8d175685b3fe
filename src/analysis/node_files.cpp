// A node's files while the pass works on it: its log, locked and opened, and the trimmed
// copy written beside it and put in place at the end.
#include "analysis/node_files.h"

#include <optional>

#include "common/number_reader.h"

namespace {

// Puts a finished copy in place as the trimmed copy beside the log (RA<n>.TMP), replacing
// the one an earlier run left, unless that name has become something else than a file.
void KeepCopy(HostFileSystem* fs, const TrimFiles& files, const HostPath& place, Warnings* warnings,
              DirectorySyncs* syncs) {
  std::string err;
  FileInfo info;
  if (fs->Stat(place, &info, &err) && info.exists && !info.is_regular) {
    warnings->CantWrite(files.copy_name, kNotRegularFile);
    RemoveCopy(fs, files, warnings);
    return;
  }
  if (!fs->Rename(files.copy_path, place, &err)) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
    return;
  }
  syncs->Add(place.Directory(), files.copy_name);
}

// Removes the trimmed copy (RA<n>.TMP) an earlier run with Overwrite off left beside a
// log just replaced: it holds lines the log no longer has, and no run would ever read it.
void RemoveStaleCopy(HostFileSystem* fs, const TrimFiles& files, const HostPath& place,
                     Warnings* warnings) {
  std::string err;
  FileInfo info;
  if (!fs->Stat(place, &info, &err) || !info.exists || !info.is_regular || info.is_symlink) return;
  if (!fs->Remove(place, &err))
    warnings->Line("LOGTALY: can't remove " + files.copy_name + ": " + err, err);
}

// Why the log must be left as it was although its copy is whole, or null: the copy would
// not be what trimming the log means.
const char* ReasonToLeave(const FileInfo& opened, const LogForm& form, LogStyle style) {
  // As the DOS read-only mark, it binds everyone, root too.
  if (opened.read_only) return " is read-only";
  if (form.one_line_with_lf) return " has Unix line ends";
  // Trimmed by the dates of the node before it, or by none, it would lose its calls.
  if (form.non_blank && !form.date_line)
    return style == LogStyle::kCompact ? " holds no Compact date lines"
           : style == LogStyle::kEleGo ? " holds no EleBBS-Go date lines"
                                       : " holds no Expanded date lines";
  return nullptr;
}

ArchivedLog ArchivedLogOf(NodeFiles* files_of) {
  const NodeFiles& node_files = *files_of;
  ArchivedLog log;
  log.node = node_files.node;
  log.log_name = node_files.files.log_name;
  log.log = node_files.input.get();
  log.size = node_files.opened.size;
  log.start = node_files.start_date;
  if (node_files.hand_over.archive) log.handed = &files_of->hand_over;
  return log;
}

// The archive files a run would append the log's lines to, for a check.
void ListArchiveFiles(const LogArchive& archive, NodeFiles* node_files, Warnings* warnings) {
  ArchivedPart part;
  std::string err;
  const ArchivedLog log = ArchivedLogOf(node_files);
  if (log.handed) {
    FinishHandOver(log.handed, &err);  // only counted: nothing to fail
    part = log.handed->part;
  } else if (!FindArchivedPart(archive, log.log, log.size, log.start, &part, &err)) {
    warnings->CantRead(log.log_name, err);
    return;
  }
  if (part.lines == 0) return;
  for (const std::string& month : part.months)
    node_files->archive_files.push_back(ArchiveFileName(archive, month, log.log_name));
}

}  // namespace

int LockWaitMs(const Environment* env) {
  std::optional<std::string> text = env ? env->Get("LOGTALY_LOCK_WAIT") : std::nullopt;
  if (!text || text->empty()) return 10000;
  const double seconds = ReadNumber(*text);
  if (!(seconds >= 0)) return 0;
  return seconds > 3600 ? 3600000 : static_cast<int>(seconds * 1000);
}

bool OpenNodeFiles(const NodeFileRules& rules, int node, Warnings* warnings,
                   NodeFiles* node_files) {
  FileSystem* fs = rules.fs;
  const bool overwrite = rules.settings->overwrite;
  TrimFiles& files = node_files->files;
  node_files->node = node;
  files.log_name = NodeLogName(*rules.plan, node);
  files.log_path = files.log_name;
  files.copy_name = TrimmedCopyName(files.log_name, node);

  std::string err;
  FileInfo& opened = node_files->opened;
  if (!ResolveTrimFiles(fs, &files, &err) || !fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  // A FIFO, device or directory is never read, copied or replaced; a log switched off
  // as a link to /dev/null stays that link.
  if (opened.exists && !opened.is_regular) {
    warnings->CantRead(files.log_name, kNotRegularFile);
    return false;
  }
  // A missing log is not made: an empty one would hide a wrong name or a lost log.
  if (!opened.exists) {
    HostPath dir;
    const HostPath& log = files.target_path;
    const HostPath shown =
        fs->host()->RealPath(log.Directory(), &dir, &err) ? dir.Join(log.Name()) : log;
    warnings->Line("LOGTALY: can't find node " + std::to_string(node) + "'s log " + files.log_name +
                       " (" + shown.text + ")",
                   "");
    return false;
  }
  // Another run that reaches the same log (through its own CONFIG.RA) waits its turn;
  // past the wait the log is still tallied, but neither copied nor replaced.
  bool held_elsewhere = false;
  node_files->lock = fs->LockFile(files.log_path, rules.lock_wait_ms, &held_elsewhere, &err);
  if (!node_files->lock && !held_elsewhere) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  if (!node_files->lock)
    warnings->Line("LOGTALY: " + files.log_name + " is in use by another run; left as it was", "");
  // A check leaves a killed run's carry-over for the next run to finish.
  if (node_files->lock && !rules.check_only &&
      !FinishLeftCarryOvers(fs->host(), files, node, warnings))
    node_files->lock.reset();
  // Measured under the lock: the run before may have just replaced the log.
  if (!fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  // A log that exists but can't be read is left untouched: reading it as empty would
  // trim it to nothing.
  node_files->input = fs->OpenRead(files.log_path, &err);
  if (!node_files->input) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  HostFileSystem* host = fs->host();
  if (overwrite && opened.is_symlink && !FollowLinkedLog(host, node, &files, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  // The copy is written under a name of this run's own and renamed into place.
  node_files->copy_place = files.copy_path;
  FileInfo kept;
  if (!node_files->lock) {
    // The other run's copy is its own business.
  } else if (CopyIsTheLog(host, files)) {
    warnings->CantWrite(files.copy_name, "it is the node log itself");
  } else if (!overwrite && host->Stat(node_files->copy_place, &kept, &err) && kept.exists &&
             !kept.is_regular) {
    warnings->CantWrite(files.copy_name, kNotRegularFile);
  } else if (rules.check_only) {
    auto counted = std::make_unique<CountingFile>();
    node_files->counted = counted.get();
    node_files->output = std::move(counted);
  } else {
    RemoveLeftCopies(host, files, node, warnings);
    node_files->output = CreateCopyTemporary(host, node, &files, &err);
    if (!node_files->output) warnings->CantWrite(files.copy_name, err);
  }
  // The disk writes the copy while the pass reads on, so the final sync has little left;
  // and the copy, rarely longer than the log, has its room set aside at once.
  if (node_files->output) {
    node_files->output->SyncAsWritten();
    node_files->output->Reserve(opened.size);
  }
  return true;
}

void SetUpHandOver(const NodeFileRules& rules, NodeFiles* node_files) {
  if (!rules.archive || !rules.settings->overwrite || !node_files->output) return;
  ArchiveHandOver& hand_over = node_files->hand_over;
  hand_over.archive = rules.archive;
  if (rules.check_only) return;
  hand_over.fs = rules.fs->host();
  hand_over.prefix = node_files->copy_place.Sibling(CopyTemporaryPrefix(node_files->node));
}

namespace {

void FinishFiles(const NodeFileRules& rules, NodeFiles* node_files, LineReader* reader,
                 TextWriter* trimmed, Warnings* warnings, DirectorySyncs* syncs) {
  HostFileSystem* host = rules.fs->host();
  const bool overwrite = rules.settings->overwrite;
  const TrimFiles& files = node_files->files;
  const bool read_failed = reader && reader->failed();
  // Calls after a stray end-of-file byte would be lost by trimming: tally, don't replace.
  const bool data_after_end = reader && overwrite && !read_failed && reader->DataAfterEndOfFile();

  std::string err;
  const bool written = trimmed->Finish(true, &err);
  if (!node_files->output) return;
  // A check gives the warnings a run gives here, but has no copy to remove or put in place.
  const bool check_only = rules.check_only;
  auto drop_copy = [&] {
    if (!check_only) RemoveCopy(host, files, warnings);
  };
  if (node_files->failed) {
    drop_copy();
  } else if (!written) {
    warnings->CantWrite(files.copy_name, err);
    drop_copy();
  } else if (read_failed) {
    warnings->CantRead(files.log_name, reader->error());
    drop_copy();
  } else if (data_after_end) {
    warnings->Line("LOGTALY: can't trim " + files.log_name +
                       ": data follows its end-of-file byte (26); left as it was",
                   "");
    drop_copy();
  } else if (const char* reason =
                 overwrite ? ReasonToLeave(node_files->opened, node_files->form, rules.plan->style)
                           : nullptr) {
    warnings->Line("LOGTALY: " + files.log_name + reason + "; left as it was", "");
    drop_copy();
  } else if (overwrite && rules.archive && node_files->form.aged_after_window) {
    // The archive keeps what trimming removes as the log's first lines, in order: a log
    // whose dates go back loses old lines from its middle too.
    warnings->Line("LOGTALY: " + files.log_name +
                       " left as it was: its dates go back, so what trimming would remove is "
                       "not all at its start for the archive to keep",
                   "");
    drop_copy();
  } else if (check_only) {
    node_files->kept_bytes = static_cast<int64_t>(node_files->counted->size);
    if (rules.archive && overwrite) ListArchiveFiles(*rules.archive, node_files, warnings);
  } else if (!overwrite) {
    KeepCopy(host, files, node_files->copy_place, warnings, syncs);
  } else {
    // What the log loses is in the archive, synced, before the log is replaced.
    ArchivePending pending;
    if (rules.archive &&
        !ArchiveBeforeReplace(rules.archive, ArchivedLogOf(node_files), &pending, warnings)) {
      drop_copy();
      return;
    }
    const bool replaced = ReplaceLogByCopy(host, files, node_files->opened, warnings,
                                           node_files->input.get(), rules.interrupts, syncs);
    if (rules.archive) FinishArchive(rules.archive, replaced, &pending, warnings);
    if (replaced) RemoveStaleCopy(host, files, node_files->copy_place, warnings);
  }
}

}  // namespace

void FinishNodeFiles(const NodeFileRules& rules, NodeFiles* node_files, LineReader* reader,
                     TextWriter* trimmed, Warnings* warnings, DirectorySyncs* syncs) {
  FinishFiles(rules, node_files, reader, trimmed, warnings, syncs);
  DropHandOver(&node_files->hand_over, warnings);
}
