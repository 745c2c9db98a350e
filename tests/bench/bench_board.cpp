// The SysOp's board at 255 nodes, measured from outside: 255 real doors on one BBS, each with its
// caller on a socket and its node socket in one run directory, and the real kivotspy on a
// pseudo-terminal tall enough for every node's row, read through libvterm. Goals:
//   - the first full board (every node's row with what its door says) within 50 ms of kivotspy's
//     start, the median of 5 starts (measured here, at loads of 4 to 6: 20 to 24 ms);
//   - a change on the board within 100 ms of its being written, the slowest of 40 (a record
//     written as a BBS writes it, an activity file replaced as the doors replace theirs; measured
//     here: median 10 ms, slowest 13 ms, the gathering of a burst of changes included);
//   - the board idle under 0.02 % of one core and 0.5 wake-ups a second, as an idle door (over the
//     seconds given as the argument, 20 unless given; measured here: 0.000 to 0.003 % and 0 to
//     0.05, the one wake-up a minute for the minutes shown).
// Exits 1 with a line naming each goal missed ("goal missed: ...", tests/bench/bench_goal.h).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "tests/bench/bench_door.h"
#include "tests/bench/bench_goal.h"
#include "tests/bench/process_times.h"
#include "tests/e2e/harness/vt_screen.h"
#include "tests/support/door_sys.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivot::bench::ProcessTimes;
using kivot::bench::timesOf;

