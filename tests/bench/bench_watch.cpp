// The listing acting on changes, measured from outside: 16 and then 255 real doors on one BBS,
// each with its caller on a socket. Goals, each a p99 over every door and round:
//
// - a record change of a node every page shows (written straight into USERON.BBS, as
//   RemoteAccess writes it) on every caller's socket within 100 ms;
// - a message sent to every door (written in one go and closed, as the door sends one) within
//   100 ms of its writer's close, none lost, none shown twice;
// - a logon as a BBS's logon event writes it, `kivotnode set` with a name and what the caller
//   does, from the start of kivotnode to both on every caller's socket within 50 ms (the node
//   freed by `kivotnode free` before each). Measured here beside the other helpers' builds (loads
//   2 to 3 on 15 cores): p50 2.3 and 6.0 ms, p99 3.0 and 7.9 ms at 16 and 255 doors; before the
//   listing let go of a free node's activity file, p99 104 and 108 ms (the activity file woke
//   every door, and the record then waited out the 100 ms that gathers a burst).
//
// Exits 1 with a line naming each goal missed ("goal missed: ...", tests/bench/bench_goal.h).
// Arguments: the door counts (default 16 255).
#include <fcntl.h>
#include <poll.h>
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
#include <string>
#include <thread>
#include <vector>

#include "door/message_file.h"
#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "tests/bench/bench_door.h"
#include "tests/bench/bench_goal.h"
#include "tests/support/door_sys.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 100;
constexpr double kLogonGoalMs = 50;
constexpr int kRounds = 4;
constexpr int kLogonRounds = 10;
constexpr auto kRoundGap = std::chrono::milliseconds(150);
constexpr auto kRoundTimeout = std::chrono::seconds(8);  // past a five-second refresh: lost, not late

struct Door {
  pid_t pid = -1;
  int fd = -1;
  std::string seen;  // what came on the socket since the round began
};

