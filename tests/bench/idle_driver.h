#pragma once
// What the benchmarks of an idle driver share: a waiter that counts the driver's waits on their
// way to the host's, the CPU time of a rusage, and the call the driver is started for.

#include <sys/resource.h>

#include "driver/driver.h"
#include "platform/clock/waiter.h"

namespace kivot::bench {

class CountingWaiter final : public Waiter {
 public:
  explicit CountingWaiter(Waiter& inner) : inner_(inner) {}
  void waitForInput(int timeoutMs) override {
    ++waits;
    inner_.waitForInput(timeoutMs);
  }
  void sleepMs(int ms) override {
    ++sleeps;
    inner_.sleepMs(ms);
  }
  long waits = 0, sleeps = 0;

 private:
  Waiter& inner_;
};

inline double cpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An ANSI caller at 38400 baud on port 1 with an hour left.
inline void startIdleCall(Driver& driver) {
  DriverTables tables = DriverTables::doorDefaults();
  tables.str(30) = "Idle Caller";
  tables.str(32) = "38400";
  tables.str(35) = "60";
  driver.driverStartup(tables, {1, Emulation::Ansi});
}

}  // namespace kivot::bench
