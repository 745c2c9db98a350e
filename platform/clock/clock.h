#pragma once
// Time of day as the PC kept it. The BIOS tick count runs 1193182 / 65536 (about 18.2) times a
// second from local midnight, 1573040 ticks a day, and wraps to 0 at midnight.

#include <cstdint>

namespace kivot {

inline constexpr std::uint32_t kTicksPerDay = 1573040;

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
  // Seconds since midnight with fractions, as a BASIC TIMER reads.
  double secondsSinceMidnight() { return static_cast<double>(microsSinceMidnight()) / 1e6; }
};

// The host's local time of day.
class SystemClock final : public Clock {
 public:
  std::int64_t microsSinceMidnight() override;
};

}  // namespace kivot
