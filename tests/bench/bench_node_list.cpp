// `kivotnode list` on a BBS of 255 nodes, against a process start: the real program, its output
// to /dev/null, from fork to exit, the median of many runs; the same for `kivotnode --version`
// (the program's own start, which opens no file) and for /bin/true. The RemoteAccess directory
// holds what a busy board's does: KIVOT.CFG for 255 nodes, USERON.BBS with a caller on every odd
// node, an activity file for every third caller (some in lower case), label files for a few free
// nodes, owner files for some callers, and a few hundred other files. Goal: list takes at most 3
// times --version (measured here: 1.5 to 1.8 times; before its files were looked up once, 10).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/bench_goal.h"
#include "tests/bench/busy_bbs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 255;
constexpr int kRuns = 101;
constexpr double kGoal = 3.0;

// Milliseconds from fork to exit of the program with these arguments, output to /dev/null.
double runMs(const std::string& dir, const std::vector<const char*>& argv) {
  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::setenv("RA", dir.c_str(), 1);
    ::setenv("FLAXU", dir.c_str(), 1);
    std::vector<const char*> args = argv;
    args.push_back(nullptr);
    ::execv(args[0], const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using kivot::bench::median;

}  // namespace

int main() {
  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  kivot::bench::makeBusyBbs(dir, kNodes);
  kivot::bench::Goals goals;
  const std::string goal =
      kivot::bench::figure("kivotnode list on %d nodes at most %.0f times kivotnode --version", kNodes, kGoal);
  // The three take turns, so a machine that gets busier meanwhile weighs on all alike.
  std::vector<double> list, version, truth;
  for (int i = 0; i < kRuns; ++i) {
    list.push_back(runMs(dir, {KIVOT_BIN_KIVOTNODE, "list"}));
    version.push_back(runMs(dir, {KIVOT_BIN_KIVOTNODE, "--version"}));
    truth.push_back(runMs(dir, {"/bin/true"}));
  }
  fs::remove_all(dir);
  if (*std::min_element(list.begin(), list.end()) < 0 || *std::min_element(version.begin(), version.end()) < 0) {
    goals.failed(goal, "kivotnode did not end with 0");
    return goals.exitCode();
  }
  const double l = median(list), v = median(version), t = median(truth);
  std::printf("kivotnode list, %d nodes: median %.2f ms; kivotnode --version %.2f ms; /bin/true %.2f ms (%d runs)\n",
              kNodes, l, v, t, kRuns);
  std::printf("  list is %.1f times --version, %.1f times /bin/true (goal: at most %.0f times --version)\n", l / v,
              l / t, kGoal);
  goals.check(l <= kGoal * v, goal, kivot::bench::figure("%.1f times", l / v));
  return goals.exitCode();
}
