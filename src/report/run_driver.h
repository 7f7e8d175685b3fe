// The report program from start to end.
#pragma once

#include "platform/platform.h"

// Runs LOGTALY in the current directory. Returns the exit status: 0 complete, 1 stopped
// by failed checks (or another run holds the directory), 2 complete with warnings.
int RunLogtaly(const Platform& platform);
