#include "platform/screen/terminal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "platform/fd_io.h"

namespace kivot {

namespace {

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

bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

}  // namespace

// Signal handler context: write(2), poll(2) and tcsetattr(3) only.
void TerminalGuard::putBack(void* data) {
  const ForSignals& t = *static_cast<const ForSignals*>(data);
  if (!t.entered) return;
  writeSequence(t.outFd, t.leave);
  tcsetattr(t.inFd, TCSANOW, &t.saved);
}

// Continued in the background, touching the terminal would only stop the program once more.
void TerminalGuard::takeAgain(void* data) {
  ForSignals& t = *static_cast<ForSignals*>(data);
  if (!t.entered || !inForeground(t.inFd)) return;
  tcsetattr(t.inFd, TCSANOW, &t.raw);
  writeSequence(t.outFd, t.enter);
  t.continued = 1;
}

TerminalGuard::TerminalGuard(SignalHub* signals, int inFd, int outFd, TerminalKind kind)
    : inFd_(inFd), outFd_(outFd), kind_(kind) {
  if (tcgetattr(inFd_, &saved_) != 0) return;
  active_ = true;
  forSignals_.inFd = inFd_;
  forSignals_.outFd = outFd_;
  forSignals_.saved = saved_;
  forSignals_.raw = rawModes();
  forSignals_.enter = enterSequence(kind_);
  forSignals_.leave = leaveSequence(kind_);
  registration_.set(signals,
                    {.putBack = putBack, .takeAgain = takeAgain, .data = &forSignals_, .ownerNoticesHangup = true});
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
  forSignals_.entered = 1;
}

void TerminalGuard::leave() {
  forSignals_.entered = 0;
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
  if (!forSignals_.continued) return false;
  forSignals_.continued = 0;
  return true;
}

void TerminalGuard::abandon() {
  if (!active_) return;
  active_ = false;
  entered_ = false;
  forSignals_.entered = 0;
  registration_.reset();
}

}  // namespace kivot
