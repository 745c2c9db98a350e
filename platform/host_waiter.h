#pragma once
// Waiting on the host: sends what the line has gathered, draws the console, then blocks in poll()
// on the local keyboard and the caller's line (and, when asked, the file watch) until one has
// something or the time is up. Nothing spins: an idle program sleeps in the kernel.

#include <poll.h>

#include <cstddef>
#include <vector>

#include "platform/clock/waiter.h"
#include "platform/comm/comm.h"
#include "platform/console/console.h"
#include "platform/signal_hub.h"
#include "platform/watch/file_watch.h"

namespace kivot {

// Descriptors that the waits for input serve besides the keyboard and the line (the node's
// socket for kivotspy): added to each poll, then shown what poll said of them.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  virtual void addPollFds(std::vector<pollfd>& fds) = 0;
  // fds: the entries addPollFds added, with their revents (all 0 after a time-out).
  virtual void serve(const pollfd* fds, std::size_t count) = 0;
  // How long until it must be served though nothing arrives (at least 1); -1: never.
  virtual int msUntilDue() const = 0;
};

class HostWaiter final : public Waiter {
 public:
  // signals: the hub whose end requests the waits answer (null: none are). watch: the one that
  // waitForInputOrChange watches too. extra: more that the waits for input serve.
  HostWaiter(Console& console, Comm& comm, SignalHub* signals = nullptr, FileWatch* watch = nullptr,
             WaitSource* extra = nullptr)
      : console_(console), comm_(comm), signals_(signals), watch_(watch), extra_(extra) {}

  // Returns at once when a key or a caller byte is waiting; a signal also ends the wait. The
  // timeout is shortened to when the keyboard must decide a lone ESC.
  void waitForInput(int timeoutMs) override { wait(timeoutMs, false); }
  void waitForInputOrChange(int timeoutMs) override { wait(timeoutMs, true); }
  // Blocks on the caller's line only; the console is drawn first.
  void waitForLine(int timeoutMs) override;
  // Sleeps the whole time whatever arrives or interrupts.
  void sleepMs(int ms) override;
  void answerEndRequests() override {
    if (signals_) signals_->answerEndRequests();
  }
  int endRequested() const override { return signals_ ? signals_->endRequested() : 0; }

 private:
  void wait(int timeoutMs, bool withWatch);
  int pollFor(pollfd* fds, nfds_t count, int timeoutMs) const;

  Console& console_;
  Comm& comm_;
  SignalHub* signals_;
  FileWatch* watch_;
  WaitSource* extra_;
  std::vector<pollfd> fds_;
  int deadCommFd_ = -1;  // the line's descriptor once it hung up: polling it would return at once
  // The keyboard's terminal and the line were open at a wait since the last one that ended for
  // their hang-up.
  bool keyboardSeenOpen_ = false;
  bool lineSeenOpen_ = false;
};

}  // namespace kivot
