#pragma once
// The host's monotonic clock in milliseconds, for timing keys and waits (never the time of day).

#include <cstdint>

namespace kivot {

std::int64_t monotonicMs();

}  // namespace kivot
