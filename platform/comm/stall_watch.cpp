#include "platform/comm/stall_watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fd_io.h"

namespace kivot {

namespace {

// One send of what is left of both parts.
ssize_t sendOnce(int fd, bool socket, std::string_view first, std::string_view second) {
  iovec parts[2];
  int count = 0;
  for (std::string_view part : {first, second})
    if (!part.empty()) parts[count++] = {const_cast<char*>(part.data()), part.size()};
  if (!socket) return ::writev(fd, parts, count);
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<std::size_t>(count);
  return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

bool StallWatch::send(int fd, bool socket, std::string_view first, std::string_view second) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + limit_;
  bool waited = false;
  while (!first.empty() || !second.empty()) {
    ssize_t n = sendOnce(fd, socket, first, second);
    if (n > 0) {
      auto sent = static_cast<std::size_t>(n);
      const std::size_t fromFirst = std::min(sent, first.size());
      first.remove_prefix(fromFirst);
      second.remove_prefix(sent - fromFirst);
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
