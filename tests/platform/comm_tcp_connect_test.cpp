// The connect-back line's connect: to a listening socket, to a port nobody listens on, to a name
// that does not resolve; none waits past its time-out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/comm/tcp_connect.h"

namespace kivot {
namespace {

// A socket on the loopback bound to a port the kernel picks; listening or not.
int boundSocket(bool listening, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), size), 0);
  if (listening) {
    EXPECT_EQ(::listen(fd, 1), 0);
  }
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
  port = ntohs(a.sin_port);
  return fd;
}

TEST(TcpConnect, ReachesAListenerByAddressAndByName) {
  int port = 0;
  int listener = boundSocket(true, port);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    TcpConnection c = connectTcp(host, port);
    ASSERT_GE(c.fd, 0) << host << ": " << c.error;
    EXPECT_EQ(c.error, "");
    int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(::send(accepted, "x", 1, 0), 1);
    char got = 0;
    pollfd p{c.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(::recv(c.fd, &got, 1, 0), 1);
    EXPECT_EQ(got, 'x');
    ::close(accepted);
    ::close(c.fd);
  }
  ::close(listener);
}

TEST(TcpConnect, RefusedAndUnknownSayWhy) {
  int port = 0;
  int bound = boundSocket(false, port);  // holds the port so nothing else takes it; never listens
  TcpConnection refused = connectTcp("127.0.0.1", port);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.error, "cannot connect to 127.0.0.1 port " + std::to_string(port) + ": Connection refused");
  ::close(bound);

  TcpConnection unknown = connectTcp("no-such-host.invalid", 23);
  EXPECT_EQ(unknown.fd, -1);
  EXPECT_EQ(unknown.error.find("cannot find no-such-host.invalid: "), 0u) << unknown.error;
}

}  // namespace
}  // namespace kivot
