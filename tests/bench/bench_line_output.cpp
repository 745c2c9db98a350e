// The door's output path on a socket: the real kivot program, headless, its caller on handle 3.
//
// 1. Sends per screen: the caller's end is a packet socket, where every send of the door arrives
//    as one record. Counted for page turns (> and <) and for the listing's own refresh after five
//    seconds. The goal is at most 3.
// 2. Throughput of the line's output path: a large online message (the argument: MiB, 16 unless
//    given) as the driver hands it to the serial-port kit, one write a line and a flush at the
//    stop, to a stream socket whose reader takes everything at once; against `cat` writing the very
//    same bytes to the same kind of socket, read the same way. The goal is at least half of cat's.
// 3. The same message through the whole door, from the caller's key to the message's stop: what
//    the caller waits for, with the reading of the message file and the local screen's emulation
//    of every byte in it; against cat writing what the caller got. The goal is at least half of
//    cat's here as well.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/bench_door.h"
#include "door/message_file.h"
#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "platform/comm/host_comm.h"
#include "platform/comm/line_address.h"
#include "tests/support/door_sys.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPrompt = ") To Continue: ";
constexpr std::string_view kListingPrompt = "end Message To Node";
constexpr std::string_view kPressEnter = "Press (Enter) To Continue: ";
constexpr int kTimeoutMs = 20000;

void makeBbs(const std::string& dir) {
  kivot::bench::writeBenchBbs(dir, 9, "\x1b[1;36mThe Bench Board\r\n\x1b[0;36mWho is on line\r\n", 9, 3);
}

pid_t startDoor(const std::string& dir, int line) { return kivot::bench::startDoor(KIVOT_BIN_KIVOT, dir, line); }

void send(int fd, std::string_view key) {
  if (::send(fd, key.data(), key.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(key.size())) std::exit(3);
}

// Reads until `marker` is in `got` (from `from` on); the number of reads it took, -1 on time-out.
// Each read is searched with the marker's width in front of it, not all that came before: the
// reader's cost stays that of a reader, as cat's does.
int readUntil(int fd, std::string& got, std::size_t from, std::string_view marker) {
  static std::string buf(1 << 20, '\0');
  int reads = 0;
  for (std::size_t searched = from; got.find(marker, searched) == std::string::npos;) {
    searched = std::max(from, got.size() - std::min(got.size(), marker.size() - 1));
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kTimeoutMs) <= 0) return -1;
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return -1;
    got.append(buf.data(), static_cast<std::size_t>(n));
    ++reads;
  }
  return reads;
}

int endDoor(int fd, pid_t pid) {
  send(fd, "\r");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool sendsPerScreen(const std::string& dir) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return false;
  pid_t pid = startDoor(dir, sv[1]);
  std::string got;
  if (readUntil(sv[0], got, 0, kPrompt) < 0) return false;
  constexpr int kTurns = 20;
  int most = 0, total = 0;
  for (int i = 0; i < kTurns; ++i) {
    const std::size_t from = got.size();
    send(sv[0], i % 2 ? "<" : ">");
    int sends = readUntil(sv[0], got, from, kPrompt);
    if (sends < 0) return false;
    most = std::max(most, sends);
    total += sends;
  }
  const std::size_t from = got.size();
  const int refresh = readUntil(sv[0], got, from, kPrompt);  // the listing's own, after five seconds
  if (refresh < 0) return false;
  std::printf("sends per screen: page turns %.1f on average, %d at most (%d turns); a refresh %d (goal: at most 3)\n",
              static_cast<double>(total) / kTurns, most, kTurns, refresh);
  return endDoor(sv[0], pid) == 0 && most <= 3 && refresh <= 3;
}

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

std::vector<std::string> bigMessage(int mebibytes) {
  std::vector<std::string> body;
  std::size_t size = 0;
  for (int i = 0; size < static_cast<std::size_t>(mebibytes) << 20; ++i) {
    std::string line = "Line " + std::to_string(i) + " of the long message, with some words to fill it up";
    line.resize(70, '.');
    size += line.size() + 2;
    body.push_back(std::move(line));
  }
  return body;
}

