// Keeps what trimming removes from a node log: its lines before the window, appended month
// by month to the archive directory, and synced, before the log is replaced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/log_dates.h"
#include "common/text_file.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/settings.h"
#include "run/warnings.h"

// The run's archive: where it is and how a log's lines are dated.
struct LogArchive {
  FileSystem* fs = nullptr;
  std::string dir;  // Archive_Dir, a DOS path text relative to the run directory
  bool compress = false;
  bool lf_ends = false;  // a lone LF ends a line too, as the pass reads the board's logs
  const DateRules* dates = nullptr;
  double days_back = 0;  // the window's days before today (Number_of_Days less one)
  LocalTime today;       // the month of a log no date line dates
  // By bare log name (in capitals): held by one node from its record to its log's
  // replacement, as nodes whose logs share a bare name append to one file, and a record's
  // sizes must be the last before its append. Nodes of other names archive side by side.
  std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
  std::mutex mutexes_mutex;  // over `mutexes`
};

// The archive of the run's settings.
void SetUpArchive(const Settings& settings, FileSystem* fs, const DateRules* dates,
                  const LocalTime& today, LogArchive* archive);

// The lines of a log that trimming removes for age: from its first line up to the first
// line inside the window (or its unended last line, which trimming keeps).
struct ArchivedPart {
  int64_t lines = 0;
  uint32_t crc = 0;                 // of the lines, each with CR LF, as the archive gets them
  std::vector<std::string> months;  // "YYYYMM", in the order first met
};

// A run of a handed-over part's lines that go to one month's file, in the log's order.
struct ArchiveStretch {
  std::string month;  // "" before the log's first date line, until the part is finished
  uint64_t bytes = 0;
};

// The archived part as the pass hands it over while it reads the log, so the log's bytes
// are read once: counted as it comes, and (but in a check) written to a temporary of the
// node's own beside its copy, made at the part's first line.
struct ArchiveHandOver {
  const LogArchive* archive = nullptr;
  HostFileSystem* fs = nullptr;  // null: only counted
  HostPath prefix;               // of the temporary's name (the copy's, "RA<n>-")
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<TextWriter> writer;
  HostPath path;      // the temporary, once made
  std::string error;  // what failed in making or writing it
  ArchivedPart part;
  std::vector<ArchiveStretch> stretches;
  std::string month;        // of the last date line read
  std::string first_month;  // of the log's first date line
  bool closed = false;      // a line inside the window was read: the part is whole

  // A date line read outside a call; false once nothing more is wanted of the reading.
  bool TakeDateLine(const LogDate& date);
  // A line of the part, ended as the reader found it.
  void TakeLine(std::string_view line, bool ended_by_lf);
};

// Gives the lines before the log's first date line its month, and writes the temporary
// out. False (with `err`) when the temporary failed.
bool FinishHandOver(ArchiveHandOver* hand_over, std::string* err);
// Removes the temporary, once the log is replaced or left.
void DropHandOver(ArchiveHandOver* hand_over, Warnings* warnings);
// Readies a piece's own hand-over, read by a worker, under the node's: its lines before
// a date line of its own are of the month of `date` (null: before the log's first).
void StartPieceHandOver(const ArchiveHandOver& node, const LogDate* date, ArchiveHandOver* piece);
// Writes out a piece's temporary once the worker has read the piece; it stays, locked.
void EndPieceHandOver(ArchiveHandOver* piece);
// At the piece's turn: adds its lines to the node's, after those before them, and removes
// its temporary.
void MergeHandOver(ArchiveHandOver* into, ArchiveHandOver* piece, Warnings* warnings);

// Reads the part of the log's first `size` bytes that trimming removes, starting under
// `start` (the date the node before ends with). False (with `err`) when a read fails.
bool FindArchivedPart(const LogArchive& archive, InputFile* log, uint64_t size,
                      const LogDate& start, ArchivedPart* part, std::string* err);

// The archive file of a month's lines of a log: DIR\YYYYMM\ + its bare name (+ ".GZ").
std::string ArchiveFileName(const LogArchive& archive, const std::string& month,
                            const std::string& log_name);
// The record of node k's append while it is not known to be kept: DIR\NODEk.ARC.
std::string ArchiveRecordName(const LogArchive& archive, int node);

// One archive file a node's lines are appended to, and its size before.
struct ArchiveFile {
  std::string month;
  std::string name;
  int64_t size_before = -1;  // -1: it was not there
};

// A node's append from its record until its log is replaced or left.
struct ArchivePending {
  std::unique_lock<std::mutex> hold;
  std::string record_name;  // "" when nothing was appended
  std::vector<ArchiveFile> files;
};

// What a node's archiving needs of its log.
struct ArchivedLog {
  int node = 0;
  std::string log_name;
  InputFile* log = nullptr;           // open, under its lock
  uint64_t size = 0;                  // as measured under its lock
  LogDate start;                      // the date its reading began under
  ArchiveHandOver* handed = nullptr;  // what the pass handed over; null: read from the log
};

// First sets right what a run killed before its log was replaced left (its record), then
// writes a record and appends the log's archived part, synced. False, with a warning, when
// the log must be left as it was: what it would lose is not safely in the archive.
bool ArchiveBeforeReplace(LogArchive* archive, const ArchivedLog& log, ArchivePending* pending,
                          Warnings* warnings);
// After the log's replacement was tried: when it was not replaced, the archive files are cut
// back to their sizes before; the record then goes.
void FinishArchive(LogArchive* archive, bool replaced, ArchivePending* pending, Warnings* warnings);
