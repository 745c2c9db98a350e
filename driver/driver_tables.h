#pragma once
// The two parameter tables the door hands to the driver: 37 texts and 20 signed 16-bit integers,
// both indexed from 1. The driver copies both at start-up and works on its copies.

#include <array>
#include <cstdint>
#include <string>

namespace kivot {

struct DriverTables {
  std::array<std::string, 37> strings;
  std::array<std::int16_t, 20> ints{};

  std::string& str(int entry) { return strings.at(static_cast<std::size_t>(entry - 1)); }
  const std::string& str(int entry) const { return strings.at(static_cast<std::size_t>(entry - 1)); }
  std::int16_t& num(int entry) { return ints.at(static_cast<std::size_t>(entry - 1)); }
  std::int16_t num(int entry) const { return ints.at(static_cast<std::size_t>(entry - 1)); }

  // The door's fixed texts and settings; the entries that come from the drop file (24, 30, 32 to
  // 35) are left empty for the door to fill, reserved entries empty or 0.
  static DriverTables doorDefaults();
};

}  // namespace kivot
