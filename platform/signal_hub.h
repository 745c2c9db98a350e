#pragma once
// The program's one owner of the signals that end it, stop it or resize its terminal. Each of
// those signals has one handler, installed when the hub is made and put back when it goes. What
// the program holds changed for a signal to put back (the console's terminal, the caller's line)
// is registered here as a restore step; no part installs a handler of its own, so nothing depends
// on the order in which the parts came up.
//
// - An ending signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) runs every restore step, last registered
//   first, then ends the program: through the handler found when the hub was made, or the
//   signal's default action. Once the program answers end requests, the first SIGTERM, SIGINT or
//   SIGHUP is only noted (endRequested()) and interrupts the wait, so the program ends the way
//   every other end goes: unwinding to main with exit status 128 + the signal. A second one ends
//   it on the spot as above, by the signal itself (which a shell shows as 128 + the signal too).
//   SIGQUIT always ends on the spot.
// - A hang-up of a terminal (SIGHUP sent by the kernel) ends nothing once a step has said its
//   owner notices a hang-up itself (the console goes headless, a line on the controlling terminal
//   is lost), even when that owner is gone by the time the signal arrives; it is counted
//   (hangups()).
// - A stop of job control (SIGTSTP) puts back the steps that can be taken again, then the program
//   stops; when continued in the foreground, they take their state again. A resize (SIGWINCH)
//   interrupts the wait.
//
// Signals the hub found ignored stay ignored; a stop, continue or resize someone else handles
// stays theirs. Signals are the process's: while one hub lives, a second one holds nothing
// (active() is false) and its steps never run.

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <memory>

namespace kivot {

struct SignalHubState;

// One piece of state to put back from the handler. Both functions run inside a signal handler:
// async-signal-safe calls only, on `data`, which must stay where it is while registered.
struct RestoreStep {
  void (*putBack)(void* data) = nullptr;
  // After a stop, in the foreground: takes the state again. Null: a stop leaves the state alone.
  void (*takeAgain)(void* data) = nullptr;
  void* data = nullptr;
  // A hang-up of the terminal is noticed by the step's owner: the kernel's SIGHUP ends nothing.
  bool ownerNoticesHangup = false;
};

class SignalHub {
 public:
  static constexpr std::size_t kMaxSteps = 4;  // the console's terminal and the caller's line, and room
  using StepId = int;

  SignalHub();
  ~SignalHub();
  SignalHub(const SignalHub&) = delete;
  SignalHub& operator=(const SignalHub&) = delete;

  bool active() const { return active_; }

  // Adds a step (-1 when the list is full or the hub is not active); removing it with the id it
  // got takes it out. Both hold the hub's signals off meanwhile, so the handler never sees a step
  // half written.
  StepId add(const RestoreStep& step);
  void remove(StepId id);

  // From now on the first SIGTERM, SIGINT or SIGHUP asks the program to end rather than ending it.
  void answerEndRequests();
  // The signal that asked for the end, 0 while none did.
  int endRequested() const;
  // How many times the kernel hung up a terminal whose owner notices it.
  int hangups() const;

  // poll(2) that no signal of the hub's can slip past: they are held off from just before the
  // last look at endRequested() until ppoll lets them in together with its wait, so a request
  // that comes in between ends this wait at once instead of at its time-out. 0 without waiting
  // when an end was asked for already.
  int pollUnlessEndRequested(pollfd* fds, nfds_t count, int timeoutMs) const;

 private:
  std::unique_ptr<SignalHubState> state_;
  bool active_ = false;
};

// A restore step registered for the life of the object (nothing when the hub is null).
class RestoreRegistration {
 public:
  RestoreRegistration() = default;
  ~RestoreRegistration() { reset(); }
  RestoreRegistration(const RestoreRegistration&) = delete;
  RestoreRegistration& operator=(const RestoreRegistration&) = delete;

  // Registers `step` with `hub` in place of what was registered before.
  void set(SignalHub* hub, const RestoreStep& step) {
    reset();
    hub_ = hub;
    id_ = hub ? hub->add(step) : -1;
  }
  void reset() {
    if (hub_ && id_ >= 0) hub_->remove(id_);
    id_ = -1;
  }

 private:
  SignalHub* hub_ = nullptr;
  SignalHub::StepId id_ = -1;
};

}  // namespace kivot
