#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/comm/line_address.h"

namespace kivot {
namespace {

using Kind = LineAddress::Kind;

struct AddressCase {
  int port;
  const char* value;
  Kind kind;
  const char* path;
  int inFd, outFd;
};

TEST(LineAddress, ReadsEveryLineKind) {
  const AddressCase cases[] = {
      {0, "stdio", Kind::None, "", -1, -1},
      {1, "", Kind::Device, "/dev/ttyS0", -1, -1},
      {3, "", Kind::Device, "/dev/ttyS2", -1, -1},
      {1, "/dev/pts/4", Kind::Device, "/dev/pts/4", -1, -1},
      {2, "/dev/serial/by-id/usb-modem", Kind::Device, "/dev/serial/by-id/usb-modem", -1, -1},
      {1, "fd:5", Kind::Handle, "", 5, 5},
      {1, "fd:0", Kind::Handle, "", 0, 0},
      {2, "telnet:12", Kind::Telnet, "", 12, 12},
      {1, "stdio", Kind::Stdio, "", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    LineAddress address = parseLineAddress(c.port, c.value);
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.path, c.path);
    EXPECT_EQ(address.inFd, c.inFd);
    EXPECT_EQ(address.outFd, c.outFd);
    EXPECT_EQ(address.passedIn(), c.kind == Kind::Handle || c.kind == Kind::Telnet || c.kind == Kind::Stdio);
  }
}

TEST(LineAddress, RefusesWhatIsNoLineKindAndSaysWhy) {
  for (const char* value : {"fd:abc", "fd:-1", "fd:", "fd: 3", "fd:+3", "fd:3x", "fd:99999999999",
                            "telnet:", "telnet:-5", "STDIO", "COM1", "dev/ttyS0", "tcp:23"}) {
    SCOPED_TRACE(value);
    LineAddress address = parseLineAddress(2, value);
    EXPECT_EQ(address.kind, Kind::Invalid);
    EXPECT_NE(address.reason.find("KIVOT_COM2=\"" + std::string(value) + "\""), std::string::npos) << address.reason;
  }
  EXPECT_EQ(parseLineAddress(-1, "").kind, Kind::Invalid);
}

TEST(LineAddress, ConnectBackNamesAHostAndAPort) {
  struct Case {
    const char* value;
    const char* host;
    int port;
  } cases[] = {
      {"tcp:127.0.0.1:2323", "127.0.0.1", 2323},
      {"tcp:bbs.example.org:1", "bbs.example.org", 1},
      {"tcp:[::1]:65535", "::1", 65535},
      {"tcp:localhost:080", "localhost", 80},
  };
  for (const Case& c : cases) {
    LineAddress address = parseLineValue("KIVOT_LINE", c.value);
    ASSERT_EQ(address.kind, Kind::Tcp) << c.value << ": " << address.reason;
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.tcpPort, c.port);
    EXPECT_TRUE(address.passedIn());
    EXPECT_FALSE(address.inherited());
    EXPECT_EQ(address.inFd, -1) << "connected at start-up, not by the parser";
  }
  for (const char* value : {"tcp:", "tcp:host", "tcp::23", "tcp:host:", "tcp:host:0", "tcp:host:65536", "tcp:host:23x",
                            "tcp:host:-1", "tcp:a b:23", "tcp:[]:23"}) {
    LineAddress address = parseLineValue("KIVOT_LINE", value);
    EXPECT_EQ(address.kind, Kind::Invalid) << value;
    EXPECT_EQ(address.reason.find("KIVOT_LINE=\"" + std::string(value) + "\": "), 0u) << address.reason;
  }
}

TEST(LineAddress, ValuesWithoutAPortReadTheSame) {
  for (const char* value : {"fd:5", "telnet:12", "stdio", "/dev/pts/4"}) {
    LineAddress a = parseLineValue("KIVOT_LINE", value), b = parseLineAddress(1, value);
    EXPECT_EQ(a.kind, b.kind) << value;
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.inFd, b.inFd);
    EXPECT_EQ(a.outFd, b.outFd);
  }
  EXPECT_EQ(parseLineValue("KIVOT_LINE", "").kind, Kind::Invalid);
}

TEST(LineAddress, InheritedHandleMustBeOpenAndPassedIn) {
  int passed[2], own[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, passed), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, own), 0);
  EXPECT_FALSE(inheritedHandleProblem(parseLineAddress(1, "fd:" + std::to_string(passed[0]))));
  EXPECT_FALSE(inheritedHandleProblem(parseLineAddress(1, "telnet:" + std::to_string(passed[1]))));
  ASSERT_EQ(::fcntl(1000, F_GETFD), -1);
  auto closed = inheritedHandleProblem(parseLineAddress(1, "fd:1000"));
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, "handle 1000 of the caller's line is not open");
  auto ownHandle = inheritedHandleProblem(parseLineAddress(1, "telnet:" + std::to_string(own[0])));
  ASSERT_TRUE(ownHandle);
  EXPECT_NE(ownHandle->find("was not passed to the door"), std::string::npos);
  // Only handles are inherited: a device is opened and a connection made by the door itself.
  EXPECT_FALSE(inheritedHandleProblem(parseLineAddress(1, "/nonexistent")));
  EXPECT_FALSE(inheritedHandleProblem(parseLineValue("KIVOT_LINE", "tcp:localhost:23")));
  for (int fd : {passed[0], passed[1], own[0], own[1]}) ::close(fd);
}

}  // namespace
}  // namespace kivot
