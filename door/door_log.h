#pragma once
// The door's log (KIVOT_LOG): one line per event of the call, for the SysOp who was not watching.
// Every node's door may write the same file, so each line is one write(2) of one whole line to a
// file opened for appending anew for each event (a log that logrotate moved away is simply
// created again) and closed at once. Or the system log, through syslog(3).
//
// A line in a file:
//   2026-12-31T22:40:01+0100 kivot[4711] node 3 "Ann Smith": start drop=/bbs/node3/door32.sys line=telnet:5
//   charset=utf-8
// The events: start, sent (to node, lines), received (from whom), aside (a file set aside or
// refused), unwatched (why the listing has no file watch), error (code, checkpoint), end (how,
// exit status), refused (the door did not start).
// Texts are UTF-8 with their control characters blanked, so a line is always one line.

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/comm/line_address.h"

namespace kivot::door {

// Where the lines go. A sink that cannot write says so through its failure note, once.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // `event` is the line without its time and end: "node 3 \"Ann\": start ...".
  virtual void write(std::string_view event) = 0;
  // Why the last write failed, or nothing.
  virtual std::optional<std::string> failure() const { return std::nullopt; }
};

// KIVOT_LOG's value: a file's path, or "syslog". Nothing for an empty value (no log).
std::unique_ptr<LogSink> logSinkFor(const std::string& target);

// A file sink; `now` gives the time stamped on each line.
std::unique_ptr<LogSink> fileLogSink(std::string path, std::function<std::time_t()> now = {});
// The line as a file holds it: time, program and pid, the event, a line end.
std::string fileLogLine(std::time_t when, long pid, std::string_view event);

class DoorLog {
 public:
  using Note = std::function<void(const std::string&)>;

  DoorLog() = default;  // no log: every event is dropped
  explicit DoorLog(std::unique_ptr<LogSink> sink) : sink_(std::move(sink)) {}
  // Tells the SysOp of the first line the sink could not write; later failures are silent.
  void setFailureNote(Note note) { failureNote_ = std::move(note); }

  bool active() const { return sink_ != nullptr; }

  // Who the lines are about: the own node (when known) and the caller's name (CP437).
  void setCaller(std::optional<int> node, std::string_view cp437Name);

  void start(std::string_view dropFile, const LineAddress& line, std::string_view charset);
  void refused(std::string_view problem);
  void sent(int toNode, std::size_t lines);
  void received(std::string_view cp437Header);
  void setAside(std::string_view what);
  void unwatched(std::string_view why);
  void error(int code, int checkpoint, std::string_view detail);
  void end(std::string_view how, int exitStatus);

 private:
  void event(std::string_view what);

  std::unique_ptr<LogSink> sink_;
  Note failureNote_;
  bool failureTold_ = false;
  std::string who_ = "node - \"\"";
};

// How a line is named in the log: "telnet:5", "stdio", "tcp:127.0.0.1:41415", a device's path,
// "local" for none.
std::string lineDescription(const LineAddress& line);

}  // namespace kivot::door
