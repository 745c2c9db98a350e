#include "platform/clock/monotonic.h"

#include <ctime>

namespace kivot {

std::int64_t monotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::int64_t monotonicMs() { return monotonicMicros() / 1000; }

}  // namespace kivot