using kivot::bench::percentile;

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// kivotnode started as a BBS's logon or logoff event starts it, on the RemoteAccess directory ra.
pid_t startKivotnode(const std::string& ra, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {KIVOT_BIN_KIVOTNODE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("RA", ra.c_str(), 1);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

bool endedWell(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Board {
 public:
  Board(const std::string& kivot, int doors) : dir_(makeDir()) {
    kivot::ConfigRecord config = kivot::ConfigRecord::defaults();
    config.setNodeCount(255);
    config.setSemaphorePath(dir_ + "/SEM/");
    fs::create_directory(dir_ + "/SEM");
    kivot::storeConfig(dir_ + "/KIVOT.CFG", config);
    kivot::files::writeLineFile(dir_ + "/HEADER.ANS", "Who is on line");
    for (int n = 1; n <= 5; ++n) kivot::bench::writeCallerRecord(dir_, n, "Caller " + std::to_string(n));
    for (int n = 1; n <= doors; ++n) {
      // The BBS's node directories lie apart from the RemoteAccess directory the doors read.
      std::string node = dir_ + "/nodes/NODE" + std::to_string(n);
      fs::create_directories(node);
      kivot::files::appendToFile(node + "/DOOR.SYS", kivot::door::test::doorSys("1", std::to_string(n), "CALLER"));
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::exit(2);
      Door d;
      d.fd = sv[0];
      d.pid = kivot::bench::startDoor(kivot, dir_, sv[1], {}, node + "/DOOR.SYS");
      doors_.push_back(d);
    }
  }
  ~Board() {
    for (Door& d : doors_) {
      if (d.pid > 0) ::kill(d.pid, SIGTERM);
      ::close(d.fd);
    }
    for (Door& d : doors_)
      if (d.pid > 0) ::waitpid(d.pid, nullptr, 0);
    fs::remove_all(dir_);
  }

  const std::string& dir() const { return dir_; }
  std::vector<Door>& doors() { return doors_; }

  // Reads every socket until `done(door)` holds for all or the time-out passes; `arrived` is told
  // the moment each door first satisfies it.
  template <typename Done, typename Arrived>
  bool pump(Done done, Arrived arrived) {
    std::vector<bool> finished(doors_.size(), false);
    std::size_t left = doors_.size();
    auto until = Clock::now() + kRoundTimeout;
    std::vector<pollfd> fds(doors_.size());
    // What an earlier pump read already counts.
    for (std::size_t i = 0; i < doors_.size(); ++i)
      if (done(i)) {
        finished[i] = true;
        --left;
        arrived(i, Clock::now());
      }
    while (left > 0 && Clock::now() < until) {
      for (std::size_t i = 0; i < doors_.size(); ++i) fds[i] = {doors_[i].fd, POLLIN, 0};
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      auto now = Clock::now();
      for (std::size_t i = 0; i < doors_.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        char buf[65536];
        ssize_t n = ::read(doors_[i].fd, buf, sizeof buf);
        if (n <= 0) continue;
        doors_[i].seen.append(buf, static_cast<std::size_t>(n));
        if (!finished[i] && done(i)) {
          finished[i] = true;
          --left;
          arrived(i, now);
        }
      }
    }
    return left == 0;
  }

 private:
  static std::string makeDir() {
    std::string d = (fs::temp_directory_path() / "kivot-bench-watch-XXXXXX").string();
    if (!::mkdtemp(d.data())) std::exit(2);
    return d;
  }
  std::string dir_;
  std::vector<Door> doors_;
};

// Returns the number of goals missed.
int runWith(const std::string& kivot, int doors) {
  // Each door is an inotify instance of this user; past the kernel's limit the doors refresh every
  // five seconds, and the goals are missed for that reason, which is said first.
  std::ifstream limitFile("/proc/sys/fs/inotify/max_user_instances");
  int instances = 0;
  if (limitFile >> instances && instances < doors + 8)
    std::fprintf(stderr,
                 "note: fs.inotify.max_user_instances is %d, too few for %d doors beside the others of this user: "
                 "raise it (README, Installing)\n",
                 instances, doors);
  auto started = Clock::now();
  Board board(kivot, doors);
  auto& ds = board.doors();
  if (!board.pump([&](std::size_t i) { return ds[i].seen.find(") To Continue: ") != std::string::npos; },
                  [](std::size_t, Clock::time_point) {})) {
    std::fprintf(stderr, "goal missed: every door shows its first page: not at %d doors\n", doors);
    return 1;
  }

  std::vector<double> redraw, delivery;
  int lostRedraws = 0, lost = 0, duplicated = 0;
  for (int round = 1; round <= kRounds; ++round) {
    // Changes closer together than a tenth of a second are a burst, gathered on purpose.
    std::this_thread::sleep_for(kRoundGap);
    // A logon on node 2, which every door's first page shows.
    for (Door& d : ds) d.seen.clear();
    const std::string name = "Newcomer " + std::to_string(round);
    kivot::bench::writeCallerRecord(board.dir(), 2, name);
    auto changed = Clock::now();
    int redrawn = 0;
    board.pump([&](std::size_t i) { return ds[i].seen.find(name) != std::string::npos; },
               [&](std::size_t, Clock::time_point at) {
                 redraw.push_back(msBetween(changed, at));
                 ++redrawn;
               });
    lostRedraws += doors - redrawn;

    // A message to every door from the next node, written by a sender of its own while the
    // sockets are read: each door's time runs from its file's close to its text on the socket.
    for (Door& d : ds) d.seen.clear();
    std::vector<Clock::time_point> sent(ds.size()), at(ds.size());
    std::vector<bool> came(ds.size(), false);
    std::thread sender([&] {
      for (std::size_t i = 0; i < ds.size(); ++i) {
        const int node = static_cast<int>(i) + 1;
        std::string text = kivot::door::encodeMessage(
            "Sender", node % doors + 1, {"round " + std::to_string(round) + " to " + std::to_string(node), ""});
        kivot::files::appendToFile(board.dir() + "/SEM/NODE" + std::to_string(node) + ".RA", text);
        sent[i] = Clock::now();
      }
    });
    auto tag = [&](std::size_t i) {
      return "round " + std::to_string(round) + " to " + std::to_string(i + 1) + "\r\n";
    };
    int arrived = 0;
    board.pump([&](std::size_t i) { return ds[i].seen.find(tag(i)) != std::string::npos; },
               [&](std::size_t i, Clock::time_point when) {
                 at[i] = when;
                 came[i] = true;
                 ++arrived;
                 // Past the message's stop and the last one, back to the listing.
                 (void)!::write(ds[i].fd, "\r\r", 2);
               });
    sender.join();
    // A door may show its text before the sender has read the clock after the close.
    for (std::size_t i = 0; i < ds.size(); ++i)
      if (came[i]) delivery.push_back(std::max(0.0, msBetween(sent[i], at[i])));
    lost += doors - arrived;
    std::this_thread::sleep_for(kRoundGap);
    // Back on every listing before the next round; nothing shown twice meanwhile.
    board.pump([&](std::size_t i) { return ds[i].seen.find("Message To Node") != std::string::npos; },
               [](std::size_t, Clock::time_point) {});
    for (std::size_t i = 0; i < ds.size(); ++i) duplicated += std::max(0, countOf(ds[i].seen, tag(i)) - 1);
  }

  // Logons by kivotnode on node 2, freed first; a tenth of a second between the two, as a
  // caller's logoff and the next caller's logon lie apart.
  std::vector<double> logon;
  int lostLogons = 0, failedRuns = 0;
  for (int round = 1; round <= kLogonRounds; ++round) {
    for (Door& d : ds) d.seen.clear();
    if (!endedWell(startKivotnode(board.dir(), {"free", "2"}))) ++failedRuns;
    board.pump([&](std::size_t i) { return ds[i].seen.find("Waiting For A Call") != std::string::npos; },
               [](std::size_t, Clock::time_point) {});
    std::this_thread::sleep_for(kRoundGap);
    for (Door& d : ds) d.seen.clear();
    const std::string name = "Logon " + std::to_string(round),
                      doing = "Reading the news, round " + std::to_string(round);
    const auto setAt = Clock::now();
    const pid_t set = startKivotnode(board.dir(), {"set", "2", "--name", name, "--doing", doing});
    int shown = 0;
    board.pump(
        [&](std::size_t i) {
          return ds[i].seen.find(name) != std::string::npos && ds[i].seen.find(doing) != std::string::npos;
        },
        [&](std::size_t, Clock::time_point at) {
          logon.push_back(msBetween(setAt, at));
          ++shown;
        });
    if (!endedWell(set)) ++failedRuns;
    lostLogons += doors - shown;
  }

  const double redrawP99 = percentile(redraw, 0.99), deliveryP99 = percentile(delivery, 0.99),
               logonP99 = percentile(logon, 0.99);
  std::printf("%d doors, %d rounds and %d logons, %.1f s\n", doors, kRounds, kLogonRounds,
              msBetween(started, Clock::now()) / 1000);
  std::printf("  redraw after a record change   p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms  (goal p99 under %.0f ms)\n",
              percentile(redraw, 0.5), redrawP99, percentile(redraw, 1.0), kGoalMs);
  std::printf("  message delivery               p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms  (goal p99 under %.0f ms)\n",
              percentile(delivery, 0.5), deliveryP99, percentile(delivery, 1.0), kGoalMs);
  std::printf("  logon by kivotnode set         p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms  (goal p99 under %.0f ms)\n",
              percentile(logon, 0.5), logonP99, percentile(logon, 1.0), kLogonGoalMs);
  std::printf("  %zu messages delivered, %d lost, %d shown twice; %d redraws missing; %d logons missing\n",
              delivery.size(), lost, duplicated, lostRedraws, lostLogons);
  int missed = 0;
  auto goal = [&](bool met, const char* what, const std::string& measured) {
    if (met) return;
    std::fprintf(stderr, "goal missed: %s at %d doors: %s\n", what, doors, measured.c_str());
    ++missed;
  };
  goal(redrawP99 < kGoalMs && lostRedraws == 0, "the listing's redraw after a record change, p99 under 100 ms",
       kivot::bench::figure("p99 %.1f ms, %d redraws missing", redrawP99, lostRedraws));
  goal(deliveryP99 < kGoalMs, "message delivery p99 under 100 ms", kivot::bench::figure("p99 %.1f ms", deliveryP99));
  goal(lost == 0 && duplicated == 0, "every message shown once",
       kivot::bench::figure("%d lost, %d shown twice", lost, duplicated));
  goal(logonP99 < kLogonGoalMs && lostLogons == 0 && failedRuns == 0,
       "a logon by kivotnode set on every screen, p99 under 50 ms",
       kivot::bench::figure("p99 %.1f ms, %d missing, %d runs of kivotnode failed", logonP99, lostLogons, failedRuns));
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {16, 255};
  int missed = 0;
  for (int n : counts) missed += runWith(KIVOT_BIN_KIVOT, n);
  std::fflush(stdout);
  return missed == 0 ? 0 : 1;
}
