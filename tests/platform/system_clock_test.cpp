#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock/clock.h"

namespace kivot {
namespace {

constexpr std::int64_t kDay = 86400LL * 1000000;

// How far apart two times of day are, across midnight as well.
std::int64_t apart(std::int64_t a, std::int64_t b) {
  std::int64_t d = std::llabs(a - b);
  return d > kDay / 2 ? kDay - d : d;
}

TEST(SystemClock, StartsAtTheLocalTimeOfDayAndOnlyMovesForward) {
  SystemClock clock;
  std::int64_t first = clock.microsSinceMidnight();
  EXPECT_LT(apart(first, SystemClock::localMicrosSinceMidnight()), 2000000);
  std::int64_t previous = first;
  for (int i = 0; i < 1000; ++i) {
    std::int64_t now = clock.microsSinceMidnight();
    ASSERT_GE(now, 0);
    ASSERT_LT(now, kDay);
    // Forward only, apart from the wrap at midnight.
    if (now < previous) {
      EXPECT_GT(previous - now, kDay / 2);
    }
    previous = now;
  }
  EXPECT_LE(clock.ticks(), kTicksPerDay - 1);
}

}  // namespace
}  // namespace kivot
