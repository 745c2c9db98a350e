#pragma once
// The signals by which a BBS or an operator asks a running door to end (SIGTERM, SIGINT, and a
// SIGHUP, unless it is the kernel's hang-up of a terminal that another handler takes care of)
// become a request that the program answers at its next wait, so that it ends the way every other
// end goes: unwinding to main, with the own node's files, the caller's line and the console's
// terminal put back. A second such signal, when the first was not answered, ends the program at
// once through the handlers found at arming (which put the terminal and the line back) or the
// default action.
//
// Arm it after the other handlers (the console's guard, the caller's line) are in place, so that
// it is the first to see a signal. Signals are the process's: one armed instance at a time.

namespace kivot {

class EndSignals {
 public:
  EndSignals() = default;
  ~EndSignals() { disarm(); }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Takes the signals over (again after a disarm); an ignored signal stays ignored.
  void arm();
  // Puts back the handlers found at arm, as long as nothing was installed over ours since.
  void disarm();
  // The signal that asked for the end, 0 while none did (or this instance is not armed).
  int requested() const;
};

}  // namespace kivot
