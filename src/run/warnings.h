// Warnings on standard error for operations that failed while the run went on.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"

// A warning kept to be given later: its line and the name it is about.
struct HeldWarning {
  std::string line;
  std::string name;
};

// Each warning is one line; a name on an unmapped drive is followed by the mapping hint.
// Any warning makes the run end with status 2.
struct Warnings {
  Warnings(Console* console, const Environment* env) : console_(console), env_(env) {}
  // Warnings that are kept in `held`, in order, and not shown (a worker's, until its turn).
  explicit Warnings(std::vector<HeldWarning>* held) : held_(held) {}
  // "LOGTALY: can't write NAME: REASON"
  void CantWrite(const std::string& name, const std::string& reason);
  // "LOGTALY: can't read NAME: REASON"
  void CantRead(const std::string& name, const std::string& reason);
  // "LOGTALY: can't start NAME: REASON"
  void CantStart(const std::string& name, const std::string& reason);
  // Any other warning line, given whole.
  void Line(const std::string& line, const std::string& name);
  // Gives a held warning as if it were given now.
  void Give(const HeldWarning& held) { Line(held.line, held.name); }
  int count() const { return count_; }

 private:
  Console* console_ = nullptr;
  const Environment* env_ = nullptr;
  std::vector<HeldWarning>* held_ = nullptr;
  int count_ = 0;
};
