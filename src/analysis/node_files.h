// A node's files while the pass works on it: its log, locked and opened, and the trimmed
// copy written beside it and put in place at the end.
#pragma once

#include <memory>

#include "analysis/log_archive.h"
#include "analysis/log_reading.h"
#include "analysis/log_trimmer.h"
#include "common/text_file.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "run/node_discovery.h"
#include "run/settings.h"
#include "run/warnings.h"

// What opening and finishing a node's files needs of the run.
struct NodeFileRules {
  FileSystem* fs = nullptr;
  const Settings* settings = nullptr;
  const NodePlan* plan = nullptr;
  InterruptCleanup* interrupts = nullptr;  // a signal waits while a log is replaced
  int lock_wait_ms = 10000;                // how long another run's lock is waited for
  bool check_only = false;                 // count the copy; write, remove, replace nothing
  LogArchive* archive = nullptr;           // null: what trimming removes is not kept
};

// One node's open files.
struct NodeFiles {
  int node = 0;
  TrimFiles files;
  FileInfo opened;                 // the log as measured under its lock
  std::unique_ptr<FileLock> lock;  // null: another run holds the log
  std::unique_ptr<InputFile> input;
  std::unique_ptr<OutputFile> output;  // the copy's temporary; null: no copy is made
  HostPath copy_place;                 // where the copy goes with Overwrite off
  LogForm form;                        // what the log's lines showed, all of them read
  bool failed = false;                 // a failure already warned of: the log stays as it was
  CountingFile* counted = nullptr;     // with check_only: the output, which only counts
  int64_t kept_bytes = -1;             // with check_only: the copy's size, once it would be used
  LogDate start_date;                  // the date its reading began under: the node before's last
  // With check_only and an archive: the archive files trimming would append to.
  std::vector<std::string> archive_files;
  // With an archive kept and read in one thread: the lines before the window, as read.
  ArchiveHandOver hand_over;
};

// Readies node_files->hand_over for the pass to hand the archived part over in (with a
// check, it is only counted), when the archive is kept.
void SetUpHandOver(const NodeFileRules& rules, NodeFiles* node_files);

// How long a run waits for another run to finish with a node's log: 10 s, or the
// seconds LOGTALY_LOCK_WAIT gives (tests shorten it).
int LockWaitMs(const Environment* env);

// Locks and opens node k's log and creates its copy's temporary. False when there is
// nothing more to do for the node (the warning has been given).
bool OpenNodeFiles(const NodeFileRules& rules, int node, Warnings* warnings, NodeFiles* node_files);

// Puts the copy, all of whose lines `trimmed` has been given, in place: over the log with
// Overwrite on, as the trimmed copy beside it otherwise. `reader` read the log's last part
// (null: the pieces read it whole, each without a NUL, byte 26 or failed read); a failed
// read, or data after a byte 26, leaves the log as it was; so does, with Overwrite on, a
// read-only log, one with Unix line ends, or one with no date line of the run's style
// (node_files->form tells). Once the log is replaced, a trimmed copy an earlier run left
// beside it goes.
void FinishNodeFiles(const NodeFileRules& rules, NodeFiles* node_files, LineReader* reader,
                     TextWriter* trimmed, Warnings* warnings, DirectorySyncs* syncs);
