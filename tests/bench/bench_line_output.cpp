// The door's output path on a socket: the real kivot program, headless, its caller on handle 3.
//
// 1. Sends per screen: the caller's end is a packet socket, where every send of the door arrives
//    as one record. Counted for page turns (> and <) and for the listing's own refresh after five
//    seconds. Goal: at most 3.
// 2. What a show costs whatever its size: a message of one line, from the caller's key to its
//    stop on the socket, against cat starting and writing the same message file to the same kind
//    of socket. Goal: the median no more than cat's (measured here: 0.12-0.22 ms to cat's
//    0.8-1.1 ms; before the activity file went unsynced, 1.9 to 3.7 ms, most of it the disk's sync).
// 3. Throughput of the line's output path at 16 MiB: a large online message as the driver hands
//    it to the serial-port kit, one write a line and a flush at the stop, to a stream socket whose
//    reader takes everything at once; against `cat` writing a file of the same lines to the same
//    kind of socket, read the same way.
// 4. The same message through the whole door, from the caller's key to the message's stop, at
//    16 MiB, 256 MiB and 1 GiB (or the sizes in MiB given as arguments): what the caller waits
//    for, with the reading of the message file and the local screen kept exact; against cat
//    writing the message file, its start included as the door's finding of the message is.
//
// Goal of 3 and 4: the median rate at least 80 % of cat's median at every size. The door and cat
// take turns, several runs each in this one process, so that a machine that gets busier meanwhile
// weighs on both alike, and the medians are compared: one disturbed run moves neither. Measured
// here beside the other helpers' builds (loads 3 to 9 on 15 cores), medians against cat's: the
// kit 120-136 % at 16 MiB; the whole door 150-210 % at 16 MiB (cat's start weighs there),
// 72-89 % at 256 MiB and 74-95 % at 1 GiB, where the door does what a bare loop of 128 KiB
// reads, checks and sends does (such a loop, long-lived as the door is, made 77-87 %); reads of
// 64 or 256 KiB made 60-68 % and 47 %, a send larger than the socket takes at once being the
// costliest. So the goal is met about as often as missed at the larger sizes. The message files are
// written and read as streams; nothing holds a whole message in memory, so 1 GiB takes about ten
// seconds, and twice its size on disk.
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
#include "files/text_file.h"
#include "platform/comm/host_comm.h"
#include "platform/comm/line_address.h"
#include "tests/bench/bench_door.h"
#include "tests/bench/bench_goal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivot::bench::figure;

// The prompts the door waits at: the listing's (behind its last colour), a stop's.
constexpr std::string_view kPrompt = ") To Continue: ";
constexpr std::string_view kPressEnter = "Press (Enter) To Continue: ";
constexpr int kTimeoutMs = 20000;
constexpr int kDeadlineMs = 120000;
constexpr double kShareGoal = 0.8;
constexpr int kKitMebibytes = 16;
constexpr int kTinyRuns = 21;

// Runs of each at a size: fewer of the larger, each of which takes a second or more.
int runsAt(int mebibytes) { return mebibytes <= 64 ? 11 : mebibytes <= 256 ? 7 : 5; }

void makeBbs(const std::string& dir) {
  kivot::bench::writeBenchBbs(dir, 9, "\x1b[1;36mThe Bench Board\r\n\x1b[0;36mWho is on line\r\n", 9, 3);
}

