#pragma once
// What the tests of the file layer, the formats and the cleaner share: the error code an operation
// throws, a temporary directory, an environment variable set for one test, and a way to run code
// without root's right to ignore file permissions.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "files/dos_error.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kivot::testing {

// The code of the DosError that `operation` throws, or 0 when it throws none.
inline int dosErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const files::DosError& e) {
    return e.code();
  }
  return 0;
}

// Exit status of runUnprivileged when the user could not be changed.
inline constexpr int kCannotDropRoot = 125;

// Runs fn in a child process (after `prepare`, when given) and returns fn's result (0 to 124),
// or -1 when the child died.
inline int runInChild(const std::function<int()>& fn, const std::function<int()>& prepare = {}) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (prepare) {
      int failed = prepare();
      if (failed != 0) ::_exit(failed);
    }
    int result = -1;
    try {
      result = fn();
    } catch (...) {
    }
    ::_exit(result < 0 || result > 124 ? 124 : result);
  }
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs fn in a child process as user "nobody" when the tests run as root (so that file
// permissions hold), as is otherwise; kCannotDropRoot when the user could not be changed.
inline int runUnprivileged(const std::function<int()>& fn) {
  return runInChild(fn, [] {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0) return 0;
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    return dropped ? 0 : kCannotDropRoot;
  });
}

}  // namespace kivot::testing
