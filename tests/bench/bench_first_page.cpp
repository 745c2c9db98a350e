// From the start of the door to its complete first page on the caller's side, in ms: the real
// kivot program, headless, with the caller on a socket (KIVOT_COM1=fd:3), on a BBS of seven nodes
// with activity and label files. The goal is under 20 ms, and a caller on a UTF-8 terminal
// (KIVOT_CHARSET=utf-8, every box character converted) costs no more than twice a CP437 one
// (measured here: about 2 ms, and 1.0 times).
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
#include <string>
#include <utility>
#include <vector>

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

void makeBbs(const std::string& dir) {
  std::string header;
  for (int i = 0; i < 5; ++i) header += "\x1b[1;36m" + std::string(78, '\xcd') + "\r\n";
  kivot::bench::writeBenchBbs(dir, 7, header, 5, 4);
  kivot::files::writeLineFile(dir + "/USERDOES.3", "Playing a door game");
  kivot::files::writeLineFile(dir + "/OTHER.2", "Fax Machine, Receiving faxes");
}

// One call: milliseconds from fork to the prompt's last byte on the caller's socket.
double firstPageMs(const std::string& kivot, const std::string& dir, const char* charset) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(2);
  auto start = Clock::now();
  pid_t pid = kivot::bench::startDoor(kivot, dir, sv[1], {{"KIVOT_CHARSET", charset}});
  std::string got;
  const std::string prompt = ") To Continue: ";
  double ms = -1;
  while (ms < 0) {
    pollfd p{sv[0], POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(sv[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (got.find(prompt) != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  if (::write(sv[0], "\r", 1) != 1) std::fprintf(stderr, "could not answer the prompt\n");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(sv[0]);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string dir = (fs::temp_directory_path() / "kivot-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 2;
  makeBbs(dir);
  // The two charsets take turns, so a machine that gets busier meanwhile weighs on both alike.
  kivot::bench::Goals goals;
  std::vector<double> cp437, utf8;
  for (int i = 0; i < runs; ++i) {
    for (auto [charset, times] : {std::pair{"cp437", &cp437}, std::pair{"utf-8", &utf8}}) {
      double ms = firstPageMs(KIVOT_BIN_KIVOT, dir, charset);
      if (ms < 0) {
        goals.failed("first page under 20 ms",
                     kivot::bench::figure("run %d (%s): no complete first page", i + 1, charset));
        fs::remove_all(dir);
        return goals.exitCode();
      }
      times->push_back(ms);
    }
  }
  fs::remove_all(dir);
  for (auto* times : {&cp437, &utf8}) std::sort(times->begin(), times->end());
  const double cp437Median = cp437[cp437.size() / 2], utf8Median = utf8[utf8.size() / 2];
  std::printf(
      "first page on the caller's side, %d runs: median %.2f ms, min %.2f ms, max %.2f ms (goal: under 20 ms)\n", runs,
      cp437Median, cp437.front(), cp437.back());
  std::printf(
      "the same for a UTF-8 caller: median %.2f ms, min %.2f ms, max %.2f ms; %.2f times CP437 (goal: at most 2)\n",
      utf8Median, utf8.front(), utf8.back(), utf8Median / cp437Median);
  goals.check(cp437Median < 20, "first page under 20 ms", kivot::bench::figure("median %.2f ms", cp437Median));
  goals.check(utf8Median <= 2 * cp437Median, "a UTF-8 caller's first page at most twice a CP437 one's",
              kivot::bench::figure("%.2f times", utf8Median / cp437Median));
  return goals.exitCode();
}
