#include "platform/comm/stall_watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_io.h"

namespace kivot {

bool StallWatch::send(int fd, bool socket, std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + limit_;
  bool waited = false;
  while (!bytes.empty()) {
    ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                       : ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + limit_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const int left = msUntil(deadline);
    if (left == 0) return false;
    if (!waited && waitHook_) waitHook_();
    waited = true;
    if (endRequestCheck_ && endRequestCheck_()) return false;
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (r > 0 && !(p.revents & POLLOUT))) return false;  // POLLHUP, POLLERR, POLLNVAL
  }
  return true;
}

}  // namespace kivot
