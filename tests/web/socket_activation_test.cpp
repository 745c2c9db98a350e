// Sockets handed over by systemd: which process the variables are meant for, how many, and what
// a handed descriptor must be to be listened on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

#include "web/socket_activation.h"

namespace kivot::web {
namespace {

files::EnvironmentLookup lookup(const std::map<std::string, std::string>& values) {
  return [values](const char* name) -> const char* {
    auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  };
}

TEST(SocketActivation, ReadsTheVariablesForThisProcessOnly) {
  constexpr pid_t self = 4711;
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<int> fds;
    std::string_view refused;  // a part of the reason; empty: taken
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{{"LISTEN_PID", "4711"}, {"LISTEN_FDS", "1"}}, {3}, ""},
      {{{"LISTEN_PID", "4711"}, {"LISTEN_FDS", "3"}}, {3, 4, 5}, ""},
      {{{"LISTEN_PID", "4711"}, {"LISTEN_FDS", "0"}}, {}, ""},
      // Inherited from a parent that was started with them: not ours.
      {{{"LISTEN_PID", "1"}, {"LISTEN_FDS", "2"}}, {}, ""},
      {{{"LISTEN_PID", "4711"}}, {}, ""},
      {{{"LISTEN_FDS", "1"}}, {}, "without LISTEN_PID"},
      {{{"LISTEN_PID", "x"}, {"LISTEN_FDS", "1"}}, {}, "not a process number"},
      {{{"LISTEN_PID", "4711"}, {"LISTEN_FDS", "-1"}}, {}, "not a count"},
      {{{"LISTEN_PID", "4711"}, {"LISTEN_FDS", "1x"}}, {}, "not a count"},
      {{{"LISTEN_PID", "4711"}, {"LISTEN_FDS", "100000"}}, {}, "not a count"},
  };
  for (const Case& c : cases) {
    auto handed = handedSockets(lookup(c.env), self);
    if (c.refused.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::vector<int>>(handed)) << std::get<std::string>(handed);
      EXPECT_EQ(std::get<std::vector<int>>(handed), c.fds);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(handed));
      EXPECT_NE(std::get<std::string>(handed).find(c.refused), std::string::npos) << std::get<std::string>(handed);
    }
  }
}

// A descriptor closed with the test.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int tcpSocket(int family, bool listening) {
  int fd = ::socket(family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    length = sizeof *in6;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || (listening && ::listen(fd, 4) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(SocketActivation, TakesListeningTcpSocketsOnly) {
  Fd v4{tcpSocket(AF_INET, true)};
  ASSERT_GE(v4.fd, 0);
  auto taken = checkHandedListener(v4.fd);
  ASSERT_TRUE(std::holds_alternative<HandedListener>(taken)) << std::get<std::string>(taken);
  EXPECT_FALSE(std::get<HandedListener>(taken).ipv6);
  EXPECT_TRUE(::fcntl(v4.fd, F_GETFD) & FD_CLOEXEC) << "a program it starts would inherit it";
  if (Fd v6{tcpSocket(AF_INET6, true)}; v6.fd >= 0) {
    auto taken6 = checkHandedListener(v6.fd);
    ASSERT_TRUE(std::holds_alternative<HandedListener>(taken6));
    EXPECT_TRUE(std::get<HandedListener>(taken6).ipv6);
  }

  Fd bound{tcpSocket(AF_INET, false)};
  Fd udp{::socket(AF_INET, SOCK_DGRAM, 0)};
  Fd local{::socket(AF_UNIX, SOCK_STREAM, 0)};
  sockaddr_un name{};
  name.sun_family = AF_UNIX;  // an abstract name, gone with the socket
  std::snprintf(name.sun_path + 1, sizeof name.sun_path - 1, "kivotweb-test-%d", ::getpid());
  ASSERT_EQ(::bind(local.fd, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
  ASSERT_EQ(::listen(local.fd, 1), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  Fd pipeRead{pipeFds[0]}, pipeWrite{pipeFds[1]};
  struct Refused {
    int fd;
    std::string_view why;
  };
  const Refused refused[] = {
      {bound.fd, "not a listening stream socket"},
      {udp.fd, "not a listening stream socket"},
      {local.fd, "not a TCP socket"},
      {pipeRead.fd, "is not a socket"},
      {999, "is not a socket"},
  };
  for (const Refused& r : refused) {
    auto result = checkHandedListener(r.fd);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << r.why;
    EXPECT_NE(std::get<std::string>(result).find(r.why), std::string::npos) << std::get<std::string>(result);
  }
}

}  // namespace
}  // namespace kivot::web
