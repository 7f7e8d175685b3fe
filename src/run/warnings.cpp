// Warnings on standard error for operations that failed while the run went on.
#include "run/warnings.h"

#include "platform/dos_file_system.h"

void Warnings::CantWrite(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't write " + name + ": " + reason, reason);
}

void Warnings::CantRead(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't read " + name + ": " + reason, reason);
}

void Warnings::CantStart(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't start " + name + ": " + reason, reason);
}

void Warnings::Line(const std::string& line, const std::string& err) {
  ++count_;
  if (held_) {
    held_->push_back({line, err});
    return;
  }
  lines_.push_back(line);
  console_->ErrorLine(line);
  ShowUnmappedDriveHint(console_, err);
}

void RepeatWarnings(const Warnings& warnings, Console* console) {
  if (!console->IsTerminal() || warnings.lines().empty()) return;
  const size_t count = warnings.lines().size();
  console->ErrorLine("LOGTALY: " + std::to_string(count) +
                     (count == 1 ? " warning:" : " warnings:"));
  for (const std::string& line : warnings.lines()) console->ErrorLine(line);
}
