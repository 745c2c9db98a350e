// kivotweb's goals, on the real program and a busy board of 255 nodes (busy_bbs.h), its clients
// in this process on the loopback:
//   - 1000 event streams at once, each told of a change within 100 ms (p99): a record of
//     USERON.BBS written here, timed from just before the write to each stream's read of the
//     event; 30 changes a quarter of a second apart, so 30000 figures;
//   - idle, with the 1000 streams open, under 0.05 % of a core: kivotweb's own CPU time
//     (/proc/<pid>/schedstat) over 65 s, which hold two keep-alive beats and thirteen looks
//     every five seconds;
//   - its memory under 16 MiB: the most it ever held (VmHWM), streams and changes done;
//   - GET /nodes.json within 2 times kivotnode list --json: a request on a connection of its own,
//     from connect to the answer's end, against the program from fork to exit (medians of 101,
//     taking turns).
// Measured here (15 cores, shared with other builds): told within 7 ms (p50) and 15 ms (p99); idle
// at 0.01 to 0.016 % of a core (the keep-alives alone: no owner here lapses, so no look is due); 5.5 MiB
// at most, of which the 1000 streams take under 1; /nodes.json 0.4 times kivotnode's run (a
// request has no process to start). The goals are the issue's: met with a margin of 3 to 6.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "formats/node_status.h"
#include "tests/bench/bench_goal.h"
#include "tests/bench/busy_bbs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 255;
constexpr int kStreams = 1000;
constexpr int kChanges = 30;
constexpr int kRequests = 101;
constexpr std::chrono::milliseconds kBetweenChanges{250};
constexpr std::chrono::seconds kIdle{65};
constexpr double kLatencyGoalMs = 100, kIdleGoalPercent = 0.05, kMemoryGoalMiB = 16, kJsonGoal = 2;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Kivotweb {
  pid_t pid = -1;
  int port = 0;
};

