// The programs' Ctrl-C clean-up on the handler of interrupt.h, on every system.
#include "platform/interrupt.h"
#include "platform/real_platform.h"

void RealInterruptCleanup::RemoveOnInterrupt(const std::string& name) {
  // The handler needs the host path: the file's own, or failing that what the name
  // resolves to.
  HostPath host_path;
  std::string err;
  if (files_->RealPath(name, &host_path, &err) || files_->Resolve(name, &host_path, &err))
    SetInterruptCleanup(host_path.text);
  else
    ClearInterruptCleanup();
}

void RealInterruptCleanup::Clear() { ClearInterruptCleanup(); }

void RealInterruptCleanup::Hold() { HoldInterrupts(); }

void RealInterruptCleanup::Release() { ReleaseInterrupts(); }
