#pragma once
// Puts the caller's line back as the door found it (terminal modes, file status flags) when a
// signal ends the program while the port is open (SIGTERM, SIGINT, SIGQUIT, SIGHUP), so that the
// BBS, or the terminal of a caller on standard input and output, does not get the line back raw.
// The handler restores with async-signal-safe calls, then hands the signal on to whatever handled
// it before (the console's guard puts its terminal back the same way) or to its default action.
// A hang-up from the kernel that an earlier handler takes care of (the console's own terminal gone)
// ends nothing, so the line is left as it is.
//
// Signals are the process's: one set of saved lines at a time is armed.

#include <termios.h>

#include <cstddef>

namespace kivot {

struct SavedLineModes {
  int fd = -1;
  bool haveTermios = false;
  termios settings{};
  int statusFlags = -1;  // -1: not changed
};

class LineSignalGuard {
 public:
  static constexpr std::size_t kMaxLines = 2;  // a line's input and output descriptors

  LineSignalGuard() = default;
  ~LineSignalGuard() { disarm(); }
  LineSignalGuard(const LineSignalGuard&) = delete;
  LineSignalGuard& operator=(const LineSignalGuard&) = delete;

  // Arms the handlers for these lines (at most kMaxLines). SIGHUP is left alone when hangupHandled
  // (the line is the controlling terminal and its hang-up is a lost carrier, not an end).
  void arm(const SavedLineModes* lines, std::size_t count, bool hangupHandled);
  // Puts back the handlers found at arm (nothing when another guard armed since).
  void disarm();
};

}  // namespace kivot