Kivotweb startKivotweb(const std::string& dir) {
  int err[2];
  if (::pipe(err) != 0) return {};
  Kivotweb web;
  web.pid = ::fork();
  if (web.pid == 0) {
    ::dup2(err[1], 2);
    ::setenv("RA", dir.c_str(), 1);
    ::setenv("FLAXU", dir.c_str(), 1);
    ::setenv("KIVOT", dir.c_str(), 1);
    ::execl(KIVOT_BIN_KIVOTWEB, KIVOT_BIN_KIVOTWEB, "--listen", "127.0.0.1:0", "--max-connections", "1100",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string said;
  const std::string listening = "listening on 127.0.0.1:";
  char buffer[512];
  while (said.find('\n', said.find(listening)) == std::string::npos || said.find(listening) == std::string::npos) {
    pollfd p{err[0], POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  if (const auto at = said.find(listening); at != std::string::npos)
    web.port = std::stoi(said.substr(at + listening.size()));
  return web;
}

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Milliseconds from connect to the end of the answer of GET /nodes.json; -1 when it failed.
double fetchJsonMs(int port) {
  const auto start = Clock::now();
  const int fd = connectTo(port);
  if (fd < 0) return -1;
  const std::string request = "GET /nodes.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  std::string answer;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  const double ms = msSince(start);
  return answer.rfind("HTTP/1.1 200 ", 0) == 0 && answer.find("\"node\": 255") != std::string::npos ? ms : -1;
}

// Milliseconds from fork to exit of kivotnode list --json, its output to /dev/null.
double kivotnodeMs(const std::string& dir) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::setenv("RA", dir.c_str(), 1);
    ::setenv("FLAXU", dir.c_str(), 1);
    ::execl(KIVOT_BIN_KIVOTNODE, KIVOT_BIN_KIVOTNODE, "list", "--json", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? msSince(start) : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The process's CPU time so far, in nanoseconds.
long long cpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

long long statusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

struct Stream {
  int fd = -1;
  std::string tail;  // the last bytes read, to find an event split between two reads
  int changesSeen = 0;
  bool started = false;
};

// Reads what the streams have for up to `ms`; `seen` is told of each change event as it is read.
template <class Seen>
void readStreams(int epoll, std::vector<Stream>& streams, int ms, Seen&& seen) {
  epoll_event ready[256];
  const int n = ::epoll_wait(epoll, ready, 256, ms);
  char buffer[65536];
  for (int i = 0; i < n; ++i) {
    Stream& s = streams[ready[i].data.u32];
    const ssize_t got = ::read(s.fd, buffer, sizeof buffer);
    if (got <= 0) continue;
    std::string text = s.tail + std::string(buffer, static_cast<std::size_t>(got));
    if (!s.started && text.find("event: nodes\n") != std::string::npos) s.started = true;
    for (auto at = text.find("event: change\n"); at != std::string::npos; at = text.find("event: change\n", at + 1)) {
      if (at + 14 <= s.tail.size()) continue;  // counted with the read before
      ++s.changesSeen;
      seen(s);
    }
    s.tail = text.substr(text.size() > 16 ? text.size() - 16 : 0);
  }
}

}  // namespace

int main() {
  kivot::bench::Goals goals;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  ::setrlimit(RLIMIT_NOFILE, &files);

  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  kivot::bench::makeBusyBbs(dir, kNodes);
  const Kivotweb web = startKivotweb(dir);
  const std::string latencyGoal =
      kivot::bench::figure("%d streams told of a change within %.0f ms (p99)", kStreams, kLatencyGoalMs);
  if (web.port == 0) {
    goals.failed(latencyGoal, "kivotweb did not start");
    return goals.exitCode();
  }

  // GET /nodes.json against kivotnode list --json, taking turns.
  std::vector<double> json, kivotnode;
  for (int i = 0; i < kRequests; ++i) {
    json.push_back(fetchJsonMs(web.port));
    kivotnode.push_back(kivotnodeMs(dir));
  }
  const std::string jsonGoal =
      kivot::bench::figure("GET /nodes.json on %d nodes within %.0f times kivotnode list --json", kNodes, kJsonGoal);
  if (*std::min_element(json.begin(), json.end()) < 0 || *std::min_element(kivotnode.begin(), kivotnode.end()) < 0) {
    goals.failed(jsonGoal, "a request or a kivotnode run failed");
  } else {
    const double j = median(json), k = median(kivotnode);
    std::printf("GET /nodes.json, %d nodes: median %.2f ms; kivotnode list --json %.2f ms: %.2f times (goal: %.0f)\n",
                kNodes, j, k, j / k, kJsonGoal);
    goals.check(j <= kJsonGoal * k, jsonGoal, kivot::bench::figure("%.2f times", j / k));
  }

  const long long withoutStreamsKiB = statusKiB(web.pid, "VmRSS");

  // The streams.
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  std::vector<Stream> streams(kStreams);
  const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (int i = 0; i < kStreams; ++i) {
    streams[static_cast<std::size_t>(i)].fd = connectTo(web.port);
    const int fd = streams[static_cast<std::size_t>(i)].fd;
    if (fd < 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = static_cast<std::uint32_t>(i);
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
  }
  const auto startDeadline = Clock::now() + std::chrono::seconds(60);
  auto startedCount = [&] {
    return std::count_if(streams.begin(), streams.end(), [](const Stream& s) { return s.started; });
  };
  while (startedCount() < kStreams && Clock::now() < startDeadline) readStreams(epoll, streams, 100, [](Stream&) {});
  if (startedCount() < kStreams) {
    goals.failed(latencyGoal,
                 kivot::bench::figure("%ld of %d streams started", static_cast<long>(startedCount()), kStreams));
  } else {
    std::vector<double> latencies;
    int missing = 0;
    for (int change = 1; change <= kChanges; ++change) {
      kivot::NodeStatus visitor;
      visitor.userName = "Visitor " + std::to_string(change);
      visitor.nodeNumber = 2;
      visitor.baud = 33600;
      const auto start = Clock::now();
      kivot::files::RecordFile(dir + "/USERON.BBS", kivot::NodeStatus::kSize).write(2, visitor.encode());
      int told = 0;
      const auto deadline = start + std::chrono::seconds(5);
      while (told < kStreams && Clock::now() < deadline)
        readStreams(epoll, streams, 50, [&](Stream& s) {
          if (s.changesSeen == change) {
            latencies.push_back(msSince(start));
            ++told;
          }
        });
      missing += kStreams - told;
      // The next logon comes a while later, as logons do.
      while (Clock::now() < start + kBetweenChanges) readStreams(epoll, streams, 10, [](Stream&) {});
    }
    std::sort(latencies.begin(), latencies.end());
    if (missing > 0 || latencies.empty()) {
      goals.failed(latencyGoal, kivot::bench::figure("%d times a stream was not told within 5 s", missing));
    } else {
      const double p50 = latencies[latencies.size() / 2], p99 = latencies[latencies.size() * 99 / 100];
      std::printf(
          "%d streams, %d changes: told within %.1f ms (p50), %.1f ms (p99), %.1f ms (most) (goal: %.0f ms p99)\n",
          kStreams, kChanges, p50, p99, latencies.back(), kLatencyGoalMs);
      goals.check(p99 <= kLatencyGoalMs, latencyGoal, kivot::bench::figure("%.1f ms", p99));
    }

    // Idle, the streams open.
    const long long before = cpuNs(web.pid);
    const auto idleStart = Clock::now();
    while (Clock::now() < idleStart + kIdle) readStreams(epoll, streams, 1000, [](Stream&) {});
    const long long after = cpuNs(web.pid);
    const double percent = 100.0 * static_cast<double>(after - before) / (msSince(idleStart) * 1e6);
    const std::string idleGoal =
        kivot::bench::figure("idle with %d streams under %.2f %% of a core", kStreams, kIdleGoalPercent);
    if (before < 0 || after < 0) {
      goals.failed(idleGoal, "no /proc/<pid>/schedstat");
    } else {
      std::printf("idle with %d streams: %.4f %% of a core (%.2f ms in %.0f s) (goal: under %.2f %%)\n", kStreams,
                  percent, static_cast<double>(after - before) / 1e6, msSince(idleStart) / 1000, kIdleGoalPercent);
      goals.check(percent < kIdleGoalPercent, idleGoal, kivot::bench::figure("%.4f %%", percent));
    }
  }
  const long long peakKiB = statusKiB(web.pid, "VmHWM");
  const std::string memoryGoal = kivot::bench::figure("memory under %.0f MiB", kMemoryGoalMiB);
  std::printf("memory at most %.1f MiB (VmHWM; now %.1f MiB, %.1f MiB before the streams) (goal: under %.0f MiB)\n",
              static_cast<double>(peakKiB) / 1024, static_cast<double>(statusKiB(web.pid, "VmRSS")) / 1024,
              static_cast<double>(withoutStreamsKiB) / 1024, kMemoryGoalMiB);
  goals.check(peakKiB > 0 && static_cast<double>(peakKiB) < kMemoryGoalMiB * 1024, memoryGoal,
              kivot::bench::figure("%.1f MiB", static_cast<double>(peakKiB) / 1024));

  for (const Stream& s : streams)
    if (s.fd >= 0) ::close(s.fd);
  ::kill(web.pid, SIGTERM);
  ::waitpid(web.pid, nullptr, 0);
  fs::remove_all(dir);
  return goals.exitCode();
}
