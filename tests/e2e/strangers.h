#pragma once
// Acting as another local user, as a stranger on the BBS's machine would: planting names, running
// a fake door. The programs under test run as root, as on many hobby systems; these helpers need
// root themselves, and setpriv (util-linux).

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kivot::e2e {

inline constexpr uid_t kNobody = 65534;

// The start of a command line that runs a program as user and group `uid`, with no other groups.
inline std::vector<std::string> asUser(uid_t uid) {
  const std::string id = std::to_string(uid);
  return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

// Runs a command as `uid`; true when it succeeded.
inline bool runAs(uid_t uid, const std::vector<std::string>& command) {
  std::vector<std::string> argv = asUser(uid);
  argv.insert(argv.end(), command.begin(), command.end());
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool asNobody(const std::vector<std::string>& command) { return runAs(kNobody, command); }

// Why a test of strangers cannot run here; empty when it can.
inline std::string strangersUnavailable() {
  if (::geteuid() != 0) return "plants names as another user (nobody): runs only as root";
  if (!asNobody({"true"})) return "setpriv cannot run a command as nobody here";
  return {};
}

}  // namespace kivot::e2e
