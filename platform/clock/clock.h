#pragma once
// Time of day as the PC kept it. The BIOS tick count runs 1193182 / 65536 (about 18.2) times a
// second from local midnight, 1573040 ticks a day, and wraps to 0 at midnight.

#include <cstdint>

namespace kivot {

inline constexpr std::uint32_t kTicksPerDay = 1573040;
inline constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000;

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since local midnight, 0 to 86399999999.
  virtual std::int64_t microsSinceMidnight() = 0;

  std::uint32_t ticks() { return ticksAt(microsSinceMidnight()); }
  // The tick count at a moment given in microseconds since midnight.
  static std::uint32_t ticksAt(std::int64_t us) {
    auto t = static_cast<std::uint32_t>(us * 1193182 / 65536 / 1000000);
    return t >= kTicksPerDay ? kTicksPerDay - 1 : t;
  }
  // The other way: the first microsecond since midnight at which the tick count reads `tick`. The
  // last fraction of a second before midnight reads as the day's last tick, so for every later
  // tick the next change comes at midnight.
  static std::int64_t tickStartMicros(std::int64_t tick) {
    if (tick >= kTicksPerDay) return kMicrosPerDay;
    return (tick * 65536 * 1000000 + 1193181) / 1193182;
  }
  // Seconds since midnight with fractions, as a BASIC TIMER reads.
  double secondsSinceMidnight() { return static_cast<double>(microsSinceMidnight()) / 1e6; }
};

// The host's local time of day, read once when the clock is made and carried on by the monotonic
// clock: a clock stepped back or the end of summer time during a call must not look like a day
// gone by (which would end every call as out of time), nor the start of summer time like an hour.
class SystemClock final : public Clock {
 public:
  SystemClock();
  std::int64_t microsSinceMidnight() override;

  // The local time of day now, as the wall clock reads it.
  static std::int64_t localMicrosSinceMidnight();

 private:
  std::int64_t startLocal_;
  std::int64_t startMonotonic_;
};

}  // namespace kivot
