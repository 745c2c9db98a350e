#pragma once
// Holds a terminal in the state the renderer draws in (raw mode, alternate screen, no autowrap)
// and puts it back as it was found on every way out: the destructor (normal end, an exception
// unwinding to main) and the signals that end a program, through a restore step of the program's
// signal hub (async-signal-safe calls only). A hang-up of the terminal itself (SIGHUP from the
// kernel) does not end the program: the console notices the dead terminal and goes on headless.
// A stop of job control (SIGTSTP) hands the terminal back as it was found before the program
// stops; when it is continued in the foreground, raw mode and the alternate screen are taken again
// and takeContinued() asks for a redraw.

#include <signal.h>
#include <termios.h>

#include <string_view>

#include "platform/screen/terminal_kind.h"
#include "platform/signal_hub.h"

namespace kivot {

class TerminalGuard {
 public:
  // inFd: the terminal whose modes are set; outFd: where the mode sequences go (the same terminal,
  // best opened non-blocking: a terminal that stops reading then never holds up the program, nor
  // the signal handler). When inFd is not a terminal the guard does nothing (active() is false).
  // Without a hub, a signal leaves the terminal as it is.
  TerminalGuard(SignalHub* signals, int inFd, int outFd, TerminalKind kind);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  bool active() const { return active_; }
  // Hands the terminal over as it was found (cooked mode, main screen, cursor shown) ...
  void suspend();
  // ... and takes it back (raw mode, alternate screen). The screen must then be redrawn.
  void resume();
  // True once after the program was continued from a stop and took the terminal again: whatever
  // the terminal showed meanwhile is not the screen any more.
  bool takeContinued();
  // The terminal is gone (hung up): let go of it without writing or restoring anything.
  void abandon();

 private:
  // What the restore step works on. `entered` is set only once the terminal is in our modes and
  // cleared before it is put back, so the step never writes over a terminal handed back.
  struct ForSignals {
    volatile sig_atomic_t entered = 0;
    volatile sig_atomic_t continued = 0;
    int inFd = -1, outFd = -1;
    termios saved{}, raw{};
    std::string_view enter, leave;
  };
  static void putBack(void* data);
  static void takeAgain(void* data);

  termios rawModes() const;
  void enter();
  void leave();

  int inFd_, outFd_;
  TerminalKind kind_;
  termios saved_{};
  bool active_ = false;
  bool entered_ = false;
  ForSignals forSignals_;
  RestoreRegistration registration_;
};

}  // namespace kivot
