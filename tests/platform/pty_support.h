#pragma once
// Pseudo-terminals for the console tests: a pair opened here, or a child process that runs a
// piece of the test on one (forkpty); what the program writes is collected from the master side.
// Every wait has a generous time-out and ends as soon as its condition holds.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kivot::testing_pty {

inline constexpr std::chrono::milliseconds kPatience{10000};

struct PtyPair {
  int master = -1, slave = -1;
  PtyPair() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    openpty(&master, &slave, nullptr, nullptr, &ws);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
};

// Reads from fd into `seen` until it holds `needle`; false when the time-out passes or the other
// side is gone first.
inline bool readUntil(int fd, std::string& seen, std::string_view needle,
                      std::chrono::milliseconds patience = kPatience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (seen.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return seen.find(needle) != std::string::npos;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Reads whatever arrives within `quietMs` of the last byte.
inline void readAvailable(int fd, std::string& seen, int quietMs = 100) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    seen.append(buf, static_cast<std::size_t>(n));
  }
}

// Waits for the child; its wait status, or none on time-out (the child is then killed).
inline std::optional<int> waitChild(pid_t pid, std::chrono::milliseconds patience = kPatience) {
  int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd p{pidFd, POLLIN, 0};
  bool ended = pidFd >= 0 && poll(&p, 1, static_cast<int>(patience.count())) > 0;
  if (pidFd >= 0) close(pidFd);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) return std::nullopt;
  return status;
}

// Runs body() in a child whose standard input, output and error are a new pseudo-terminal (its
// controlling terminal); the child's exit code is what body() returns. Returns the pid, and the
// master side in `master`.
inline pid_t runOnPty(int& master, const std::function<int()>& body) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) _exit(body());
  return pid;
}

}  // namespace kivot::testing_pty
