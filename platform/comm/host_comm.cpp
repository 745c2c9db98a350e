#include "platform/comm/host_comm.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kivot {

namespace {

constexpr std::size_t kReceiveBuffer = 4096;
// A purge reads away at most this much, so a caller who floods the line cannot hold it up.
constexpr std::size_t kPurgeLimit = 64 * 1024;

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// fd is a terminal on the character device rdev.
bool terminalOnDevice(int fd, dev_t rdev) {
  struct stat st {};
  return isTerminal(fd) && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

// Standard input or output is a terminal on the character device rdev.
bool consoleIsDevice(dev_t rdev) {
  return terminalOnDevice(STDIN_FILENO, rdev) || terminalOnDevice(STDOUT_FILENO, rdev);
}

bool retryable(ssize_t n) { return n < 0 && errno == EINTR; }
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

bool isSameTerminal(int fd, const std::string& devicePath) {
  struct stat st {};
  return ::stat(devicePath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && terminalOnDevice(fd, st.st_rdev);
}

HostComm::HostComm(std::chrono::milliseconds stallLimit, SignalHub* signals)
    : stall_(stallLimit), signals_(signals), hangup_(signals) {}

// What the hooks reach (the console, the waiter) may be gone already: the last flush goes without
// them. A program closes the port itself while they still stand.
HostComm::~HostComm() {
  stall_.setWaitHook(nullptr);
  stall_.setEndRequestCheck(nullptr);
  closePort();
  useLine({});
}

void HostComm::useLine(LineAddress line) {
  closePort();
  if (line_.openedAtStart()) ::close(line_.inFd);
  line_ = std::move(line);
}

std::uint16_t HostComm::fossilProbe(int port) { return port != 0 && line_.passedIn() ? kFossilSignature : 0; }

void HostComm::openPort(int port, int& portStatus, int dataBits, int parity, long speed, int flowControl, bool fossil) {
  closePort();
  portStatus = 0;
  if (port == 0 || line_.kind == LineAddress::Kind::None) return;

  open_ = true;
  decoder_ = TelnetDecoder();
  // A caller gone from a socket or pipe must end the call, not the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  std::string problem;
  std::optional<LineEnds> ends = openLineEnds(line_, problem);
  if (!ends) {
    note(problem);
    lose();
    return;
  }
  ends_ = *ends;
  if (fossil && line_.passedIn()) portStatus = kFossilSignature;

  lines_.take(ends_, LineSettings{dataBits, parity, flowControl, speed});

  // Only the controlling terminal brings the kernel's SIGHUP when it hangs up: a lost line, which
  // the hub counts rather than ending the program.
  hangup_.start(lines_.in(), lines_.out());
  registration_.set(signals_, {.putBack = LineDescriptors::putBack,
                               .data = lines_.restoreData(),
                               .ownerNoticesHangup = hangup_.watchesSignal()});

  if (ends_.offers) {
    std::string offers;
    decoder_.offerSession(offers);
    queue(offers);
  }
}

void HostComm::note(const std::string& text) {
  if (noteSink_) return noteSink_(text);
  std::string line = "kivot: " + text + "\n";
  auto n = ::write(STDERR_FILENO, line.data(), line.size());
  (void)n;
}

void HostComm::closePort() {
  if (!open_) return;
  flushOutput();
  registration_.reset();
  lines_.release();
  hangup_.stop();

  ends_ = {};
  open_ = lost_ = carrierWatch_ = hungUp_ = false;
  rx_.clear();
  rxPos_ = 0;
  out_.clear();
}

int HostComm::lineFd() const { return open_ && lines_.inTerminal() ? lines_.in() : -1; }

void HostComm::consume(const char* bytes, std::size_t n, bool keepData) {
  if (!ends_.telnet) {
    if (keepData) rx_.append(bytes, n);
    return;
  }
  std::string data, replies;
  decoder_.decode(std::string_view(bytes, n), data, replies);
  if (keepData) rx_ += data;
  queue(replies);
}

void HostComm::fill() {
  if (!open_ || lost_) return;
  if (rxPos_ == rx_.size()) {
    rx_.clear();
    rxPos_ = 0;
  }
  std::size_t room = kReceiveBuffer - (rx_.size() - rxPos_);
  if (room == 0) return;
  char chunk[kReceiveBuffer];
  ssize_t n;
  do {
    n = lines_.receive(chunk, room);
  } while (retryable(n));
  if (n > 0) {
    consume(chunk, static_cast<std::size_t>(n), true);
  } else if (n == 0 || !wouldBlock()) {
    lose();  // end of file, EIO of a hung-up terminal, a reset connection
  }
}

bool HostComm::dataWaiting() {
  if (rxPos_ == rx_.size()) fill();
  return rxPos_ < rx_.size();
}

std::uint8_t HostComm::readChar() {
  if (!dataWaiting()) return 0;
  return static_cast<std::uint8_t>(rx_[rxPos_++]);
}

void HostComm::purgeInput() {
  rx_.clear();
  rxPos_ = 0;
  if (!open_ || lost_) return;
  if (!ends_.telnet && lines_.inTerminal()) {
    ::tcflush(lines_.in(), TCIFLUSH);
    return;
  }
  // A socket or pipe has no flush: read away what is there. Telnet input still goes through the
  // decoder, so negotiation is answered and a command cut in half stays in step.
  char chunk[kReceiveBuffer];
  for (std::size_t total = 0; total < kPurgeLimit && !lost_;) {
    ssize_t n = lines_.receive(chunk, sizeof chunk);
    if (retryable(n)) continue;
    if (n < 0 && wouldBlock()) return;
    if (n <= 0) {
      lose();
      return;
    }
    consume(chunk, static_cast<std::size_t>(n), false);
    total += static_cast<std::size_t>(n);
  }
}

void HostComm::writeText(std::string_view bytes) {
  if (!open_ || lost_ || bytes.empty()) return;
  if (carrierWatch_ && lines_.carrierOff()) return;
  if (ends_.telnet) {
    TelnetDecoder::appendEscaped(out_.pending(), bytes);
  } else if (out_.goesOutWith(bytes)) {
    // A long text goes out from where it is, behind what was gathered, in the same send.
    out_.flushWith(bytes, [this](std::string_view gathered, std::string_view text) { sendOut(gathered, text); });
    return;
  } else {
    out_.pending() += bytes;
  }
  if (out_.full()) flushOutput();
}

void HostComm::queue(std::string_view bytes) {
  if (!open_ || lost_ || bytes.empty()) return;
  out_.pending() += bytes;
  if (out_.full()) flushOutput();
}

void HostComm::flushOutput() {
  out_.flush([this](std::string_view bytes) { sendOut(bytes); });
}

void HostComm::sendOut(std::string_view first, std::string_view second) {
  if (!lost_ && !stall_.send(lines_.out(), lines_.outSocket(), first, second)) lose();
}

bool HostComm::carrierLost() {
  if (!open_) return false;
  if (lost_) return true;
  if (hangup_.signalled()) {
    lose();
    return true;
  }
  if (lines_.carrierOff()) return true;
  switch (HangupWatch::look(lines_.in())) {
    case HangupWatch::Look::HungUp:
      lose();
      break;
    case HangupWatch::Look::Readable:
      fill();  // finds an end of file or an error that poll does not flag
      break;
    case HangupWatch::Look::Quiet:
      break;
  }
  return lost_;
}

void HostComm::setDtr(bool on) {
  if (!open_) return;
  // What was sent before the hang-up still reaches the caller.
  if (!on) flushOutput();
  if (lines_.modemLines()) {
    lines_.setDtr(on);
    return;
  }
  // A socket has no DTR: dropping it hangs the connection up for good, where the connection is
  // the door's to end. A pseudo-terminal or a pipe has nothing to drop; its other end decides
  // when the call ends, as the BBS does for a handle it passed.
  if (on || hungUp_ || !ends_.ownEnd || !lines_.inSocket()) return;
  ::shutdown(lines_.in(), SHUT_RDWR);
  if (lines_.out() != lines_.in() && lines_.outSocket()) ::shutdown(lines_.out(), SHUT_RDWR);
  hungUp_ = true;
  lose();
}

bool HostComm::lineUsesConsole(const LineAddress& address) {
  switch (address.kind) {
    case LineAddress::Kind::Stdio:
      return true;
    case LineAddress::Kind::Handle:
    case LineAddress::Kind::Telnet: {
      if (address.inFd == STDIN_FILENO || address.inFd == STDOUT_FILENO) return true;
      struct stat st {};
      return ::fstat(address.inFd, &st) == 0 && S_ISCHR(st.st_mode) && consoleIsDevice(st.st_rdev);
    }
    case LineAddress::Kind::Device: {
      // /dev/tty is whichever terminal controls the program.
      struct stat st {};
      if (::stat(address.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0))
        return isControllingTerminal(STDIN_FILENO) || isControllingTerminal(STDOUT_FILENO);
      return isSameTerminal(STDIN_FILENO, address.path) || isSameTerminal(STDOUT_FILENO, address.path);
    }
    default:
      return false;
  }
}

}  // namespace kivot
