#pragma once
// The host's monotonic clock: for timing keys and waits, and for carrying the time of day on
// (it never is the time of day itself).

#include <cstdint>

namespace kivot {

std::int64_t monotonicMicros();
std::int64_t monotonicMs();

}  // namespace kivot
