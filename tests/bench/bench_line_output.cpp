// The door's output path on a socket: the real kivot program, headless, its caller on handle 3.
//
// 1. Sends per screen: the caller's end is a packet socket, where every send of the door arrives
//    as one record. Counted for page turns (> and <) and for the listing's own refresh after five
//    seconds. Goal: at most 3.
// 2. Throughput of the line's output path at 16 MiB: a large online message as the driver hands
//    it to the serial-port kit, one write a line and a flush at the stop, to a stream socket whose
//    reader takes everything at once; against `cat` writing a file of the same lines to the same
//    kind of socket, read the same way. Goal: at least half of cat's rate (measured here: 95-115 %).
// 3. The same message through the whole door, from the caller's key to the message's stop, at
//    16 MiB, 256 MiB and 1 GiB (or the sizes in MiB given as arguments): what the caller waits
//    for, with the reading of the message file and the local screen kept exact; against cat
//    writing the message file. Goal: at least half of cat's rate at every size (measured here:
//    95-135 % at 16 MiB, 50-67 % at 256 MiB and 1 GiB, where cat's own rate varies from 5 to
//    8 GiB/s; before the door passed runs of text lines on as they stand, 29 %, 16 % and 20 %).
//
// Every figure is the best of five runs, the door and cat taking turns: on a busy machine the
// best run is the one least disturbed. The message files are written and read as streams; nothing
// holds a whole message in memory, so 1 GiB takes about ten seconds, and twice its size on disk.
#include <fcntl.h>
#include <poll.h>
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
#include "platform/comm/host_comm.h"
#include "platform/comm/line_address.h"
#include "tests/bench/bench_door.h"
#include "tests/bench/bench_goal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivot::bench::figure;

constexpr std::string_view kPrompt = ") To Continue: ";
constexpr std::string_view kListingPrompt = "end Message To Node";
constexpr std::string_view kPressEnter = "Press (Enter) To Continue: ";
constexpr int kTimeoutMs = 20000;
constexpr int kDeadlineMs = 120000;
constexpr int kRuns = 5;
constexpr double kShareGoal = 0.5;
constexpr int kKitMebibytes = 16;

void makeBbs(const std::string& dir) {
  kivot::bench::writeBenchBbs(dir, 9, "\x1b[1;36mThe Bench Board\r\n\x1b[0;36mWho is on line\r\n", 9, 3);
}

void send(int fd, std::string_view key) {
  if (::send(fd, key.data(), key.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(key.size())) std::exit(3);
}

// What came through fd until `marker`: the bytes and how many reads it took; only the marker's
// width is kept of what came before, so the reader's cost stays that of a reader, as cat's does.
struct Drained {
  std::size_t bytes = 0;
  int reads = 0;
  bool ok = false;
};

Drained drainUntil(int fd, std::string_view marker) {
  static std::string buf(1 << 20, '\0');
  Drained d;
  std::string tail;
  // The listing's refreshes keep coming while it waits: the whole wait is bounded too.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (Clock::now() > deadline || ::poll(&p, 1, kTimeoutMs) <= 0) return d;
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return d;
    ++d.reads;
    d.bytes += static_cast<std::size_t>(n);
    const std::string_view got(buf.data(), static_cast<std::size_t>(n));
    const std::size_t seam = marker.size() - 1;
    tail.append(got.substr(0, std::min(got.size(), seam)));  // the last read's end and this one's start
    if (tail.find(marker) != std::string::npos || got.find(marker) != std::string_view::npos) {
      d.ok = true;
      return d;
    }
    if (got.size() >= seam)
      tail.assign(got.substr(got.size() - seam));
    else
      tail.erase(0, tail.size() - std::min(tail.size(), seam));
  }
}

