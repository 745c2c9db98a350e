#pragma once
// The last events of the door's log (KIVOT_LOG, a file every node appends to), for the board's
// pane. The log is read, never written, under the file layer's rule: its name itself, a regular
// file of its own; and only its last few kilobytes, whatever its size.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::spy {

class LogTail {
 public:
  explicit LogTail(std::string dosPath) : path_(std::move(dosPath)) {}
  const std::string& path() const { return path_; }

  // The last `count` lines as the pane shows them (paneLine), oldest first; none when the log is
  // not there or cannot be read.
  std::vector<std::string> lastLines(std::size_t count) const;

  // What is read of the log's end at most.
  static constexpr std::size_t kTailBytes = 16 * 1024;

 private:
  std::string path_;
};

// One line of the log as the pane shows it, CP437: its time of day and its event, without the
// date and the process ("22:40:01 node 3 "Ann Smith": start ..."); a line of another shape as it
// is. Control characters are made visible.
std::string paneLine(std::string_view logLine);

}  // namespace kivot::spy