constexpr int kNodes = 255;
constexpr int kRows = kNodes + 12, kCols = 120;
constexpr double kFirstBoardGoalMs = 50, kChangeGoalMs = 100, kCpuGoalPercent = 0.02, kWakeGoal = 0.5;
constexpr int kStarts = 5, kChanges = 40;
constexpr auto kPatience = std::chrono::seconds(20);

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The doors, each in its listing.
class Doors {
 public:
  explicit Doors(const std::string& dir) {
    for (int n = 1; n <= kNodes; ++n) {
      const std::string node = dir + "/nodes/NODE" + std::to_string(n);
      fs::create_directories(node);
      kivot::files::appendToFile(node + "/DOOR.SYS", kivot::door::test::doorSys("1", std::to_string(n), "CALLER"));
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::exit(2);
      fcntl(sv[0], F_SETFL, O_NONBLOCK);
      callers_.push_back(sv[0]);
      const std::string run = dir + "/run";
      pids_.push_back(
          kivot::bench::startDoor(KIVOT_BIN_KIVOT, dir, sv[1], {{"KIVOT_RUN", run.c_str()}}, node + "/DOOR.SYS"));
    }
  }
  ~Doors() {
    for (pid_t pid : pids_) ::kill(pid, SIGTERM);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    for (int fd : callers_) ::close(fd);
  }
  // Reads what the doors send their callers, so that none waits on a full socket.
  void drain() {
    char buf[65536];
    for (int fd : callers_)
      while (::read(fd, buf, sizeof buf) > 0) {
      }
  }
  bool allListening(const std::string& run) {
    const auto until = Clock::now() + kPatience;
    for (int n = 1; n <= kNodes; ++n) {
      while (!fs::exists(run + "/node" + std::to_string(n) + ".sock")) {
        if (Clock::now() > until) return false;
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

 private:
  std::vector<pid_t> pids_;
  std::vector<int> callers_;
};

// kivotspy on a pseudo-terminal, its screen kept by libvterm.
class BoardProgram {
 public:
  explicit BoardProgram(const std::string& dir) : screen_(kRows, kCols) {
    winsize ws{kRows, kCols, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      for (const char* v : {"RA", "FLAXU"}) ::setenv(v, dir.c_str(), 1);
      ::setenv("KIVOT_RUN", (dir + "/run").c_str(), 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::setenv("TERM", "xterm", 1);
      ::unsetenv("KIVOT_LOG");
      ::execl(KIVOT_BIN_KIVOTSPY, KIVOT_BIN_KIVOTSPY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~BoardProgram() {
    (void)!::write(master_, "q", 1);
    pollfd p{master_, POLLIN, 0};
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
      ::poll(&p, 1, 20);
      read();
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
  }
  pid_t pid() const { return pid_; }
  const kivot::e2e::VtScreen& screen() const { return screen_; }

  // Reads until done() holds; the moment the read that made it hold came, or nothing in time.
  std::optional<Clock::time_point> readUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const auto at = Clock::now();
      if (read() && done()) return at;
    }
    return std::nullopt;
  }
  bool read() {
    char buf[65536];
    bool any = false;
    for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) {
      screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      any = true;
    }
    return any;
  }
  bool rowHas(int node, const std::string& text) const {
    return screen_.rowText(2 + node).find(text) != std::string::npos;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  kivot::e2e::VtScreen screen_;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  kivot::bench::Goals goals;
  std::string dir = (fs::temp_directory_path() / "kivot-bench-board-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  kivot::bench::writeBenchBbs(dir, kNodes, "Who is on line", kNodes, 1);
  {
    Doors doors(dir);
    if (!doors.allListening(dir + "/run")) {
      goals.failed("255 doors listening", "not all of them started");
      return goals.exitCode();
    }
    doors.drain();

    // The first full board: every row with its door's line.
    auto full = [](BoardProgram& b) {
      return [&b] {
        for (int n = kNodes; n >= 1; --n)
          if (!b.rowHas(n, "handle")) return false;
        return true;
      };
    };
    std::vector<double> firsts;
    for (int i = 0; i < kStarts; ++i) {
      const auto start = Clock::now();
      BoardProgram b(dir);
      auto at = b.readUntil(full(b));
      if (!at) {
        goals.failed("the first full board", "not every node showed in time");
        break;
      }
      firsts.push_back(std::chrono::duration<double, std::milli>(*at - start).count());
      doors.drain();
    }
    std::sort(firsts.begin(), firsts.end());
    if (!firsts.empty()) {
      const double median = firsts[firsts.size() / 2];
      std::printf("the first full board at %d nodes, %d starts of kivotspy\n", kNodes, kStarts);
      std::printf("  median       %.1f ms, slowest %.1f ms (goal under %.0f ms)\n", median, firsts.back(),
                  kFirstBoardGoalMs);
      goals.check(median < kFirstBoardGoalMs, "the first full board under 50 ms",
                  kivot::bench::figure("%.1f ms", median));
    }

    BoardProgram b(dir);
    if (!b.readUntil(full(b))) {
      goals.failed("a change on the board", "the board did not show");
      return goals.exitCode();
    }
    // Changes as a BBS and the doors make them, one node at a time, all over the board: callers'
    // nodes (the odd ones), whose activity the board shows.
    std::vector<double> changes;
    for (int i = 0; i < kChanges; ++i) {
      const int node = 1 + 2 * ((i * 97) % (kNodes / 2 + 1));
      const std::string text = "Change " + std::to_string(i);
      const auto start = Clock::now();
      if (i % 2 == 0)
        kivot::bench::writeCallerRecord(dir, node, text);
      else
        kivot::files::writeLineFile(dir + "/USERDOES." + std::to_string(node), text);
      auto at = b.readUntil([&] { return b.rowHas(node, text); });
      if (!at) {
        goals.failed("a change on the board within 100 ms", "node " + std::to_string(node) + " never showed it");
        break;
      }
      changes.push_back(std::chrono::duration<double, std::milli>(*at - start).count());
      doors.drain();
    }
    std::sort(changes.begin(), changes.end());
    if (!changes.empty()) {
      std::printf("a change on the board at %d nodes, %d changes\n", kNodes, kChanges);
      std::printf("  median       %.1f ms, slowest %.1f ms (goal under %.0f ms)\n", changes[changes.size() / 2],
                  changes.back(), kChangeGoalMs);
      goals.check(changes.back() < kChangeGoalMs, "a change on the board within 100 ms",
                  kivot::bench::figure("%.1f ms", changes.back()));
    }

    // Idle: the board and its doors left alone.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    b.read();
    const ProcessTimes before = timesOf(b.pid());
    const auto start = Clock::now();
    for (int s = 0; s < seconds; ++s) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      b.read();
      doors.drain();
    }
    const ProcessTimes after = timesOf(b.pid());
    const double wall = msSince(start) / 1000;
    const double cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
    const double wakes = static_cast<double>(after.wakeUps - before.wakeUps) / wall;
    std::printf("the board idle at %d nodes, %.1f s\n", kNodes, wall);
    std::printf("  cpu time     %.4f%% of one core (goal under %.2f%%)\n", cpuPercent, kCpuGoalPercent);
    std::printf("  wake-ups     %.2f a second (goal at most %.1f)\n", wakes, kWakeGoal);
    goals.check(cpuPercent < kCpuGoalPercent, "the idle board under 0.02% of one core",
                kivot::bench::figure("%.4f%%", cpuPercent));
    goals.check(wakes <= kWakeGoal, "the idle board at most 0.5 wake-ups a second",
                kivot::bench::figure("%.2f", wakes));
  }
  fs::remove_all(dir);
  return goals.exitCode();
}