int endDoor(int fd, pid_t pid) {
  send(fd, "\r");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void sendsPerScreen(const std::string& dir, kivot::bench::Goals& goals) {
  const std::string goal = "sends per screen at most 3";
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return goals.failed(goal, "no socket pair");
  pid_t pid = kivot::bench::startDoor(KIVOT_BIN_KIVOT, dir, sv[1]);
  if (!drainUntil(sv[0], kPrompt).ok) return goals.failed(goal, "the door did not answer");
  constexpr int kTurns = 20;
  int most = 0, total = 0;
  for (int i = 0; i < kTurns; ++i) {
    send(sv[0], i % 2 ? "<" : ">");
    Drained turn = drainUntil(sv[0], kPrompt);
    if (!turn.ok) return goals.failed(goal, "the door did not answer");
    most = std::max(most, turn.reads);
    total += turn.reads;
  }
  Drained refresh = drainUntil(sv[0], kPrompt);  // the listing's own, after five seconds
  if (!refresh.ok || endDoor(sv[0], pid) != 0) return goals.failed(goal, "the door did not answer");
  std::printf("sends per screen: page turns %.1f on average, %d at most (%d turns); a refresh %d (goal: at most 3)\n",
              static_cast<double>(total) / kTurns, most, kTurns, refresh.reads);
  goals.check(most <= 3 && refresh.reads <= 3, goal, figure("%d at most, a refresh %d", most, refresh.reads));
}

// Line i of the big message.
std::string bodyLine(std::uint64_t i) {
  std::string line = "Line " + std::to_string(i) + " of the long message, with some words to fill it up";
  line.resize(70, '.');
  return line;
}

constexpr std::size_t kBodyLineBytes = 72;

std::uint64_t linesFor(int mebibytes) {
  return ((static_cast<std::uint64_t>(mebibytes) << 20) + kBodyLineBytes - 1) / kBodyLineBytes;
}

// NODE<n>.RA bytes of one message of `mebibytes`, written as a stream.
bool writeMessageFile(const std::string& path, int mebibytes) {
  const std::string empty = kivot::door::encodeMessage("Big Sender", 5, {});
  const std::size_t headerEnd = empty.find("\r\n") + 2;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << empty.substr(0, headerEnd);
  std::string chunk;
  for (std::uint64_t i = 0, lines = linesFor(mebibytes); i < lines; ++i) {
    chunk += bodyLine(i);
    chunk += "\r\n";
    if (chunk.size() >= (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << empty.substr(headerEnd);
  return static_cast<bool>(out.flush());
}

struct Rate {
  double bytes = 0, seconds = -1;
  double mibPerSecond() const { return bytes / (1 << 20) / seconds; }
  bool ok() const { return seconds > 0; }
  void keepBest(Rate other) {
    if (other.ok() && (!ok() || other.mibPerSecond() > mibPerSecond())) *this = other;
  }
};

// Seconds from `start` until `want` bytes came through fd, all read and dropped.
double drain(int fd, std::size_t want, Clock::time_point start) {
  static std::string buf(1 << 20, '\0');
  for (std::size_t got = 0; got < want;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kTimeoutMs) <= 0) return -1;
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// cat writing the file to a stream socket, and its bytes read at the other end.
Rate catOnce(const std::string& path) {
  const auto bytes = static_cast<std::size_t>(fs::file_size(path));
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
  const auto start = Clock::now();
  pid_t cat = ::fork();
  if (cat == 0) {
    ::dup2(sv[1], 1);
    ::execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(sv[1]);
  const Rate rate{static_cast<double>(bytes), drain(sv[0], bytes, start)};
  ::waitpid(cat, nullptr, 0);
  ::close(sv[0]);
  return rate;
}

// The goal at one size: at least half of cat's rate.
void report(kivot::bench::Goals& goals, const char* what, int mebibytes, Rate ours, Rate cat) {
  const std::string goal = figure("%s at %d MiB at least %.0f%% of cat's rate", what, mebibytes, kShareGoal * 100);
  if (!ours.ok() || !cat.ok()) return goals.failed(goal, "no figure: the door did not answer");
  const double share = ours.mibPerSecond() / cat.mibPerSecond();
  std::printf("%s, %d MiB: %.0f MiB/s (%.1f ms); cat %.0f MiB/s (%.1f ms): %.0f%% of cat's (goal: at least %.0f%%)\n",
              what, mebibytes, ours.mibPerSecond(), ours.seconds * 1e3, cat.mibPerSecond(), cat.seconds * 1e3,
              share * 100, kShareGoal * 100);
  goals.check(share >= kShareGoal, goal, figure("%.0f%%", share * 100));
}

// The kit's part: every line as Send line hands it over, then the flush of the wait at the stop.
Rate kitSends(int mebibytes) {
  const std::uint64_t lines = linesFor(mebibytes);
  const std::size_t bytes = lines * kBodyLineBytes;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
  kivot::HostComm comm;
  comm.useLine(kivot::parseLineAddress(1, "fd:" + std::to_string(sv[1])));
  int status = 0;
  comm.openPort(1, status, 0, 0, 0, 0, true);
  std::vector<std::string> body;  // made before the clock starts, as the door has its lines at hand
  body.reserve(lines);
  for (std::uint64_t i = 0; i < lines; ++i) body.push_back(bodyLine(i) + "\r\n");
  double seconds = -1;
  const auto start = Clock::now();
  std::thread reader([&] { seconds = drain(sv[0], bytes, start); });
  for (const std::string& line : body) comm.writeText(line);
  comm.flushOutput();
  reader.join();
  comm.closePort();
  ::close(sv[0]);
  ::close(sv[1]);
  return {static_cast<double>(bytes), seconds};
}

// The door shows the message at `path` (a copy of it put in place as NODE3.RA, since the door
// reads no file of two names) from the caller's key to its stop, then goes back to the listing.
Rate showOnce(const std::string& dir, const std::string& path, int line) {
  const std::string inbox = dir + "/NODE3.RA", copy = dir + "/NODE3.RA.copy";
  std::error_code failed;
  if (!fs::copy_file(path, copy, fs::copy_options::overwrite_existing, failed)) return {};
  fs::rename(copy, inbox, failed);
  if (failed) return {};
  const auto start = Clock::now();
  send(line, "x");  // no key of the listing: the door looks for messages at once
  Drained shown = drainUntil(line, kPressEnter);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!shown.ok) return {};
  // Past the message's stop and the one after all messages, back to the listing.
  send(line, "\r");
  if (!drainUntil(line, kPressEnter).ok) return {};
  send(line, "\r");
  if (!drainUntil(line, kListingPrompt).ok) return {};
  return {static_cast<double>(shown.bytes), seconds};
}

void wholeDoor(const std::string& dir, const std::vector<int>& sizes, kivot::bench::Goals& goals) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return goals.failed("the whole door", "no socket pair");
  pid_t pid = kivot::bench::startDoor(KIVOT_BIN_KIVOT, dir, sv[1]);
  if (!drainUntil(sv[0], kPrompt).ok) return goals.failed("the whole door", "the door did not answer");
  for (int mebibytes : sizes) {
    const std::string path = dir + "/message-" + std::to_string(mebibytes);
    if (!writeMessageFile(path, mebibytes)) return goals.failed("the whole door", "no room for the message file");
    // The door and cat take turns, so a machine that gets busier meanwhile weighs on both alike.
    Rate door, kit, cat;
    for (int run = 0; run < kRuns; ++run) {
      door.keepBest(showOnce(dir, path, sv[0]));
      if (mebibytes == kKitMebibytes) kit.keepBest(kitSends(mebibytes));
      cat.keepBest(catOnce(path));
    }
    report(goals, "the whole door, message file to caller", mebibytes, door, cat);
    if (mebibytes == kKitMebibytes) report(goals, "the line's output path, gathered", mebibytes, kit, cat);
    fs::remove(path);
  }
  if (endDoor(sv[0], pid) != 0) goals.failed("the whole door", "the door did not end with 0");
}

}  // namespace

// bench_line_output [MiB ...]: the sizes of the whole door's message, by default 16, 256, 1024.
int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {kKitMebibytes, 256, 1024};
  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  makeBbs(dir);
  kivot::bench::Goals goals;
  sendsPerScreen(dir, goals);
  wholeDoor(dir, sizes, goals);
  fs::remove_all(dir);
  return goals.exitCode();
}
