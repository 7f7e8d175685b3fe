// How many processors this process may run on.
#pragma once

// The processors the process may use now: on Linux its affinity mask (so `taskset`
// limits it), elsewhere what the standard library reports. At least 1.
int UsableProcessors();
