#pragma once
// The cleaner's local screen on Linux: standard output. CP437 text goes out as UTF-8; on a
// terminal the PC colours become SGR sequences and the screen can be cleared, elsewhere (a pipe,
// a log file) only the text is written. A reader that goes away (`nodewash 500 | head -2`) never
// stops the work: while the screen exists SIGPIPE is ignored, and a failed write only fails the
// output stream, which writes nothing more.

#include <signal.h>

#include <ostream>
#include <string_view>

namespace kivot::cleaner {

class StdoutScreen {
 public:
  StdoutScreen(std::ostream& out, bool terminal);
  ~StdoutScreen();
  StdoutScreen(const StdoutScreen&) = delete;
  StdoutScreen& operator=(const StdoutScreen&) = delete;

  void clear();
  // Foreground 0 to 15, always on black.
  void setColour(int colour);
  void write(std::string_view cp437);
  // Text of the host as it is (a directory named in the environment).
  void writeHost(std::string_view bytes);
  void endLine();
  void line(std::string_view cp437) {
    write(cp437);
    endLine();
  }
  // Puts the terminal's own colours back.
  void finish();

 private:
  std::ostream& out_;
  bool terminal_;
  struct sigaction sigpipeFound_ {};
  bool sigpipeChanged_ = false;
};

}  // namespace kivot::cleaner
