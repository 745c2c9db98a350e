#include "platform/comm/tcp_connect.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/fd_io.h"

namespace kivot {

namespace {

using Clock = std::chrono::steady_clock;

// The error of one attempt: 0 once connected.
int connectOne(int fd, const addrinfo& ai, Clock::time_point deadline) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  for (;;) {
    const int left = msUntil(deadline);
    if (left == 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

}  // namespace

TcpConnection connectTcp(const std::string& host, int port, std::chrono::milliseconds timeout) {
  TcpConnection result;
  std::string where = host + " port " + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (lookup != 0) {
    result.error = "cannot find " + host + ": " + ::gai_strerror(lookup);
    return result;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

  const auto deadline = Clock::now() + timeout;
  int lastError = ETIMEDOUT;
  for (const addrinfo* ai = found; ai && Clock::now() < deadline; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    lastError = connectOne(fd, *ai, deadline);
    if (lastError == 0) {
      result.fd = fd;
      return result;
    }
    ::close(fd);
  }
  result.error = "cannot connect to " + where + ": " +
                 (lastError == ETIMEDOUT ? std::string("no answer") : std::string(std::strerror(lastError)));
  return result;
}

}  // namespace kivot
