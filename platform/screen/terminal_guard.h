#pragma once
// Holds a terminal in the state the renderer draws in (raw mode, alternate screen, no autowrap)
// and puts it back as it was found on every way out: the destructor (normal end, an exception
// unwinding to main) and the signals that end a program (SIGTERM, SIGINT, SIGHUP, SIGQUIT), whose
// handler restores with async-signal-safe calls and raises the signal again. A hang-up of the
// terminal itself (SIGHUP from the kernel) does not end the program: the console notices the
// dead terminal and goes on headless. A resize (SIGWINCH) ends the program's wait, so the console
// draws for the new size at once rather than at the next key. A stop of job control (SIGTSTP)
// hands the terminal back as it was found before the program stops; when it is continued in the
// foreground, raw mode and the alternate screen are taken again and takeContinued() asks for a
// redraw.
//
// Signals are the process's, so the state the handler needs is kept in one slot per process: one
// guard at a time holds it. Signals another part of the program handles or ignores are left alone.

#include <termios.h>

#include "platform/screen/terminal_kind.h"

namespace kivot {

class TerminalGuard {
 public:
  // inFd: the terminal whose modes are set; outFd: where the mode sequences go (the same terminal,
  // best opened non-blocking: a terminal that stops reading then never holds up the program, nor
  // the signal handler). When inFd is not a terminal the guard does nothing (active() is false).
  TerminalGuard(int inFd, int outFd, TerminalKind kind);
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
  termios rawModes() const;
  void enter();
  void leave();

  int inFd_, outFd_;
  TerminalKind kind_;
  termios saved_{};
  bool active_ = false;
  bool entered_ = false;
};

}  // namespace kivot
