#pragma once
// Descriptors of the terminals and lines: one owned for the life of an object, writing a whole
// buffer, retrying after signals, and the time left for a wait on one. The writes are
// async-signal-safe (write(2) and poll(2) only), so signal handlers use them too.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

namespace kivot {

// The milliseconds from now until `deadline`, rounded up, as poll(2) takes them: 0 once it has
// passed, and never more than an int holds.
inline int msUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Closes the descriptor it was given (-1: none) when it goes.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over: it is no longer closed here.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// False when the descriptor failed (EIO, EPIPE, EAGAIN and the like) before all was written.
inline bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

enum class WriteEnd { Written, Stalled, Failed };

// For a non-blocking descriptor: waits for room while it takes the bytes, however slowly, and
// gives up (Stalled) once nothing has gone out for stallMs, so a peer that stopped reading never
// holds the program. Failed: the descriptor failed (EIO of a hung-up terminal and the like).
inline WriteEnd writeAllWithin(int fd, std::string_view bytes, int stallMs) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return WriteEnd::Failed;
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, stallMs);
    if (ready == 0) return WriteEnd::Stalled;
    if (ready < 0 && errno != EINTR) return WriteEnd::Failed;
  }
  return WriteEnd::Written;
}

}  // namespace kivot
