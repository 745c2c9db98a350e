#include "platform/host_platform.h"

#include <gtest/gtest.h>

namespace kivot {
namespace {

TEST(HostPlatform, HeadlessWhenNoConsoleIsWantedAndPortZeroIsNoLine) {
  HostPlatform host({}, false);
  Platform& p = host.platform();
  EXPECT_TRUE(p.console.headless());
  int status = 0;
  p.comm.openPort(0, status, 0, 0, 0, 0, false);
  EXPECT_FALSE(p.comm.carrierLost());
  EXPECT_FALSE(p.comm.dataWaiting());
  p.waiter.waitForInput(0);  // returns at once: nothing to wait on, no time given
  EXPECT_FALSE(p.console.keyboard().peekKey().has_value());
  p.comm.closePort();
}

TEST(HostPlatform, TwoPlatformsInOneProcess) {
  HostPlatform a({}, false);
  HostPlatform b({}, false);
  EXPECT_NE(&a.platform().console, &b.platform().console);
}

}  // namespace
}  // namespace kivot
