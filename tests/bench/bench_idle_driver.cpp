// An idle driver on this machine: a caller on a socket who types nothing, the driver in Wait for
// key for a minute (or the seconds given as the argument). Prints the CPU time it used and how
// often it woke up; the goal is under 0.1% of one core (measured here: about 0.01 %).

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "driver/driver.h"
#include "platform/host_platform.h"
#include "tests/bench/bench_goal.h"

namespace {

// Counts the driver's waits on their way to the host's waiter.
class CountingWaiter final : public kivot::Waiter {
 public:
  explicit CountingWaiter(kivot::Waiter& inner) : inner_(inner) {}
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
  kivot::Waiter& inner_;
};

double cpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  int line[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
    std::perror("socketpair");
    return 1;
  }
  kivot::HostPlatform host(kivot::parseLineAddress(1, "fd:" + std::to_string(line[0])), false);
  CountingWaiter waiter(host.platform().waiter);
  kivot::Platform platform{host.platform().clock, waiter, host.platform().console, host.platform().comm};
  kivot::Driver driver(platform);

  kivot::DriverTables tables = kivot::DriverTables::doorDefaults();
  tables.str(30) = "Idle Caller";
  tables.str(32) = "38400";
  tables.str(35) = "60";
  driver.driverStartup(tables, {1, kivot::Emulation::Ansi});

  // The caller presses a key once the time is up.
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    (void)!write(line[1], "x", 1);
  });

  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const long waitsBefore = waiter.waits;
  const auto start = std::chrono::steady_clock::now();
  const std::string key = driver.waitForKey();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  getrusage(RUSAGE_SELF, &after);
  caller.join();

  const double cpu = cpuSeconds(after) - cpuSeconds(before);
  std::printf("idle driver, %.1f s waiting for a key (got %s)\n", wall, key == "x" ? "it" : "another");
  std::printf("  cpu time     %.4f s  (%.4f%% of one core; goal under 0.1%%)\n", cpu, 100.0 * cpu / wall);
  std::printf("  wake-ups     %ld waits (%.2f a second), %ld voluntary context switches\n",
              waiter.waits - waitsBefore, static_cast<double>(waiter.waits - waitsBefore) / wall,
              after.ru_nvcsw - before.ru_nvcsw);
  std::fflush(stdout);
  kivot::bench::Goals goals;
  goals.check(key == "x", "the driver waits for the key and gets it", "it got another");
  goals.check(100.0 * cpu / wall < 0.1, "an idle driver under 0.1% of one core",
              kivot::bench::figure("%.4f%%", 100.0 * cpu / wall));
  try {
    driver.driverShutdown();
  } catch (const kivot::ProgramEnd& end) {
    if (end.exitCode != 0) goals.failed("the driver shuts down with 0", kivot::bench::figure("%d", end.exitCode));
  }
  return goals.exitCode();
}
