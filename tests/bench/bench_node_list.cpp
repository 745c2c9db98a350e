// `kivotnode list --json` on a full board of 255 nodes, against a process start: the real
// program, its output to /dev/null, from fork to exit, the median of many runs; the same for
// `kivotnode --version` (the program's own start, which opens no file) and for /bin/true. The
// RemoteAccess directory lies a few directories deep, as /srv/bbs/ra would, and holds what a full
// board's does (busy_bbs.h): KIVOT.CFG for 255 nodes, USERON.BBS with a caller on every node, an
// activity file and an owner file for each (some in lower case), and a few hundred other files.
// Beside them, in the same rounds, the least any reader of those files must do: list the
// directory once, and open (from it), fstat, read and close each of the 511 files with bare
// system calls.
//
// Goal: what list takes beyond --version is at most twice those bare reads. Measured here (a
// virtual machine of 15 cores, loads 3 to 5): list 3.4 ms, --version 1.1 ms, the bare reads
// 1.4 ms, so list's own share is 1.7 times the bare reads, and list is 2.9 to 3.2 times --version.
// Before each file was opened from the directory held open (every activity file's ancestors
// looked up again, each record read on its own): list 5.5 ms, its own share 3.0 times the bare
// reads, 4.6 times --version. Within twice --version it cannot come here by any way of reading
// 511 files one by one: an open and a close alone cost about 1.3 us a file on this machine, and
// the bare reads take 1.2 to 1.3 times --version by themselves.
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
constexpr double kGoal = 2.0;  // list's own share, in bare reads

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
  bool listed = false, allRead = true;
  while (::readdir(listing) != nullptr) listed = true;
  const int directory = ::dirfd(listing);
  char bytes[512];
  for (const std::string& name : names) {
    const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    allRead = allRead && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, bytes, sizeof bytes) > 0;
    if (fd >= 0) ::close(fd);
  }
  ::closedir(listing);
  if (!listed || !allRead) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using kivot::bench::median;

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
      "kivotnode list --json on %d busy nodes at most kivotnode --version and %.0f times the bare reads of its files",
      kNodes, kGoal);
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
  std::printf("  list is %.1f times --version, %.1f times /bin/true; its own share is %.1f times the bare reads, "
              "which are %.1f times --version (goal: its own share at most %.0f times the bare reads)\n",
              l / v, l / t, (l - v) / b, b / v, kGoal);
  goals.check(l - v <= kGoal * b, goal, kivot::bench::figure("%.1f times the bare reads", (l - v) / b));
  return goals.exitCode();
}
