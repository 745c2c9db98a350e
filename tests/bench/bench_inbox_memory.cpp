// The door's memory with a 100 MiB inbox: the real kivot program, headless, with the caller on a
// socket (KIVOT_COM1=fd:3) who goes through every message to the end, on a BBS whose NODE4.RA
// holds 100 MiB of messages (bodies of 1 MiB, and one line of 1 MiB). Its peak resident set, from
// /proc (VmHWM, the door's own) and from wait4's rusage, against the same door with no messages.
// The goal is under 8 MiB.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

constexpr std::uint64_t kInboxBytes = 100ull << 20;
constexpr std::uint64_t kBodyBytes = 1ull << 20;

void makeBbs(const std::string& dir) {
  kivot::ConfigRecord config = kivot::ConfigRecord::defaults();
  config.setNodeCount(7);
  config.setSemaphorePath(dir + "/");
  kivot::storeConfig(dir + "/KIVOT.CFG", config);
  kivot::files::writeLineFile(dir + "/HEADER.ANS", "Who is on line\r\n");
  kivot::files::RecordFile useron(dir + "/USERON.BBS", kivot::NodeStatus::kSize);
  kivot::NodeStatus s;
  s.userName = "Bench Caller";
  s.nodeNumber = 4;
  s.baud = 38400;
  s.statusCode = 1;
  useron.write(4, s.encode());
  useron.close();
  kivot::files::appendToFile(dir + "/DOOR.SYS", kivot::door::test::doorSys("1", "4", "BENCH CALLER"));
}

// Messages up to kInboxBytes, written a line at a time so that this process stays small (its
// memory would count in the door's rusage). Returns how many messages there are.
int writeInbox(const std::string& path) {
  std::string empty = kivot::door::encodeMessage("Bench Sender", 3, {});
  std::string header = empty.substr(0, empty.find("\r\n") + 2), stop = empty.substr(header.size());
  std::ofstream out(path, std::ios::binary);
  std::uint64_t written = 0;
  int messages = 0;
  auto put = [&](const std::string& bytes) {
    out << bytes;
    written += bytes.size();
  };
  while (written < kInboxBytes) {
    ++messages;
    put(header);
    std::uint64_t end = std::min(written + kBodyBytes, kInboxBytes);
    if (messages == 2) {
      put(std::string(kBodyBytes, 'L') + "\r\n");  // one line of 1 MiB
    } else {
      // A while: put() moves `written`, which clang's loop analysis would not see in a for.
      int line = 0;
      while (written < end) {
        std::string text = "message " + std::to_string(messages) + " line " + std::to_string(line++) + " ";
        put(text + std::string(70 - text.size(), 'x') + "\r\n");
      }
    }
    put("\r\n");
    put(stop);
  }
  return messages;
}

// VmHWM of a running process, in KiB.
long peakKibOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Call {
  bool ok = false;
  long peakKib = -1;    // VmHWM before the door ends
  long rusageKib = -1;  // ru_maxrss after it ended
  int stops = 0;
  std::uint64_t bytes = 0;
};

// Counts a pattern in a stream read in parts.
class Counter {
 public:
  explicit Counter(std::string pattern) : pattern_(std::move(pattern)) {}
  int feed(std::string_view data) {
    std::string window = tail_ + std::string(data);
    int found = 0;
    for (auto at = window.find(pattern_); at != std::string::npos; at = window.find(pattern_, at + 1)) ++found;
    tail_ = window.substr(window.size() - std::min(window.size(), pattern_.size() - 1));
    return found;
  }

 private:
  std::string pattern_, tail_;
};

// One call: the caller asks for the messages at the first listing prompt, presses Enter at every
// stop and leaves at the listing's next prompt.
Call runCall(const std::string& kivot, const std::string& dir) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(2);
  pid_t pid = kivot::bench::startDoor(kivot, dir, sv[1]);
  Call call;
  // The listing's prompt comes in pieces with colours between them; its end is also the stops' end.
  Counter prompts(") To Continue: "), stop("Press (Enter) To Continue: ");
  int listings = 0;
  auto answer = [&](const char* key) { return ::write(sv[0], key, 1) == 1; };
  std::string buffer(1 << 16, '\0');
  for (;;) {
    pollfd p{sv[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    ssize_t n = ::read(sv[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    call.bytes += got.size();
    int stops = stop.feed(got);
    for (int s = stops; s > 0; --s, ++call.stops) answer("\r");
    int l = prompts.feed(got) - stops;
    if (l > 0 && listings == 0) answer("x");  // a key the listing does not use: look for messages
    listings += l;
    if (listings >= 2) {
      call.peakKib = peakKibOf(pid);
      answer("\r");
      call.ok = true;
      break;
    }
  }
  if (!call.ok) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(sv[0]);
  call.rusageKib = usage.ru_maxrss;
  call.ok = call.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return call;
}

double mib(long kib) { return static_cast<double>(kib) / 1024; }

}  // namespace

// bench_inbox_memory [kivot]: the door program to measure, by default the one of this build.
int main(int argc, char** argv) {
  std::string kivot = argc > 1 ? argv[1] : KIVOT_BIN_KIVOT;
  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  makeBbs(dir);
  // Without messages the door shows the listing once; the second prompt comes with the refresh.
  Call idle = runCall(kivot, dir);
  int messages = writeInbox(dir + "/NODE4.RA");
  Call full = runCall(kivot, dir);
  bool emptied = !fs::exists(dir + "/NODE4.RA") && !fs::exists(dir + "/NODE4.RA.CLAIMED");
  fs::remove_all(dir);
  kivot::bench::Goals goals;
  const std::string goal = "the door's peak memory through a 100 MiB inbox under 8 MiB";
  if (!idle.ok || !full.ok || full.stops != messages + 1 || !emptied) {
    goals.failed(goal, kivot::bench::figure("the calls did not go through: idle %d, full %d, %d of %d stops, inbox %s",
                                            idle.ok, full.ok, full.stops, messages + 1, emptied ? "emptied" : "left"));
    return goals.exitCode();
  }
  std::printf("door peak RSS idle: %.2f MiB (VmHWM), %.2f MiB (rusage)\n", mib(idle.peakKib), mib(idle.rusageKib));
  std::printf("door peak RSS through a %.0f MiB inbox of %d messages (%.1f MiB sent): %.2f MiB (VmHWM), %.2f MiB "
              "(rusage) (goal: under 8 MiB)\n",
              static_cast<double>(kInboxBytes) / (1 << 20), messages, static_cast<double>(full.bytes) / (1 << 20),
              mib(full.peakKib), mib(full.rusageKib));
  goals.check(full.peakKib < 8 * 1024 && full.rusageKib < 8 * 1024, goal,
              kivot::bench::figure("%.2f MiB", mib(std::max(full.peakKib, full.rusageKib))));
  return goals.exitCode();
}
