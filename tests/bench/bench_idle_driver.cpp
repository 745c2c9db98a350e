// Idle on this machine: a caller on a socket who types nothing, first the driver in Wait for key,
// then the real door in its listing (with its file watch), each for the seconds given as the
// argument (20 by default). Prints the CPU time each used and how often it woke up; the goals are
// under 0.02 % of one core and at most 0.5 wake-ups a second. Exits 1 with a line naming each
// goal missed ("goal missed: ..." on standard error, as tests/bench/bench_goal.h says).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "driver/driver.h"
#include "platform/host_platform.h"
#include "tests/bench/bench_door.h"
#include "tests/bench/idle_driver.h"
#include "tests/bench/process_times.h"

namespace {

using kivot::bench::CountingWaiter;
using kivot::bench::cpuSeconds;
using kivot::bench::ProcessTimes;
using kivot::bench::timesOf;

constexpr double kCpuGoalPercent = 0.02;
constexpr double kWakeGoal = 0.5;

int goals(const char* what, double cpuPercent, double wakesPerSecond) {
  int missed = 0;
  if (cpuPercent >= kCpuGoalPercent) {
    std::fprintf(stderr, "goal missed: %s under %.2f%% of one core: %.4f%%\n", what, kCpuGoalPercent, cpuPercent);
    ++missed;
  }
  if (wakesPerSecond > kWakeGoal) {
    std::fprintf(stderr, "goal missed: %s at most %.1f wake-ups a second: %.2f\n", what, kWakeGoal, wakesPerSecond);
    ++missed;
  }
  return missed;
}

// The real door in its listing, its caller idle; measured from outside over `seconds`.
int idleDoor(int seconds) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "kivot-bench-idle-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  kivot::bench::writeBenchBbs(dir, 7, "Who is on line", 5, 4);
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
  pid_t pid = kivot::bench::startDoor(KIVOT_BIN_KIVOT, dir, sv[1]);
  // The first page drawn (and a second for start-up to settle), then the window.
  std::string got;
  char buf[4096];
  while (got.find(") To Continue: ") == std::string::npos) {
    ssize_t n = ::read(sv[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  int flags = ::fcntl(sv[0], F_GETFL);
  ::fcntl(sv[0], F_SETFL, flags | O_NONBLOCK);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ProcessTimes before = timesOf(pid);
  const auto start = std::chrono::steady_clock::now();
  // The caller's side is read now and then, so that the door never waits for a full socket.
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    while (::read(sv[0], buf, sizeof buf) > 0) {
    }
  }
  const ProcessTimes after = timesOf(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  (void)!::write(sv[0], "\r", 1);
  ::waitpid(pid, nullptr, 0);
  ::close(sv[0]);
  fs::remove_all(dir);

  const double cpu = after.cpuSeconds - before.cpuSeconds;
  const double wakes = static_cast<double>(after.wakeUps - before.wakeUps) / wall;
  std::printf("idle door in its listing, %.1f s\n", wall);
  std::printf("  cpu time     %.5f s  (%.4f%% of one core; goal under %.2f%%)\n", cpu, 100.0 * cpu / wall,
              kCpuGoalPercent);
  std::printf("  wake-ups     %.2f a second (goal at most %.1f)\n", wakes, kWakeGoal);
  return goals("the idle door", 100.0 * cpu / wall, wakes);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  int line[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
    std::perror("socketpair");
    return 1;
  }
  kivot::HostPlatform host(kivot::parseLineAddress(1, "fd:" + std::to_string(line[0])), false);
  CountingWaiter waiter(host.platform().waiter);
  kivot::Platform platform{host.platform().clock, waiter, host.platform().console, host.platform().comm};
  kivot::Driver driver(platform);

  kivot::bench::startIdleCall(driver);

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
  const double wakes = static_cast<double>(waiter.waits - waitsBefore) / wall;
  std::printf("idle driver, %.1f s waiting for a key (got %s)\n", wall, key == "x" ? "it" : "another");
  std::printf("  cpu time     %.5f s  (%.4f%% of one core; goal under %.2f%%)\n", cpu, 100.0 * cpu / wall,
              kCpuGoalPercent);
  std::printf("  wake-ups     %ld waits (%.2f a second; goal at most %.1f), %ld voluntary context switches\n",
              waiter.waits - waitsBefore, wakes, kWakeGoal, after.ru_nvcsw - before.ru_nvcsw);
  int missed = goals("the idle driver", 100.0 * cpu / wall, wakes);
  try {
    driver.driverShutdown();
  } catch (const kivot::ProgramEnd&) {
  }
  missed += idleDoor(seconds);
  std::fflush(stdout);
  return missed == 0 ? 0 : 1;
}
