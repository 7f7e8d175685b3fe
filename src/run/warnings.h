// Warnings on standard error for operations that failed while the run went on.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

// A warning kept to be given later: its line and the error it tells of.
struct HeldWarning {
  std::string line;
  std::string err;
};

// Each warning is one line; one that tells of the error of a path on an unmapped drive is
// followed by the mapping hint. Any warning makes the run end with status 2.
struct Warnings {
  explicit Warnings(Console* console) : console_(console) {}
  // Warnings that are kept in `held`, in order, and not shown (a worker's, until its turn).
  explicit Warnings(std::vector<HeldWarning>* held) : held_(held) {}
  // "LOGTALY: can't write NAME: REASON"
  void CantWrite(const std::string& name, const std::string& reason);
  // "LOGTALY: can't read NAME: REASON"
  void CantRead(const std::string& name, const std::string& reason);
  // "LOGTALY: can't start NAME: REASON"
  void CantStart(const std::string& name, const std::string& reason);
  // Any other warning line, given whole, with the file system's error it tells of ("" for
  // none).
  void Line(const std::string& line, const std::string& err);
  // Gives a held warning as if it were given now.
  void Give(const HeldWarning& held) { Line(held.line, held.err); }
  int count() const { return count_; }
  // The lines given so far, in order (not a held one's before it is given).
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  Console* console_ = nullptr;
  std::vector<HeldWarning>* held_ = nullptr;
  int count_ = 0;
  std::vector<std::string> lines_;
};

// Shows again, on a console (a terminal), the warnings of the run under "LOGTALY: N
// warnings:": the screen is cleared before the reports, which would wipe those of the pass.
void RepeatWarnings(const Warnings& warnings, Console* console);
