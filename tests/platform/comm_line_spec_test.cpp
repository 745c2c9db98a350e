#include <gtest/gtest.h>

#include "platform/comm/line_spec.h"

namespace kivot {
namespace {

using Kind = LineSpec::Kind;

struct SpecCase {
  int port;
  const char* value;
  Kind kind;
  const char* path;
  int inFd, outFd;
};

TEST(LineSpec, ReadsEveryLineKind) {
  const SpecCase cases[] = {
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
    LineSpec spec = parseLineSpec(c.port, c.value);
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(spec.path, c.path);
    EXPECT_EQ(spec.inFd, c.inFd);
    EXPECT_EQ(spec.outFd, c.outFd);
    EXPECT_EQ(spec.passedIn(),
              c.kind == Kind::Handle || c.kind == Kind::Telnet || c.kind == Kind::Stdio);
  }
}

TEST(LineSpec, RefusesWhatIsNoLineKindAndSaysWhy) {
  for (const char* value : {"fd:abc", "fd:-1", "fd:", "fd: 3", "fd:+3", "fd:3x", "fd:99999999999",
                            "telnet:", "telnet:-5", "STDIO", "COM1", "dev/ttyS0", "tcp:23"}) {
    SCOPED_TRACE(value);
    LineSpec spec = parseLineSpec(2, value);
    EXPECT_EQ(spec.kind, Kind::Invalid);
    EXPECT_NE(spec.reason.find("KIVOT_COM2=\"" + std::string(value) + "\""), std::string::npos)
        << spec.reason;
  }
  EXPECT_EQ(parseLineSpec(-1, "").kind, Kind::Invalid);
}

TEST(LineSpec, TakesThePortFromTheEnvironment) {
  ::setenv("KIVOT_COM7", "telnet:9", 1);
  EXPECT_EQ(lineSpecForPort(7).kind, Kind::Telnet);
  ::setenv("KIVOT_COM7", "", 1);
  EXPECT_EQ(lineSpecForPort(7).path, "/dev/ttyS6");
  ::unsetenv("KIVOT_COM7");
  EXPECT_EQ(lineSpecForPort(7).path, "/dev/ttyS6");
  EXPECT_EQ(lineSpecForPort(0).kind, Kind::None);
}

}  // namespace
}  // namespace kivot
