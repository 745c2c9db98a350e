#include "platform/clock/clock.h"

#include <ctime>

#include "platform/clock/monotonic.h"

namespace kivot {

std::int64_t SystemClock::localMicrosSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  std::int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  if (seconds >= 86400) seconds = 86399;  // a leap second
  return seconds * 1000000 + now.tv_nsec / 1000;
}

SystemClock::SystemClock() : startLocal_(localMicrosSinceMidnight()), startMonotonic_(monotonicMicros()) {}

std::int64_t SystemClock::microsSinceMidnight() {
  return (startLocal_ + (monotonicMicros() - startMonotonic_)) % kMicrosPerDay;
}

}  // namespace kivot
