#include "door/door_log.h"

#include <syslog.h>
#include <unistd.h>

#include "door/text_rules.h"
#include "files/text_file.h"
#include "formats/cp437.h"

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
std::string hostText(std::string_view text) { return cut(blankControls(text)); }

// CP437 text (a caller's name, a message header) as UTF-8; a double quote becomes a single one so
// that the quoted name ends where it seems to.
std::string cp437Text(std::string_view text) {
  std::string blanked = blankControls(text);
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

class SyslogSink final : public LogSink {
 public:
  SyslogSink() { ::openlog("kivot", LOG_PID, LOG_USER); }
  ~SyslogSink() override { ::closelog(); }
  SyslogSink(const SyslogSink&) = delete;
  SyslogSink& operator=(const SyslogSink&) = delete;

  void write(std::string_view event) override {
    ::syslog(LOG_INFO, "%.*s", static_cast<int>(event.size()), event.data());
  }
};

}  // namespace

std::unique_ptr<LogSink> logSinkFor(const std::string& target) {
  if (target.empty()) return nullptr;
  if (target == kSyslogTarget) return std::make_unique<SyslogSink>();
  return fileLogSink(target);
}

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

void DoorLog::sent(int toNode, std::size_t lines) {
  event("sent to=" + std::to_string(toNode) + " lines=" + std::to_string(lines));
}

void DoorLog::received(std::string_view cp437Header) { event("received " + cp437Text(cp437Header)); }

void DoorLog::setAside(std::string_view what) { event("aside " + hostText(what)); }

void DoorLog::unwatched(std::string_view why) { event("unwatched " + hostText(why)); }

void DoorLog::error(int code, int checkpoint, std::string_view detail) {
  std::string text = "error code=" + std::to_string(code) + " checkpoint=" + std::to_string(checkpoint);
  if (!detail.empty()) text += " " + hostText(detail);
  event(text);
}

void DoorLog::end(std::string_view how, int exitStatus) {
  event("end how=" + std::string(how) + " status=" + std::to_string(exitStatus));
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
