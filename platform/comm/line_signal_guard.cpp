#include "platform/comm/line_signal_guard.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/signal_chain.h"

namespace kivot {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);

// What the handler needs. Written only while `armed` is clear, so it is never seen half written.
struct LineSlot {
  volatile sig_atomic_t armed = 0;
  SavedLineModes lines[LineSignalGuard::kMaxLines]{};
  std::size_t count = 0;
  const LineSignalGuard* owner = nullptr;
  bool installed[kSignalCount]{};
  struct sigaction previous[kSignalCount]{};
};
constinit LineSlot gLines;

void restoreLines() {
  // In reverse: input and output may be one terminal, noted twice.
  for (std::size_t i = gLines.count; i-- > 0;) {
    const SavedLineModes& line = gLines.lines[i];
    if (line.haveTermios) tcsetattr(line.fd, TCSANOW, &line.settings);
    if (line.statusFlags >= 0) fcntl(line.fd, F_SETFL, line.statusFlags);
  }
}

void onEndingSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const struct sigaction previous = gLines.previous[signalIndex(kEndingSignals, sig)];
  // The console's terminal hung up and its guard carries on headless: the call goes on too.
  if (gLines.armed && !(isKernelHangup(sig, info) && handlesSignal(previous))) {
    gLines.armed = 0;
    restoreLines();
  }
  passSignalOn(previous, sig, info, context);
  errno = savedErrno;
}

void uninstallHandlers() {
  gLines.armed = 0;
  putBackHandlers(kEndingSignals, gLines.installed, gLines.previous, onEndingSignal);
  gLines.owner = nullptr;
}

}  // namespace

void LineSignalGuard::arm(const SavedLineModes* lines, std::size_t count, bool hangupHandled) {
  if (gLines.owner != nullptr) uninstallHandlers();  // ours chained to ours would never end
  gLines.count = std::min(count, kMaxLines);
  std::copy_n(lines, gLines.count, gLines.lines);
  const struct sigaction act = handlerAction(onEndingSignal, kEndingSignals);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    const int sig = kEndingSignals[i];
    gLines.installed[i] = false;
    if (sig == SIGHUP && hangupHandled) continue;
    struct sigaction current{};
    sigaction(sig, nullptr, &current);
    if (ignoresSignal(current)) continue;  // ends nothing
    gLines.installed[i] = sigaction(sig, &act, &gLines.previous[i]) == 0;
  }
  gLines.owner = this;
  gLines.armed = 1;
}

void LineSignalGuard::disarm() {
  if (gLines.owner == this) uninstallHandlers();
}

}  // namespace kivot
