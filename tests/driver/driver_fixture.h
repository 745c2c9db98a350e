#pragma once
// A driver on the fake platform with the door's tables, started as a caller on some line or in
// local mode, and the small helpers the driver tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "driver/local_screen.h"
#include "tests/fakes/fakes.h"

namespace kivot::test {

inline constexpr std::int64_t kTicksPerDriverSecond = 18;

// The first fake microsecond at which the driver clock reads `second`.
inline std::int64_t microsAtDriverSecond(std::int64_t second) {
  return (second * kTicksPerDriverSecond * 65536 * 1000000 + 1193181) / 1193182;
}

struct CallSetup {
  int port = 1;
  Emulation emulation = Emulation::Ansi;
  std::string minutes = "60";
  std::string connection = "38400";
  bool fossil = false;
};

// A call on a fake platform: the door's tables, the caller's values, the driver started on them.
struct FakeCall {
  static DriverTables doorTables() {
    DriverTables t = DriverTables::doorDefaults();
    t.str(24) = std::string(" RemoteAccess Zantovik v1.00, -=FLAXU=-");
    t.str(24).resize(80, ' ');
    t.str(30) = "Jane Doe";
    t.num(8) = 31;
    return t;
  }

  // Starts the driver; false when start-up itself ended the call.
  bool start(const CallSetup& setup = {}) {
    tables.str(32) = setup.connection;
    tables.str(35) = setup.minutes;
    fake.comm.fossilAnswers = setup.fossil;
    return !endsWith([&] { started = driver.driverStartup(tables, {setup.port, setup.emulation}, access); });
  }

  // Runs `action`; the exit code when the driver ended the call, empty when it returned.
  std::optional<int> endsWith(const std::function<void()>& action) {
    try {
      action();
    } catch (const ProgramEnd& end) {
      ended = end;
      return end.exitCode;
    }
    return std::nullopt;
  }

  std::int32_t driverClock() { return static_cast<std::int32_t>(fake.clock.ticks() / kTicksPerDriverSecond); }
  // Moves the clock to the start of the driver second `n` seconds from the current one.
  void advanceDriverSeconds(std::int64_t n) { fake.clock.setMicros(microsAtDriverSecond(driverClock() + n)); }

  std::string row(int r) { return fake.console.screen().rowText(r); }

  fake::FakePlatform fake;
  Driver driver{fake.platform};
  DriverTables tables = doorTables();
  LineAccess access = LineAccess::FossilFirst;
  StartupResult started;
  std::optional<ProgramEnd> ended;
};

class DriverTest : public ::testing::Test, public FakeCall {};

inline std::string esc(std::string_view rest) { return "\x1b" + std::string(rest); }

}  // namespace kivot::test
