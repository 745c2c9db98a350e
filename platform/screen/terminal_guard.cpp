#include "platform/screen/terminal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/signal_chain.h"

namespace kivot {

namespace {

// The signals that end a program; the resize, which only has to end the program's wait; and the
// stop and continue of job control, around which the terminal is handed back and taken again.
constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::size_t kSignalCount = std::size(kHandledSignals);
// A terminal that takes none of the mode sequences for this long is not reading (a frozen remote
// session): the program goes on, or ends, without them.
constexpr int kStallMs = 2000;

void writeSequence(int fd, std::string_view bytes) { writeAllWithin(fd, bytes, kStallMs); }

std::string_view enterSequence(TerminalKind kind) {
  // Alternate screen (xterm family), autowrap off so the last column never scrolls the page.
  return kind == TerminalKind::Xterm ? "\x1b[?1049h\x1b[?7l" : "\x1b[?7l";
}

std::string_view leaveSequence(TerminalKind kind) {
  // Colours, cursor shape, cursor, autowrap as they were, then the main screen; the Linux console
  // has no second screen, so the page is cleared instead.
  return kind == TerminalKind::Xterm ? "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l"
                                     : "\x1b[0m\x1b[?0c\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";
}

// What the signal handler needs to put the terminal back. The fields are written only while
// `armed` is clear, so the handler never sees them half written.
struct RestoreSlot {
  volatile sig_atomic_t armed = 0;
  int inFd = -1, outFd = -1;
  termios saved{}, raw{};
  std::string_view enter, leave;
  volatile sig_atomic_t continued = 0;
  const TerminalGuard* owner = nullptr;
  bool installed[kSignalCount]{};
  struct sigaction previous[kSignalCount]{};
};
constinit RestoreSlot gSlot;

bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// A stop (kill -TSTP, or the shell's suspend): the terminal goes back as it was found, then the
// program stops with the default action right here, inside the handler, and carries on from here
// when it is continued.
void onStop() {
  struct sigaction ours{};
  sigaction(SIGTSTP, nullptr, &ours);
  if (gSlot.armed) {
    writeSequence(gSlot.outFd, gSlot.leave);
    tcsetattr(gSlot.inFd, TCSANOW, &gSlot.saved);
  }
  raiseWithDefault(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

// Continued (after a stop of any kind, SIGSTOP included, during which the shell set its own
// modes): raw mode and the program's screen again, unless it was continued in the background,
// where touching the terminal would only stop it once more. The console redraws every cell.
void onContinue() {
  if (!gSlot.armed || !inForeground(gSlot.inFd)) return;
  tcsetattr(gSlot.inFd, TCSANOW, &gSlot.raw);
  writeSequence(gSlot.outFd, gSlot.enter);
  gSlot.continued = 1;
}

void onSignal(int sig, siginfo_t* info, void*) {
  if (sig == SIGWINCH) return;  // the wait ends; the console takes the new size at its next draw
  int savedErrno = errno;
  if (sig == SIGTSTP || sig == SIGCONT) {
    if (sig == SIGTSTP) onStop();
    else onContinue();
    errno = savedErrno;
    return;
  }
  if (isKernelHangup(sig, info)) {
    errno = savedErrno;  // the terminal hung up: the console goes on headless
    return;
  }
  if (gSlot.armed) {
    gSlot.armed = 0;
    writeSequence(gSlot.outFd, gSlot.leave);  // write(2) and poll(2) only: async-signal-safe
    tcsetattr(gSlot.inFd, TCSANOW, &gSlot.saved);
  }
  raiseWithDefault(sig);  // delivered when the handler returns, now with the default action
  errno = savedErrno;
}

void installHandlers() {
  struct sigaction act = handlerAction(onSignal, kHandledSignals);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    int sig = kHandledSignals[i];
    // Other calls than the wait carry on after a resize or a stop as if nothing had happened.
    act.sa_flags = SA_SIGINFO | (sig == SIGWINCH || sig == SIGTSTP || sig == SIGCONT ? SA_RESTART : 0);
    struct sigaction current{};
    sigaction(sig, nullptr, &current);
    // Only signals left at their default; a handler or SIG_IGN of someone else stays.
    gSlot.installed[i] = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
    if (gSlot.installed[i]) sigaction(sig, &act, &gSlot.previous[i]);
  }
}

void uninstallHandlers() { putBackHandlers(kHandledSignals, gSlot.installed, gSlot.previous, onSignal); }

}  // namespace

TerminalGuard::TerminalGuard(int inFd, int outFd, TerminalKind kind) : inFd_(inFd), outFd_(outFd), kind_(kind) {
  if (tcgetattr(inFd_, &saved_) != 0) return;
  active_ = true;
  if (gSlot.owner != nullptr) {
    gSlot.armed = 0;
    uninstallHandlers();
  }
  gSlot.owner = this;
  gSlot.inFd = inFd_;
  gSlot.outFd = outFd_;
  gSlot.saved = saved_;
  gSlot.raw = rawModes();
  gSlot.enter = enterSequence(kind_);
  gSlot.leave = leaveSequence(kind_);
  installHandlers();
  enter();
}

TerminalGuard::~TerminalGuard() {
  if (!active_) return;
  leave();
  abandon();
}

termios TerminalGuard::rawModes() const {
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void TerminalGuard::enter() {
  termios raw = rawModes();
  tcsetattr(inFd_, TCSANOW, &raw);
  writeSequence(outFd_, enterSequence(kind_));
  entered_ = true;
  if (gSlot.owner == this) gSlot.armed = 1;
}

void TerminalGuard::leave() {
  if (gSlot.owner == this) gSlot.armed = 0;
  if (!entered_) return;
  entered_ = false;
  writeSequence(outFd_, leaveSequence(kind_));
  tcsetattr(inFd_, TCSANOW, &saved_);
}

void TerminalGuard::suspend() {
  if (active_) leave();
}

void TerminalGuard::resume() {
  if (active_ && !entered_) enter();
}

bool TerminalGuard::takeContinued() {
  if (gSlot.owner != this || !gSlot.continued) return false;
  gSlot.continued = 0;
  return true;
}

void TerminalGuard::abandon() {
  if (!active_) return;
  active_ = false;
  entered_ = false;
  if (gSlot.owner != this) return;
  gSlot.armed = 0;
  uninstallHandlers();
  gSlot.owner = nullptr;
}

}  // namespace kivot
