// Warnings on standard error for operations that failed while the run went on.
#include "run/warnings.h"

#include "platform/dos_file_system.h"

void Warnings::CantWrite(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't write " + name + ": " + reason, name);
}

void Warnings::CantRead(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't read " + name + ": " + reason, name);
}

void Warnings::CantStart(const std::string& name, const std::string& reason) {
  Line("LOGTALY: can't start " + name + ": " + reason, name);
}

void Warnings::Line(const std::string& line, const std::string& name) {
  ++count_;
  if (held_) {
    held_->push_back({line, name});
    return;
  }
  console_->ErrorLine(line);
  char drive = env_ ? UnmappedDrive(name, *env_) : 0;
  if (drive != 0) console_->ErrorLine(UnmappedDriveMessage(drive));
}