void send(int fd, std::string_view key) {
  if (::send(fd, key.data(), key.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(key.size())) std::exit(3);
}

// What came through fd until it ended with `marker` (a prompt: the door writes it last and then
// waits): the bytes and how many reads it took. Only the end of what came is looked at, so the
// reader's cost stays that of a reader, as cat's does.
struct Drained {
  std::size_t bytes = 0;
  int reads = 0;
  bool ok = false;
};

Drained drainUntil(int fd, std::string_view marker) {
  static std::string buf(1 << 20, '\0');
  Drained d;
  std::string last;  // the last bytes that came, as many as the marker has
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
    last.append(got.substr(got.size() - std::min(got.size(), marker.size())));
    last.erase(0, last.size() - std::min(last.size(), marker.size()));
    if (last == marker) {
      d.ok = true;
      return d;
    }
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

// The runs of one side at one size: the bytes of each and the seconds they took.
struct Runs {
  std::vector<double> mibPerSecond, seconds;
  bool failed = false;
  void add(double bytes, double took) {
    if (took <= 0) {
      failed = true;
      return;
    }
    mibPerSecond.push_back(bytes / (1 << 20) / took);
    seconds.push_back(took);
  }
  bool ok() const { return !failed && !seconds.empty(); }
  double medianRate() const { return kivot::bench::median(mibPerSecond); }
  double medianMs() const { return kivot::bench::median(seconds) * 1e3; }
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

// A copy of the message file made just before a run: the door takes its own away as it shows
// it, and so that both read bytes as fresh in the page cache, cat gets one too.
bool freshCopy(const std::string& path, const std::string& copy) {
  std::error_code failed;
  return fs::copy_file(path, copy, fs::copy_options::overwrite_existing, failed);
}

// cat writing a fresh copy of the file to a stream socket, and its bytes read at the other end:
// the bytes and the seconds from cat's start to the last of them.
void catOnce(const std::string& path, Runs& into) {
  const std::string copy = path + ".cat";
  if (!freshCopy(path, copy)) return into.add(0, -1);
  const auto bytes = static_cast<std::size_t>(fs::file_size(copy));
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return into.add(0, -1);
  const auto start = Clock::now();
  pid_t cat = ::fork();
  if (cat == 0) {
    ::dup2(sv[1], 1);
    ::execlp("cat", "cat", copy.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(sv[1]);
  into.add(static_cast<double>(bytes), drain(sv[0], bytes, start));
  ::waitpid(cat, nullptr, 0);
  ::close(sv[0]);
  fs::remove(copy);
}

// The goal at one size: the median rate at least kShareGoal of cat's.
void report(kivot::bench::Goals& goals, const char* what, int mebibytes, const Runs& ours, const Runs& cat) {
  const std::string goal = figure("%s at %d MiB, median at least %.0f%% of cat's", what, mebibytes, kShareGoal * 100);
  if (!ours.ok() || !cat.ok()) return goals.failed(goal, "no figure: the door did not answer");
  const double share = ours.medianRate() / cat.medianRate();
  std::printf("%s, %d MiB, medians of %zu: %.0f MiB/s (%.1f ms); cat %.0f MiB/s (%.1f ms): %.0f%% of cat's (goal: at "
              "least %.0f%%)\n",
              what, mebibytes, ours.seconds.size(), ours.medianRate(), ours.medianMs(), cat.medianRate(),
              cat.medianMs(), share * 100, kShareGoal * 100);
  goals.check(share >= kShareGoal, goal, figure("%.0f%%", share * 100));
}

// The kit's part: every line as Send line hands it over, then the flush of the wait at the stop.
void kitSends(int mebibytes, Runs& into) {
  const std::uint64_t lines = linesFor(mebibytes);
  const std::size_t bytes = lines * kBodyLineBytes;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return into.add(0, -1);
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
  into.add(static_cast<double>(bytes), seconds);
}

// The door shows the message at `path` (a copy of it put in place as NODE3.RA, since the door
// reads no file of two names) from the caller's key to its stop, then goes back to the listing.
void showOnce(const std::string& dir, const std::string& path, int line, Runs& into) {
  const std::string inbox = dir + "/NODE3.RA", copy = dir + "/NODE3.RA.copy";
  std::error_code failed;
  if (!freshCopy(path, copy)) return into.add(0, -1);
  fs::rename(copy, inbox, failed);
  if (failed) return into.add(0, -1);
  const auto start = Clock::now();
  send(line, "x");  // no key of the listing: the door looks for messages at once
  Drained shown = drainUntil(line, kPressEnter);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!shown.ok) return into.add(0, -1);
  // Past the message's stop and the one after all messages, back to the listing.
  send(line, "\r");
  if (!drainUntil(line, kPressEnter).ok) return into.add(0, -1);
  send(line, "\r");
  if (!drainUntil(line, kPrompt).ok) return into.add(0, -1);
  into.add(static_cast<double>(shown.bytes), seconds);
}

// A message of one line: what a show costs before and after its text, against cat's start.
void fixedCost(const std::string& dir, int line, kivot::bench::Goals& goals) {
  const std::string goal = "a show of one line, median no longer than cat's start and copy of it";
  const std::string path = dir + "/message-tiny";
  kivot::files::appendToFile(path, kivot::door::encodeMessage("Small Sender", 5, {"Hello there"}));
  Runs door, cat;
  for (int run = 0; run < kTinyRuns; ++run) {
    showOnce(dir, path, line, door);
    catOnce(path, cat);
  }
  fs::remove(path);
  if (!door.ok() || !cat.ok()) return goals.failed(goal, "no figure: the door did not answer");
  std::printf("a show of one line, medians of %d: %.2f ms (%.2f ms at most); cat %.2f ms (goal: no longer than cat)\n",
              kTinyRuns, door.medianMs(), kivot::bench::percentile(door.seconds, 1) * 1e3, cat.medianMs());
  goals.check(door.medianMs() <= cat.medianMs(), goal, figure("%.2f ms, cat %.2f ms", door.medianMs(), cat.medianMs()));
}

void wholeDoor(const std::string& dir, const std::vector<int>& sizes, kivot::bench::Goals& goals) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return goals.failed("the whole door", "no socket pair");
  pid_t pid = kivot::bench::startDoor(KIVOT_BIN_KIVOT, dir, sv[1]);
  if (!drainUntil(sv[0], kPrompt).ok) return goals.failed("the whole door", "the door did not answer");
  fixedCost(dir, sv[0], goals);
  for (int mebibytes : sizes) {
    const std::string path = dir + "/message-" + std::to_string(mebibytes);
    if (!writeMessageFile(path, mebibytes)) return goals.failed("the whole door", "no room for the message file");
    Runs door, kit, cat;
    for (int run = 0; run < runsAt(mebibytes); ++run) {
      showOnce(dir, path, sv[0], door);
      if (mebibytes == kKitMebibytes) kitSends(mebibytes, kit);
      catOnce(path, cat);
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
