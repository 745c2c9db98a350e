#pragma once
// The door's log (KIVOT_LOG): one line per event of the call, for the SysOp who was not watching.
// Every node's door may write the same file, so each line is one write(2) of one whole line to a
// file opened for appending anew for each event (a log that logrotate moved away is simply
// created again) and closed at once. Or the system log, through syslog(3).
//
// A line in a file:
//   2026-12-31T22:40:01+0100 kivot[4711] node 3 "Ann Smith": start drop=/bbs/node3/door32.sys line=telnet:5
//   charset=utf-8
// The events: start, shared (the rules for the shared directories), sent (to node, typed lines),
// unsent (to node, why), received (from whom, typed lines), aside (a file set aside or refused),
// unwatched (why the listing has no file watch), error (code, checkpoint), end (how, exit
// status), refused (the door did not start, or a file it left alone), gone and back (a shared
// directory), note (a setting the SysOp should put right; the call goes on); and the SysOp's:
// attach and detach (who watches), asked (a key asked for through the node's socket, and by whom),
// chat and shell (start, end), time (given or taken, the minutes left), sysop (the hang-up of
// Alt-H, the end of Alt-X and Alt-R). Texts are UTF-8 with their control characters blanked (a
// sender's name, which a stranger may have written, with them shown as ^M, ^K...), so a line is
// always one line.

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "platform/comm/line_address.h"
#include "platform/spy_listener.h"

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

// The system log's sink. Where its socket cannot be reached, its failure says so (once told, as
// any log that cannot be written), and the lines go nowhere.
std::unique_ptr<LogSink> syslogSink(const std::string& socketPath = "/dev/log");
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
  // `bbs`: the BBS whose own node messages carried it (online/bbs_node_messages.h); empty: NODE<n>.RA.
  void sent(int toNode, std::size_t lines, std::string_view bbs = {});
  // A message the file system would not take: to which node, and why.
  void unsent(int toNode, std::string_view why);
  // The rules the door runs under for its shared directories, once at the start.
  void sharing(std::string_view rules);
  // A message shown: the sender's name and node as its header holds them (CP437, control
  // characters and all; an empty node where the header lacked it) and its typed lines.
  void received(std::string_view cp437Name, std::string_view node, std::size_t lines);
  void setAside(std::string_view what);
  void unwatched(std::string_view why);
  // A name in a shared directory that the rule refused and the door went on without: the file,
  // what it is ("a symbolic link"), and what did not happen for it ("message to node 5 not sent").
  void refusedFile(std::string_view hostPath, std::string_view what, std::string_view outcome);
  // A shared directory found gone (taken as empty meanwhile), and found there again.
  void directoryGone(std::string_view directory);
  void directoryBack(std::string_view directory);
  void note(std::string_view what);
  void error(int code, int checkpoint, std::string_view detail);
  void end(std::string_view how, int exitStatus);
  // A SysOp key the driver carried out; minutesLeft: the time left after it, as the status bar
  // shows it.
  void sysopAction(SysopAction action, std::int64_t minutesLeft);
  // What a SysOp did through the node's socket.
  void spyEvent(const SpyEvent& event);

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
