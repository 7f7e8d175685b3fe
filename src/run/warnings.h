// Warnings on standard error for operations that failed while the run went on.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"

// A warning kept to be given later: its line, the error it tells of, and the DOS name of
// the file whose host path follows it when it is given ("" for none).
struct HeldWarning {
  std::string line;
  std::string err;
  std::string name;
};

// Each warning is one line; a "can't read" or "can't write" one is followed by the file's
// FileDetailLine, and one that tells of the error of a path on an unmapped drive by the
// mapping hint. Any warning makes the run end with status 2.
struct Warnings {
  // `fs` resolves the names of the files warned of (none: no host path lines).
  explicit Warnings(Console* console, FileSystem* fs = nullptr) : console_(console), fs_(fs) {}
  // Warnings that are kept in `held`, in order, and not shown (a worker's, until its turn).
  explicit Warnings(std::vector<HeldWarning>* held) : held_(held) {}
  // "LOGTALY: can't write NAME: REASON", then the file's detail line.
  void CantWrite(const std::string& name, const std::string& reason);
  // "LOGTALY: can't read NAME: REASON", then the file's detail line.
  void CantRead(const std::string& name, const std::string& reason);
  // "LOGTALY: can't start NAME: REASON"
  void CantStart(const std::string& name, const std::string& reason);
  // Any other warning line, given whole, with the file system's error it tells of ("" for
  // none).
  void Line(const std::string& line, const std::string& err);
  // Gives a held warning as if it were given now.
  void Give(const HeldWarning& held) { Add(held.line, held.err, held.name); }
  int count() const { return count_; }
  // The lines given so far, in order (not a held one's before it is given).
  const std::vector<std::string>& lines() const { return lines_; }
  // Each given line's detail line ("" for none), in the order of lines().
  const std::vector<std::string>& details() const { return details_; }

 private:
  void Add(const std::string& line, const std::string& err, const std::string& name);

  Console* console_ = nullptr;
  FileSystem* fs_ = nullptr;
  std::vector<HeldWarning>* held_ = nullptr;
  int count_ = 0;
  std::vector<std::string> lines_;
  std::vector<std::string> details_;
};

// Shows again, on a console (a terminal), the warnings of the run under "LOGTALY: N
// warnings:": the screen is cleared before the reports, which would wipe those of the pass.
void RepeatWarnings(const Warnings& warnings, Console* console);
