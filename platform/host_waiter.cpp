#include "platform/host_waiter.h"

#include <poll.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace kivot {

// What the door sent since the last wait leaves in one write, before the console is drawn.
void HostWaiter::wait(int timeoutMs, bool withWatch) {
  Keyboard& keyboard = console_.keyboard();
  // Taken before anything below reads or writes: the send, the look for a key and the look for a
  // caller's byte may each be what finds the terminal or the line hung up.
  if (keyboard.pollFd() >= 0) keyboardSeenOpen_ = true;
  if (comm_.pollFd() >= 0) lineSeenOpen_ = true;
  comm_.flushOutput();
  console_.present();
  if (keyboard.peekKey() || comm_.dataWaiting()) return;
  int timeout = timeoutMs < 0 ? 0 : timeoutMs;
  int decision = keyboard.msUntilDecision();
  if (decision >= 0 && decision < timeout) timeout = decision;
  int due = extra_ ? extra_->msUntilDue() : -1;
  if (due >= 0 && due < timeout) timeout = due;
  if (int held = comm_.msUntilHeldInput(); held >= 0 && held < timeout) timeout = held;
  if (timeout == 0) return;
  // Reading may have brought telnet commands whose answers must not wait with us.
  comm_.flushOutput();

  // A terminal or a line found hung up since the last wait (on the way here, or by a read since)
  // has nothing left to wake this wait: it ends, once, so that the hang-up counts now rather than
  // at the time-out.
  const bool keyboardEnded = keyboard.pollFd() < 0 && std::exchange(keyboardSeenOpen_, false);
  const int commFd = comm_.pollFd();
  const bool lineEnded = commFd < 0 && std::exchange(lineSeenOpen_, false);
  if (keyboardEnded || lineEnded) return;

  fds_.clear();
  if (keyboard.pollFd() >= 0) fds_.push_back({keyboard.pollFd(), POLLIN, 0});
  if (withWatch && watch_) {
    if (watch_->pollFd() >= 0) {
      fds_.push_back({watch_->pollFd(), POLLIN, 0});
    } else if (int rest = watch_->msOfRest(); rest > 0 && rest < timeout) {
      timeout = rest;  // what came during the rest is taken when it ends
    }
    if (int look = watch_->msUntilLook(); look >= 0 && look < timeout) timeout = look;
  }
  if (commFd != deadCommFd_) deadCommFd_ = -1;
  bool pollComm = commFd >= 0 && commFd != deadCommFd_;
  const std::size_t lineAt = fds_.size();
  if (pollComm) fds_.push_back({commFd, POLLIN, 0});
  const std::size_t extraAt = fds_.size();
  if (extra_) extra_->addPollFds(fds_);
  const int ready = pollFor(fds_.data(), fds_.size(), timeout);  // EINTR: a signal ends the wait too
  if (extra_) extra_->serve(fds_.data() + extraAt, fds_.size() - extraAt);
  if (ready <= 0 || !pollComm) return;
  // A hung-up line stays readable-as-closed for ever; the carrier check finds it lost, so later
  // waits leave it out rather than wake at once each time.
  const short seen = fds_[lineAt].revents;
  if ((seen & (POLLHUP | POLLERR | POLLNVAL)) && !(seen & POLLIN)) deadCommFd_ = commFd;
}

int HostWaiter::pollFor(pollfd* fds, nfds_t count, int timeoutMs) const {
  return signals_ ? signals_->pollUnlessEndRequested(fds, count, timeoutMs) : ::poll(fds, count, timeoutMs);
}

void HostWaiter::waitForLine(int timeoutMs) {
  // The question the caller's terminal is to answer goes out before the wait, as all output does.
  comm_.flushOutput();
  console_.present();
  if (timeoutMs <= 0) return;
  // Without a line to watch nothing can arrive: the wait lasts its time rather than return at once.
  pollfd line{comm_.pollFd(), POLLIN, 0};
  pollFor(&line, line.fd >= 0 ? 1 : 0, timeoutMs);
}

void HostWaiter::sleepMs(int ms) {
  comm_.flushOutput();
  console_.present();
  if (ms <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace kivot
