#pragma once
// Watches the caller's line for a hang-up that no read or write reports: the kernel's SIGHUP when
// the line is the program's controlling terminal (the signal hub counts it rather than ending the
// program), and a hang-up that poll(2) flags on the input descriptor.

namespace kivot {

class SignalHub;

class HangupWatch {
 public:
  // signals: where the kernel's SIGHUP is counted; null: none is watched.
  explicit HangupWatch(SignalHub* signals) : signals_(signals) {}

  // From the line's open: watches SIGHUP when either descriptor is the controlling terminal.
  void start(int inFd, int outFd);
  void stop() { watchesSignal_ = false; }
  // The kernel's SIGHUP will lose the line (the hub must not end the program for it).
  bool watchesSignal() const { return watchesSignal_; }

  // The kernel hung the controlling terminal up since start.
  bool signalled() const;
  enum class Look { Quiet, HungUp, Readable };
  // A look at the input without waiting: hung up (POLLHUP, POLLRDHUP, POLLERR, POLLNVAL), or
  // readable (where a read may still find an end of file that poll does not flag).
  static Look look(int inFd);

 private:
  SignalHub* signals_;
  bool watchesSignal_ = false;
  int hangupsAtStart_ = 0;
};

// The program's controlling terminal (tcgetsid answers for no other).
bool isControllingTerminal(int fd);

}  // namespace kivot
