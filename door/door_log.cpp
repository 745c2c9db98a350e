#include "door/door_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/text_file.h"
#include "formats/cp437.h"
#include "formats/visible_controls.h"
#include "online/text_rules.h"

namespace kivot::door {

namespace {

constexpr std::string_view kSyslogTarget = "syslog";
// Long texts (a path, a file error) are cut, so a line stays one short write.
constexpr std::size_t kMaxText = 300;

std::string cut(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// Host text (paths, errors): bytes as they are, control characters blanked.
std::string hostText(std::string_view text) { return cut(online::blankControls(text)); }

// CP437 text (a caller's name, a message header) as UTF-8; a double quote becomes a single one so
// that the quoted name ends where it seems to.
std::string cp437Text(std::string_view text) {
  std::string blanked = online::blankControls(text);
  for (char& c : blanked)
    if (c == '"') c = '\'';
  return cut(cp437ToUtf8(blanked));
}

class FileLogSink final : public LogSink {
 public:
  FileLogSink(std::string path, std::function<std::time_t()> now) : path_(std::move(path)), now_(std::move(now)) {
    if (!now_) now_ = [] { return std::time(nullptr); };
  }

  void write(std::string_view event) override {
    failure_.reset();
    // Opened for this line alone and appended in one write, under the file layer's rule for shared
    // names: never through a link, never into anything but a regular file of its own.
    try {
      files::appendToFile(path_, fileLogLine(now_(), static_cast<long>(::getpid()), event));
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
  }

  std::optional<std::string> failure() const override { return failure_; }

 private:
  std::string path_;
  std::function<std::time_t()> now_;
  std::optional<std::string> failure_;
};

// Why the system log's socket takes nothing, or nothing when it does: syslog(3) drops every line
// without a word where nobody listens (a container, a machine without a syslog daemon).
std::optional<std::string> systemLogProblem(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return "the system log " + socketPath + " is no socket's name";
  socketPath.copy(address.sun_path, socketPath.size());
  int error = 0;
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      continue;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    error = errno;
    ::close(fd);
    if (connected) return std::nullopt;
  }
  return "the system log " + socketPath + " cannot be reached (" + std::strerror(error) + ")";
}

class SyslogSink final : public LogSink {
 public:
  explicit SyslogSink(const std::string& socketPath) : problem_(systemLogProblem(socketPath)) {
    ::openlog("kivot", LOG_PID, LOG_USER);
  }
  ~SyslogSink() override { ::closelog(); }
  SyslogSink(const SyslogSink&) = delete;
  SyslogSink& operator=(const SyslogSink&) = delete;

  void write(std::string_view event) override {
    ::syslog(LOG_INFO, "%.*s", static_cast<int>(event.size()), event.data());
  }

  std::optional<std::string> failure() const override { return problem_; }

 private:
  std::optional<std::string> problem_;
};

}  // namespace

std::unique_ptr<LogSink> logSinkFor(const std::string& target) {
  if (target.empty()) return nullptr;
  if (target == kSyslogTarget) return syslogSink();
  return fileLogSink(target);
}

std::unique_ptr<LogSink> syslogSink(const std::string& socketPath) { return std::make_unique<SyslogSink>(socketPath); }

std::unique_ptr<LogSink> fileLogSink(std::string path, std::function<std::time_t()> now) {
  return std::make_unique<FileLogSink>(std::move(path), std::move(now));
}

std::string fileLogLine(std::time_t when, long pid, std::string_view event) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char stamp[32];
  std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string line(stamp, length);
  line += " kivot[" + std::to_string(pid) + "] ";
  line += event;
  line += '\n';
  return line;
}

std::string lineDescription(const LineAddress& line) {
  switch (line.kind) {
    case LineAddress::Kind::None:
    case LineAddress::Kind::Invalid:
      return "local";
    case LineAddress::Kind::Device:
      return hostText(line.path);
    case LineAddress::Kind::Handle:
      return "fd:" + std::to_string(line.inFd);
    case LineAddress::Kind::Telnet:
      return "telnet:" + std::to_string(line.inFd);
    case LineAddress::Kind::Stdio:
      return "stdio";
    case LineAddress::Kind::Tcp:
      return "tcp:" + hostText(line.host) + ":" + std::to_string(line.tcpPort);
  }
  return "local";
}

void DoorLog::setCaller(std::optional<int> node, std::string_view cp437Name) {
  who_ = "node " + (node ? std::to_string(*node) : std::string("-")) + " \"" + cp437Text(cp437Name) + "\"";
}

void DoorLog::start(std::string_view dropFile, const LineAddress& line, std::string_view charset) {
  event("start drop=" + (dropFile.empty() ? std::string("-") : hostText(dropFile)) + " line=" + lineDescription(line) +
        " charset=" + std::string(charset));
}

void DoorLog::refused(std::string_view problem) { event("refused " + hostText(problem) + " status=1"); }

void DoorLog::sent(int toNode, std::size_t lines, std::string_view bbs) {
  event("sent to=" + std::to_string(toNode) + " lines=" + std::to_string(lines) +
        (bbs.empty() ? std::string() : " via=" + std::string(bbs)));
}

void DoorLog::unsent(int toNode, std::string_view why) {
  event("unsent to=" + std::to_string(toNode) + " " + hostText(why));
}

void DoorLog::sharing(std::string_view rules) { event("shared " + hostText(rules)); }

void DoorLog::received(std::string_view cp437Name, std::string_view node, std::size_t lines) {
  event("received from " + cut(cp437ToUtf8(visibleControls(cp437Name))) + " on node " +
        (node.empty() ? std::string("-") : cut(cp437ToUtf8(visibleControls(node)))) +
        " lines=" + std::to_string(lines));
}

void DoorLog::setAside(std::string_view what) { event("aside " + hostText(what)); }

void DoorLog::unwatched(std::string_view why) { event("unwatched " + hostText(why)); }
void DoorLog::refusedFile(std::string_view hostPath, std::string_view what, std::string_view outcome) {
  event("refused file=" + hostText(hostPath) + ": " + hostText(what) + "; " + std::string(outcome));
}

void DoorLog::directoryGone(std::string_view directory) {
  event("gone dir=" + hostText(directory) + ": taken as empty until it is back");
}

void DoorLog::directoryBack(std::string_view directory) { event("back dir=" + hostText(directory)); }

void DoorLog::note(std::string_view what) { event("note " + hostText(what)); }

void DoorLog::error(int code, int checkpoint, std::string_view detail) {
  std::string text = "error code=" + std::to_string(code) + " checkpoint=" + std::to_string(checkpoint);
  if (!detail.empty()) text += " " + hostText(detail);
  event(text);
}

void DoorLog::end(std::string_view how, int exitStatus) {
  event("end how=" + std::string(how) + " status=" + std::to_string(exitStatus));
}

void DoorLog::sysopAction(SysopAction action, std::int64_t minutesLeft) {
  const std::string left = " left=" + std::to_string(minutesLeft);
  switch (action) {
    case SysopAction::ChatStarted:
      return event("chat start");
    case SysopAction::ChatEnded:
      return event("chat end");
    case SysopAction::TimeGiven:
      return event("time given=1" + left);
    case SysopAction::TimeTaken:
      return event("time taken=1" + left);
    case SysopAction::ShellStarted:
      return event("shell start");
    case SysopAction::ShellEnded:
      return event("shell end");
    case SysopAction::HungUp:
      return event("sysop hang-up");
    case SysopAction::Ended:
      return event("sysop end");
  }
}

void DoorLog::spyEvent(const SpyEvent& e) {
  const std::string by = "by=" + hostText(e.who);
  switch (e.kind) {
    case SpyEvent::Kind::Attached:
      return event("attach " + by);
    case SpyEvent::Kind::Detached:
      return event("detach " + by);
    case SpyEvent::Kind::Asked:
      return event("asked " + by + " " + hostText(e.what));
  }
}

void DoorLog::event(std::string_view what) {
  if (!sink_) return;
  sink_->write(who_ + ": " + std::string(what));
  if (auto why = sink_->failure(); why && !failureTold_) {
    failureTold_ = true;
    if (failureNote_) failureNote_("kivot: the log could not be written: " + *why);
  }
}

}  // namespace kivot::door
