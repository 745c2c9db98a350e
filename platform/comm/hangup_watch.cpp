#include "platform/comm/hangup_watch.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signal_hub.h"

namespace kivot {

bool isControllingTerminal(int fd) { return ::isatty(fd) == 1 && ::tcgetsid(fd) != -1; }

void HangupWatch::start(int inFd, int outFd) {
  watchesSignal_ = signals_ != nullptr && (isControllingTerminal(inFd) || isControllingTerminal(outFd));
  if (signals_ != nullptr) hangupsAtStart_ = signals_->hangups();
}

bool HangupWatch::signalled() const { return watchesSignal_ && signals_->hangups() != hangupsAtStart_; }

HangupWatch::Look HangupWatch::look(int inFd) {
  pollfd p{inFd, POLLIN | POLLRDHUP, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) return Look::HungUp;
  if (r > 0 && (p.revents & POLLIN)) return Look::Readable;
  return Look::Quiet;
}

}  // namespace kivot
