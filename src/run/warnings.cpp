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
  // Counted before the branch, so a held warning counts for its holder and again for the one that
  // gives it.
  ++count_;
  if (held_) {
    held_->push_back({line, err});
    return;
  }
  console_->ErrorLine(line);
  // The hint follows the line it explains. A held warning gets it when given, which is why err is
  // kept.
  ShowUnmappedDriveHint(console_, err);
}
