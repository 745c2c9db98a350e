#include <gtest/gtest.h>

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
    EXPECT_EQ(address.passedIn(),
              c.kind == Kind::Handle || c.kind == Kind::Telnet || c.kind == Kind::Stdio);
  }
}

TEST(LineAddress, RefusesWhatIsNoLineKindAndSaysWhy) {
  for (const char* value : {"fd:abc", "fd:-1", "fd:", "fd: 3", "fd:+3", "fd:3x", "fd:99999999999",
                            "telnet:", "telnet:-5", "STDIO", "COM1", "dev/ttyS0", "tcp:23"}) {
    SCOPED_TRACE(value);
    LineAddress address = parseLineAddress(2, value);
    EXPECT_EQ(address.kind, Kind::Invalid);
    EXPECT_NE(address.reason.find("KIVOT_COM2=\"" + std::string(value) + "\""), std::string::npos)
        << address.reason;
  }
  EXPECT_EQ(parseLineAddress(-1, "").kind, Kind::Invalid);
}

TEST(LineAddress, TakesThePortFromTheEnvironment) {
  ::setenv("KIVOT_COM7", "telnet:9", 1);
  EXPECT_EQ(lineAddressForPort(7).kind, Kind::Telnet);
  ::setenv("KIVOT_COM7", "", 1);
  EXPECT_EQ(lineAddressForPort(7).path, "/dev/ttyS6");
  ::unsetenv("KIVOT_COM7");
  EXPECT_EQ(lineAddressForPort(7).path, "/dev/ttyS6");
  EXPECT_EQ(lineAddressForPort(0).kind, Kind::None);
}

}  // namespace
}  // namespace kivot
