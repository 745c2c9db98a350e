// `kivotnode list --json` on a full board of 255 nodes, against a process start: the real
// program, its output to /dev/null, from fork to exit, the median of many runs; the same for
// `kivotnode --version` (the program's own start, which opens no file) and for /bin/true. The
// RemoteAccess directory lies a few directories deep, as /srv/bbs/ra would, and holds what a full
// board's does (busy_bbs.h): KIVOT.CFG for 255 nodes, USERON.BBS with a caller on every node, an
// activity file and an owner file for each (some in lower case), and a few hundred other files.
// Beside them, the least any reader of those files must do, timed here in the same rounds: list
// the directory once, and open (relative to it), fstat, read and close each file with bare system
// calls.
//
// Goal: list takes at most 3 times --version. Measured here (a virtual machine of 15 cores, loads
// 3 to 18): 2.9 to 3.1 times; before each file was opened from the directory held open, 4.4 (its
// ancestors looked up again for every activity file). The bare reads alone take 1.1 to 1.3 times
// --version here: open and close cost about 1.3 us a file on this machine, so list cannot come
// within 2 times --version by any way of opening its 511 files one by one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Milliseconds for the least a reader of the board's files does: the directory listed once, and
// each of the files opened from it, checked, read and closed. -1 when a file would not read.
double bareReadsMs(const std::string& dir, const std::vector<std::string>& names) {
  const auto start = Clock::now();
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return -1;
  std::size_t entries = 0;
  while (::readdir(listing) != nullptr) ++entries;
  const int directory = ::dirfd(listing);
  char bytes[512];
  for (const std::string& name : names) {
    const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool read = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, bytes, sizeof bytes) > 0;
    if (fd >= 0) ::close(fd);
    if (!read) entries = 0;
  }
  ::closedir(listing);
  if (entries == 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  const std::string ra = dir + "/srv/bbs/ra";
  fs::create_directories(ra);
  kivot::bench::makeBusyBbs(ra, kNodes, kivot::bench::Callers::Full);
  std::vector<std::string> files = {"USERON.BBS"};
  for (int n = 1; n <= kNodes; ++n) {
    files.push_back("OWNER." + std::to_string(n));
    files.push_back((n % 4 == 1 ? "USERDOES." : "userdoes.") + std::to_string(n));
  }
  kivot::bench::Goals goals;
  const std::string goal = kivot::bench::figure(
      "kivotnode list --json on %d busy nodes at most %.0f times kivotnode --version", kNodes, kGoal);
  // They take turns, so a machine that gets busier meanwhile weighs on all alike.
  std::vector<double> list, version, truth, bare;
  for (int i = 0; i < kRuns; ++i) {
    list.push_back(runMs(ra, {KIVOT_BIN_KIVOTNODE, "list", "--json"}));
    version.push_back(runMs(ra, {KIVOT_BIN_KIVOTNODE, "--version"}));
    truth.push_back(runMs(ra, {"/bin/true"}));
    bare.push_back(bareReadsMs(ra, files));
  }
  fs::remove_all(dir);
  if (*std::min_element(list.begin(), list.end()) < 0 || *std::min_element(version.begin(), version.end()) < 0) {
    goals.failed(goal, "kivotnode did not end with 0");
    return goals.exitCode();
  }
  if (*std::min_element(bare.begin(), bare.end()) < 0) {
    goals.failed(goal, "the board's files would not read");
    return goals.exitCode();
  }
  const double l = median(list), v = median(version), t = median(truth), b = median(bare);
  std::printf("kivotnode list --json, %d busy nodes: median %.2f ms; kivotnode --version %.2f ms; /bin/true %.2f ms; "
              "the bare reads of its %zu files %.2f ms (%d runs)\n",
              kNodes, l, v, t, files.size(), b, kRuns);
  std::printf("  list is %.1f times --version, %.1f times /bin/true; the bare reads %.1f times --version (goal: list "
              "at most %.0f times --version)\n",
              l / v, l / t, b / v, kGoal);
  goals.check(l <= kGoal * v, goal, kivot::bench::figure("%.1f times", l / v));
  return goals.exitCode();
}
