#include "platform/end_signals.h"

#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

#include "platform/signal_chain.h"

namespace kivot {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kEndSignals);

struct EndSlot {
  volatile sig_atomic_t requested = 0;
  const EndSignals* owner = nullptr;
  bool installed[kSignalCount]{};
  struct sigaction previous[kSignalCount]{};
};
constinit EndSlot gEnd;

void onEndSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const struct sigaction previous = gEnd.previous[signalIndex(kEndSignals, sig)];
  // A terminal's hang-up that another handler answers (the console going headless, the caller's
  // line found lost) is theirs; the first request of any other kind is ours to answer.
  const bool handledElsewhere = isKernelHangup(sig, info) && handlesSignal(previous);
  if (!handledElsewhere && gEnd.requested == 0) {
    gEnd.requested = sig;  // the wait this interrupts ends, and the program looks
  } else {
    passSignalOn(previous, sig, info, context);
  }
  errno = savedErrno;
}

}  // namespace

void EndSignals::arm() {
  if (gEnd.owner != nullptr) return;
  gEnd.requested = 0;
  const struct sigaction act = handlerAction(onEndSignal, kEndSignals);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current{};
    sigaction(kEndSignals[i], nullptr, &current);
    gEnd.installed[i] = !ignoresSignal(current) && sigaction(kEndSignals[i], &act, &gEnd.previous[i]) == 0;
  }
  gEnd.owner = this;
}

void EndSignals::disarm() {
  if (gEnd.owner != this) return;
  putBackHandlers(kEndSignals, gEnd.installed, gEnd.previous, onEndSignal);
  gEnd.requested = 0;
  gEnd.owner = nullptr;
}

int EndSignals::requested() const { return gEnd.owner == this ? gEnd.requested : 0; }

}  // namespace kivot
