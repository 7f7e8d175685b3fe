// Warnings on standard error for operations that failed while the run went on.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/environment.h"

// Each warning is one line; a name on an unmapped drive is followed by the mapping hint.
// Any warning makes the run end with status 2.
struct Warnings {
  Warnings(Console* console, const Environment* env) : console_(console), env_(env) {}
  // "LOGTALY: can't write NAME: REASON"
  void CantWrite(const std::string& name, const std::string& reason);
  // "LOGTALY: can't read NAME: REASON"
  void CantRead(const std::string& name, const std::string& reason);
  // "LOGTALY: can't start NAME: REASON"
  void CantStart(const std::string& name, const std::string& reason);
  // Any other warning line, given whole.
  void Line(const std::string& line, const std::string& name);
  int count() const { return count_; }

 private:
  Console* console_;
  const Environment* env_;
  int count_ = 0;
};
