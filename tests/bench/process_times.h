#pragma once
// What a process of its own has cost so far, read from outside: its CPU time from the scheduler's
// own count (finer than the clock ticks of /proc/<pid>/stat), and its voluntary context switches:
// each is a wait that blocked and woke.

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace kivot::bench {

struct ProcessTimes {
  double cpuSeconds = 0;
  long wakeUps = 0;
};

inline ProcessTimes timesOf(pid_t pid) {
  ProcessTimes t;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  if (sched >> ns) t.cpuSeconds = static_cast<double>(ns) / 1e9;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeUps = std::atol(line.c_str() + 24);
  return t;
}

}  // namespace kivot::bench
