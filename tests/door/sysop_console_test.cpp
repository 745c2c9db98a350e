// The SysOp's waits on the local keyboard.
#include <gtest/gtest.h>

#include "door/sysop_console.h"
#include "driver/local_screen.h"
#include "tests/fakes/fakes.h"

namespace kivot::door {
namespace {

class SysopWaitTest : public ::testing::Test {
 protected:
  // How long waitForLocalKey(ms) waited, in fake ms.
  std::int64_t waitedMs(std::optional<int> ms) {
    std::int64_t start = fake.clock.elapsedMicros();
    sysop.waitForLocalKey(ms);
    return (fake.clock.elapsedMicros() - start) / 1000;
  }

  fake::FakePlatform fake;
  LocalScreen screen{fake.console.screen()};
  SysopConsole sysop{fake.platform, screen};
};

TEST_F(SysopWaitTest, AKeyEndsTheWaitAndIsTaken) {
  fake.waiter.after(700, [&] { fake.keys().type("k"); });
  EXPECT_EQ(waitedMs(std::nullopt), 700);
  EXPECT_EQ(fake.keys().pending(), 0u);
  EXPECT_EQ(waitedMs(2000), 2000);
}

// A console terminal that hangs up while the SysOp is waited for leaves the door headless: no key
// can come any more, so the wait ends (with the poll in progress) rather than holding the node for
// ever.
TEST_F(SysopWaitTest, AConsoleThatHangsUpEndsTheWait) {
  fake.waiter.after(1500, [&] { fake.console.setHeadless(true); });
  EXPECT_LE(waitedMs(std::nullopt), 60000);
}

}  // namespace
}  // namespace kivot::door
