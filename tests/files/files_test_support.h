#pragma once
// What the tests of the file layer, the formats and the cleaner share: the error code an operation
// throws, a temporary directory, an environment variable set for one test, and a way to run code
// without root's right to ignore file permissions.

#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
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

// From here on renameat2 fails in this process as on a file system without RENAME_NOREPLACE (NFS,
// SMB, sshfs answer EINVAL); for a child of runInChild.
inline void refuseRenameWithFlags() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp filter");
    _exit(2);
  }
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
