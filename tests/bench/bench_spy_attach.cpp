// Watching a node: how long kivotspy waits from its connect to the door's whole screen (goal:
// under 50 ms), and what the node's socket costs a door nobody watches (goal: no more wake-ups
// than a door without it, as good as no more CPU time). An idle driver waits for a key for some
// seconds (the argument, 5 unless given) without the socket and then with it; then a child
// process runs the driver with the socket and the attach is timed twenty times.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "platform/host_platform.h"
#include "platform/spy/run_dir.h"
#include "platform/spy/spy_messages.h"
#include "platform/spy_listener.h"
#include "tests/bench/idle_driver.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

using kivot::bench::CountingWaiter;
using kivot::bench::cpuSeconds;

struct Idle {
  double cpu = 0;
  long waits = 0, switches = 0;
};

// A driver waiting for the caller's key, which comes after `seconds`, or once stopFd is closed.
Idle idleDriver(const std::string& runDir, bool watched, int seconds, int stopFd = -1) {
  int line[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) std::exit(1);
  Idle idle;
  {
    kivot::HostPlatform host(kivot::parseLineAddress(1, "fd:" + std::to_string(line[0])), false);
    if (watched) host.listenForSpy({runDir, ""}, {1, "Idle Caller", "handle", "cp437"});
    CountingWaiter waiter(host.platform().waiter);
    kivot::Platform platform{host.platform().clock, waiter, host.platform().console, host.platform().comm};
    kivot::Driver driver(platform);
    kivot::bench::startIdleCall(driver);
    std::thread caller([&] {
      if (stopFd >= 0) {
        char c;
        (void)!read(stopFd, &c, 1);
      } else {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
      }
      (void)!write(line[1], "x", 1);
    });
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    driver.waitForKey();
    getrusage(RUSAGE_SELF, &after);
    caller.join();
    idle = {cpuSeconds(after) - cpuSeconds(before), waiter.waits, after.ru_nvcsw - before.ru_nvcsw};
    try {
      driver.driverShutdown();
    } catch (const kivot::ProgramEnd&) {
    }
  }
  close(line[1]);
  return idle;
}

int connectTo(const std::string& path) {
  for (int tries = 0; tries < 500; ++tries) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// One attach as kivotspy makes it: the milliseconds until the status bar's last row has arrived.
double timedAttach(const std::string& path) {
  const auto start = Clock::now();
  int fd = connectTo(path);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize ws{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &ws);
  kivot::spy::sendMessage(fd, {kivot::spy::MessageKind::Attach, {"xterm"}}, slave);
  close(slave);
  std::string seen;
  double ms = -1;
  while (ms < 0) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find("Idle Caller") != std::string::npos && seen.find("\x1b[?25") != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  kivot::spy::sendMessage(fd, {kivot::spy::MessageKind::Detach, {}});
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 2000);
  close(fd);
  close(master);
  return ms;
}

}  // namespace

// A measurement that could not be set up (no temporary directory, say) is said, not thrown past
// main.
int main(int argc, char** argv) try {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  kivot::testing::TempDir tmp;
  const std::string runDir = tmp.file("run");
  bool met = true;

  const Idle plain = idleDriver(runDir, false, seconds);
  const Idle watched = idleDriver(runDir, true, seconds);
  std::printf("idle driver, %d s waiting for a key, without and with the node's socket\n", seconds);
  std::printf("  wake-ups     %ld and %ld waits, %ld and %ld voluntary context switches\n", plain.waits, watched.waits,
              plain.switches, watched.switches);
  std::printf("  cpu time     %.4f s and %.4f s\n", plain.cpu, watched.cpu);
  if (watched.waits > plain.waits) {
    std::printf("  GOAL MISSED: the socket costs wake-ups\n");
    met = false;
  }

  int stop[2];
  if (pipe(stop) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    close(stop[1]);
    idleDriver(runDir, true, 0, stop[0]);
    _exit(0);
  }
  close(stop[0]);
  std::vector<double> times;
  times.reserve(20);
  for (int i = 0; i < 20; ++i) times.push_back(timedAttach(kivot::spy::nodeSocketPath(runDir, 1)));
  close(stop[1]);
  waitpid(child, nullptr, 0);
  std::sort(times.begin(), times.end());
  std::printf("attach to the first whole screen, 20 times\n");
  std::printf("  median       %.2f ms, slowest %.2f ms (goal under 50 ms)\n", times[times.size() / 2], times.back());
  if (times.front() < 0 || times[times.size() / 2] >= 50) {
    std::printf("  GOAL MISSED\n");
    met = false;
  }
  return met ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_spy_watch: %s\n", e.what());
  return 2;
}
