// The platform services a program runs on, handed to the core as one bundle.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"

struct Platform {
  FileSystem* files = nullptr;  // DOS paths (a DosFileSystem over the host)
  Console* console = nullptr;
  Clock* clock = nullptr;
  Environment* env = nullptr;
  Launcher* launcher = nullptr;  // report program only
  Keyboard* keyboard = nullptr;  // set-up program only
  InterruptCleanup* interrupts = nullptr;
  int processors = 1;  // processors the process may use (1: one thing at a time)
};
