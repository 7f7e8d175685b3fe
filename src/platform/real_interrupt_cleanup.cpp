// The programs' Ctrl-C clean-up on the handler of interrupt.h, on every system.
#include "platform/interrupt.h"
#include "platform/real_platform.h"

void RealInterruptCleanup::RemoveOnInterrupt(const std::string& name) {
  // The handler needs the host path.
  std::string host_path, err;
  SetInterruptCleanup(files_->RealPath(name, &host_path, &err) ? host_path : name);
}

void RealInterruptCleanup::Clear() { ClearInterruptCleanup(); }

void RealInterruptCleanup::Hold() { HoldInterrupts(); }

void RealInterruptCleanup::Release() { ReleaseInterrupts(); }
