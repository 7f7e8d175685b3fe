// How many processors this process may run on.
#include "platform/processors.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

int UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  // Other systems (the Windows port among them) have no affinity call here: every
  // processor the machine has.
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}
