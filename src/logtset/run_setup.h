// The set-up program LOGTSET: the dialogue that writes LOGTALY.CFG.
#pragma once

#include "platform/platform.h"

// Runs the whole dialogue in the current directory. Returns the exit status: 0 after a
// complete dialogue, 1 when RA is missing or LOGTALY.CFG can't be written, 2 when the
// input ended first.
int RunSetup(const Platform& platform);