// Seconds for cat to write the bytes to a stream socket and for them to be read at its other end.
double catSeconds(const std::string& dir, const std::string& bytes) {
  const std::string copy = dir + "/copy.bin";
  fs::remove(copy);
  kivot::files::appendToFile(copy, bytes);
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  const auto start = Clock::now();
  pid_t cat = ::fork();
  if (cat == 0) {
    ::dup2(sv[1], 1);
    ::execlp("cat", "cat", copy.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(sv[1]);
  const double seconds = drain(sv[0], bytes.size(), start);
  ::waitpid(cat, nullptr, 0);
  ::close(sv[0]);
  return seconds;
}

struct Figure {
  double bytes, seconds;
};

bool report(const char* what, Figure door, double cat, bool goal) {
  if (door.seconds <= 0 || cat <= 0) return false;
  const double mib = door.bytes / (1 << 20), share = cat / door.seconds;
  std::printf("%s, %.1f MiB: %.0f MiB/s (%.1f ms); cat %.0f MiB/s (%.1f ms): %.0f%% of cat's%s\n", what, mib,
              mib / door.seconds, door.seconds * 1e3, mib / cat, cat * 1e3, share * 100,
              goal ? " (goal: at least 50%)" : "");
  return !goal || share >= 0.5;
}

// The kit's part: every line as Send line hands it over, then the flush of the wait at the stop;
// or, for comparison, a flush after every line as the kit sent before it gathered.
Figure kitSends(const std::vector<std::string>& body, std::size_t bytes, bool flushEveryLine) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {0, -1};
  kivot::HostComm comm;
  comm.useLine(kivot::parseLineAddress(1, "fd:" + std::to_string(sv[1])));
  int status = 0;
  comm.openPort(1, status, 0, 0, 0, 0, true);
  double seconds = -1;
  const auto start = Clock::now();
  std::thread reader([&] { seconds = drain(sv[0], bytes, start); });
  std::string line;
  for (const std::string& text : body) {
    line = text;
    line += "\r\n";
    comm.writeText(line);
    if (flushEveryLine) comm.flushOutput();
  }
  comm.flushOutput();
  reader.join();
  comm.closePort();
  ::close(sv[0]);
  ::close(sv[1]);
  return {static_cast<double>(bytes), seconds};
}

bool outputPath(const std::string& dir, const std::vector<std::string>& body) {
  std::string bytes;
  for (const std::string& line : body) bytes += line + "\r\n";
  const double cat = catSeconds(dir, bytes);
  report("the line's output path, a send a line (as before)", kitSends(body, bytes.size(), true), cat, false);
  return report("the line's output path, gathered", kitSends(body, bytes.size(), false), cat, true);
}

bool wholeDoor(const std::string& dir, const std::vector<std::string>& body) {
  kivot::files::appendToFile(dir + "/NODE3.RA", kivot::door::encodeMessage("Big Sender", 5, body));
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  pid_t pid = startDoor(dir, sv[1]);
  std::string got;
  if (readUntil(sv[0], got, 0, kPrompt) < 0) return false;
  const std::size_t from = got.size();
  // The memory that will keep the message is mapped before the clock starts: cat's reader reuses
  // one buffer, and this one should not pay for page faults and regrowth that cat's does not.
  std::size_t bodyBytes = 0;
  for (const std::string& line : body) bodyBytes += line.size() + 2;
  got.resize(from + 2 * bodyBytes + (1 << 20));
  got.resize(from);
  const auto start = Clock::now();
  send(sv[0], "x");  // no key of the listing: the door looks for messages at once
  if (readUntil(sv[0], got, from, kPressEnter) < 0) return false;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string shown = got.substr(from);
  // Past the message's stop and the one after all messages, back to the listing.
  send(sv[0], "\r");
  if (readUntil(sv[0], got, got.size(), kPressEnter) < 0) return false;
  send(sv[0], "\r");
  if (readUntil(sv[0], got, got.size(), kListingPrompt) < 0 || endDoor(sv[0], pid) != 0) return false;
  return report("the whole door, message file to caller", {static_cast<double>(shown.size()), seconds},
                catSeconds(dir, shown), true);
}

}  // namespace

int main(int argc, char** argv) {
  const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  makeBbs(dir);
  const bool screens = sendsPerScreen(dir);
  const std::vector<std::string> body = bigMessage(mebibytes);
  const bool fast = outputPath(dir, body);
  const bool door = wholeDoor(dir, body);
  fs::remove_all(dir);
  if (!screens) std::fprintf(stderr, "sends per screen: goal missed or the door did not answer\n");
  if (!fast) std::fprintf(stderr, "output path: goal missed\n");
  if (!door) std::fprintf(stderr, "the whole door: goal missed or the door did not answer\n");
  return 0;
}
