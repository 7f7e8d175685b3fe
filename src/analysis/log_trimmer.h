// Puts a node's trimmed copy in place of its log in one step, never losing the log.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "run/warnings.h"

// Where one node's log and trimmed copy are: the names as built (for warnings), the log's
// path text, and the host paths the log is replaced through.
struct TrimFiles {
  std::string log_name;   // e.g. C:\RA\RA3.LOG
  std::string log_path;   // the log, resolved against the starting directory
  HostPath target_path;   // the file the copy replaces: the log, or what a link names
  std::string copy_name;  // e.g. C:\RA\RA3.TMP
  HostPath copy_path;     // where the copy is being written: a temporary beside it
};

// The path up to and including its last "\" or "/"; empty when it holds neither.
std::string DirectoryPart(std::string_view path);
// The trimmed copy's name: the log's directory + "RA" + k + ".TMP", in capitals.
std::string TrimmedCopyName(std::string_view log_name, int node);

// Fills the host paths of the log and of its copy (copy_name) from their path texts. False
// (with `err`) for a path on an unmapped drive.
bool ResolveTrimFiles(FileSystem* fs, TrimFiles* files, std::string* err);

// Sends the copy to the directory of the file a symbolic link names, so the rename
// replaces that file and not the link; the copy is then named by its host path. False
// (with `err`) when the link can't be followed.
bool FollowLinkedLog(HostFileSystem* fs, int node, TrimFiles* files, std::string* err);

// True when the trimmed copy's path names the log itself (a log called RA1.TMP), which
// creating the copy would empty.
bool CopyIsTheLog(HostFileSystem* fs, const TrimFiles& files);

// The directories a pass renamed files in, each to be synced once after its last rename.
struct DirectorySyncs {
  // Each directory once, in the order first met, with the name a failure is told of
  // (the file renamed there last).
  std::vector<std::pair<HostPath, std::string>> directories;
  void Add(const HostPath& directory, const std::string& name);
  void Add(const DirectorySyncs& more);
};
// Syncs each directory; a failure is warned about as "can't write NAME".
void SyncDirectories(HostFileSystem* fs, const DirectorySyncs& syncs, Warnings* warnings);

// Replaces the log by its completely written and synced copy: the mode (and owner) are
// copied, the log's size and time are checked against `opened` just before the rename,
// and the directory is added to `syncs` (synced at once when it is null). On any failure
// the log is left as it was, the copy is removed and a warning names the file. True when
// the log was replaced. With `old_log` (the log, still open): what a node appended to it
// between the check and the rename is appended to the new log, with a warning. With
// `interrupts`, a signal waits from the keeping of the old log until the log is whole
// again. With `old_log`, the old log also keeps a second name of ours (the copy's, ending
// ".OLD"), with a record beside it (".CRY": the old log's size and the copy's), both
// synced before the size check, until its growth is carried over, so that
// FinishLeftCarryOvers can finish the carry-over of a run killed in between; where the
// file system has no second names, it goes without.
bool ReplaceLogByCopy(HostFileSystem* fs, const TrimFiles& files, const FileInfo& opened,
                      Warnings* warnings, InputFile* old_log = nullptr,
                      InterruptCleanup* interrupts = nullptr, DirectorySyncs* syncs = nullptr);

// The name prefix and suffix of node k's copies while they are written ("RA3-", ".TMP"):
// the temporary is prefix + a tag unique to the run + suffix, beside the log.
std::string CopyTemporaryPrefix(int node);
inline const char kCopyTemporarySuffix[] = ".TMP";
// The suffix of the temporaries a shared log's lines are sorted by node through, named
// and locked as the copies are; the next run removes those a killed run left.
inline const char kSharedTemporarySuffix[] = ".SHR";
// The suffix of the temporary the pass hands a log's archived part over in, named and
// locked as the copies are; the next run removes those a killed run left.
inline const char kArchivePartSuffix[] = ".ARP";
// Removes the copies of node k that a killed run left beside its copy (copy_path): those
// whose lock no run holds. Only while holding the log's lock.
void RemoveLeftCopies(HostFileSystem* fs, const TrimFiles& files, int node, Warnings* warnings);
// The suffix of the record of a carry-over, beside the log (see ReplaceLogByCopy).
inline const char kCarryRecordSuffix[] = ".CRY";
// Finishes the carry-overs of node k's log that killed runs left: what each kept old log
// holds past the part the new log was made from, less the lines the log holds past the
// copy already, is appended to the log, and the old log's name and record are removed.
// Only while holding the log's lock, and before the log is measured and read. False (with
// a warning) when one stays unfinished: the log must then be left as it is, as a replace
// would move what the record counts on.
bool FinishLeftCarryOvers(HostFileSystem* fs, const TrimFiles& files, int node, Warnings* warnings);
// Creates the temporary the copy is written to, beside it, and makes copy_path its path.
// The temporary is locked until the file returned is destroyed: keep it until the copy
// is renamed or removed.
std::unique_ptr<OutputFile> CreateCopyTemporary(HostFileSystem* fs, int node, TrimFiles* files,
                                                std::string* err);
// Creates prefix + a tag + suffix and locks it, as a copy's temporary is; `made` is its path.
std::unique_ptr<OutputFile> CreateLockedTemporary(HostFileSystem* fs, const HostPath& prefix,
                                                  const std::string& suffix, HostPath* made,
                                                  std::string* err);

// Removes a trimmed copy that must not stay; a failure is warned about.
void RemoveCopy(HostFileSystem* fs, const TrimFiles& files, Warnings* warnings);
