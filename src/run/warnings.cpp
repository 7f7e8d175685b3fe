// Warnings on standard error for operations that failed while the run went on.
#include "run/warnings.h"

#include "platform/dos_file_system.h"

void Warnings::CantWrite(const std::string& name, const std::string& reason) {
  Add("LOGTALY: can't write " + name + ": " + reason, reason, name);
}

void Warnings::CantRead(const std::string& name, const std::string& reason) {
  Add("LOGTALY: can't read " + name + ": " + reason, reason, name);
}

void Warnings::CantStart(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't start " + name + ": " + reason, reason);
}

void Warnings::Line(const std::string& line, const std::string& err) { Add(line, err, ""); }

void Warnings::Add(const std::string& line, const std::string& err, const std::string& name) {
  ++count_;
  // A worker's warning is resolved when given: the host path is the same then, as the
  // directories of the board don't move during a run.
  if (held_) {
    held_->push_back({line, err, name});
    return;
  }
  const std::string detail = name.empty() ? std::string() : FileDetailLine(fs_, name, err);
  lines_.push_back(line);
  details_.push_back(detail);
  console_->ErrorLine(line);
  if (!detail.empty()) console_->ErrorLine(detail);
  ShowUnmappedDriveHint(console_, err);
}

void RepeatWarnings(const Warnings& warnings, Console* console) {
  if (!console->IsTerminal() || warnings.lines().empty()) return;
  const size_t count = warnings.lines().size();
  console->ErrorLine("LOGTALY: " + std::to_string(count) +
                     (count == 1 ? " warning:" : " warnings:"));
  for (size_t i = 0; i < count; ++i) {
    console->ErrorLine(warnings.lines()[i]);
    if (!warnings.details()[i].empty()) console->ErrorLine(warnings.details()[i]);
  }
}
