#pragma once
// What a program gets from the machine: the clock, the waits, the SysOp's console (screen and
// keyboard), the serial-port kit for the caller's line and a watch on files. Each program builds one and hands it
// down; tests hand down fakes (tests/fakes).

#include "platform/clock/clock.h"
#include "platform/clock/waiter.h"
#include "platform/comm/comm.h"
#include "platform/console/console.h"
#include "platform/watch/file_watch.h"

namespace kivot {

struct Platform {
  Clock& clock;
  Waiter& waiter;
  Console& console;
  Comm& comm;
  // Tells the waiter's waitForInputOrChange of changed files; none: no file is watched.
  FileWatch* watch = nullptr;
};

// Thrown to end the program from deep inside: it unwinds to main, which returns the exit code, so
// destructors put back the terminal and the line on the way.
struct ProgramEnd {
  int exitCode = 0;
};

// The end of a program that a signal asked to end: exit status 128 + the signal, what a shell
// shows for a program a signal ended.
inline ProgramEnd endBySignal(int sig) { return ProgramEnd{128 + sig}; }

// The exit status of a call the door ended with a hang-up it may not make itself: the caller's
// line is the BBS's (a handle it passed, standard input and output), so the BBS is asked to hang up.
inline constexpr int kExitHangUpAsked = 2;

}  // namespace kivot
