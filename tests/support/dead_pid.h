#pragma once
// A process number that names no process: a child that has ended and been reaped. Linux hands a
// freed number out again only after it has gone round pid_max, far beyond a test's lifetime.

#include <sys/wait.h>
#include <unistd.h>

namespace kivot::testing {

inline long deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<long>(pid);
}

}  // namespace kivot::testing
