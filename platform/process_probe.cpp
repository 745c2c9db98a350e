#include "platform/process_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace kivot {

namespace {

struct ProcessStat {
  char state = '?';
  std::uint64_t startTicks = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ... starttime ...", where comm may hold blanks and
// parentheses, so the fields are counted from the last ')'.
std::optional<ProcessStat> readStat(long pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(n));
  auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  text.remove_prefix(close + 1);
  constexpr int kStateField = 3, kStartField = 22;
  ProcessStat stat;
  int field = kStateField - 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = text.substr(pos, end - pos);
    pos = end;
    if (token.empty()) break;
    ++field;
    if (field == kStateField) stat.state = token[0];
    if (field == kStartField) {
      std::uint64_t value = 0;
      for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
      }
      stat.startTicks = value;
      return stat;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> processStartTicks(long pid) {
  if (pid <= 0) return std::nullopt;
  auto stat = readStat(pid);
  if (!stat) return std::nullopt;
  return stat->startTicks;
}

bool processGone(long pid, std::uint64_t startTicks) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  auto stat = readStat(pid);
  if (!stat) return false;  // no /proc to ask: kill's answer stands
  if (stat->state == 'Z' || stat->state == 'X') return true;
  return startTicks != 0 && stat->startTicks != startTicks;
}

std::string machineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace kivot
