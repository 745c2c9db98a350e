#include "platform/comm/host_comm.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/fd_io.h"

namespace kivot {

namespace {

constexpr std::size_t kReceiveBuffer = 4096;
// A purge reads away at most this much, so a caller who floods the line cannot hold it up.
constexpr std::size_t kPurgeLimit = 64 * 1024;

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool isSocketFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

struct SpeedCode {
  long bps;
  speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// fd is a terminal on the character device rdev.
bool terminalOnDevice(int fd, dev_t rdev) {
  struct stat st {};
  return isTerminal(fd) && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

// Standard input or output is a terminal on the character device rdev.
bool consoleIsDevice(dev_t rdev) {
  return terminalOnDevice(STDIN_FILENO, rdev) || terminalOnDevice(STDOUT_FILENO, rdev);
}

// The program's controlling terminal (tcgetsid answers for no other).
bool isControllingTerminal(int fd) { return isTerminal(fd) && ::tcgetsid(fd) != -1; }

bool retryable(ssize_t n) { return n < 0 && errno == EINTR; }
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

bool isSameTerminal(int fd, const std::string& devicePath) {
  struct stat st {};
  return ::stat(devicePath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && terminalOnDevice(fd, st.st_rdev);
}

HostComm::HostComm(std::chrono::milliseconds stallLimit, SignalHub* signals)
    : stallLimit_(stallLimit), signals_(signals) {}

// What the hooks reach (the console, the waiter) may be gone already: the last flush goes without
// them. A program closes the port itself while they still stand.
HostComm::~HostComm() {
  outputWaitHook_ = nullptr;
  endRequestCheck_ = nullptr;
  closePort();
  useLine({});
}

void HostComm::useLine(LineAddress line) {
  closePort();
  if (line_.kind == LineAddress::Kind::Tcp && line_.inFd >= 0) ::close(line_.inFd);
  line_ = std::move(line);
}

std::uint16_t HostComm::fossilProbe(int port) {
  return port != 0 && line_.passedIn() ? kFossilSignature : 0;
}

void HostComm::openPort(int port, int& portStatus, int dataBits, int parity, long speed,
                        int flowControl, bool fossil) {
  closePort();
  portStatus = 0;
  if (port == 0 || line_.kind == LineAddress::Kind::None) return;
  const LineAddress& address = line_;

  open_ = true;
  decoder_ = TelnetDecoder();
  telnet_ = address.kind == LineAddress::Kind::Telnet;
  // A caller gone from a socket or pipe must end the call, not the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  if (!attach(address)) {
    lose();
    return;
  }
  if (fossil && address.passedIn()) portStatus = kFossilSignature;

  LineSettings line{dataBits, parity, flowControl, speed, address.kind == LineAddress::Kind::Device};
  prepare(inFd_, line);
  if (outFd_ != inFd_) prepare(outFd_, line);
  inSocket_ = isSocketFd(inFd_);
  outSocket_ = isSocketFd(outFd_);

  if (isTerminal(inFd_) && ::ioctl(inFd_, TIOCMGET, &modemFound_) == 0) modemLines_ = true;

  // Only the controlling terminal brings the kernel's SIGHUP when it hangs up: a lost line, which
  // the hub counts rather than ending the program.
  watchHangup_ = signals_ != nullptr && (isControllingTerminal(inFd_) || isControllingTerminal(outFd_));
  if (signals_ != nullptr) hangupsAtOpen_ = signals_->hangups();
  registration_.set(signals_, {.putBack = putBack, .data = &saved_, .ownerNoticesHangup = watchHangup_});

  if (telnet_) {
    std::string offers;
    decoder_.offerSession(offers);
    queue(offers);
  }
}

// Signal handler context: tcsetattr(3) and fcntl(2) only.
void HostComm::putBack(void* data) {
  const SavedLines& f = *static_cast<const SavedLines*>(data);
  // In reverse: input and output may be one terminal, or one open file, noted twice.
  for (std::size_t i = f.count; i-- > 0;) {
    const Saved& line = f.lines[i];
    if (line.haveTermios) ::tcsetattr(line.fd, TCSANOW, &line.settings);
    if (line.statusFlags >= 0) ::fcntl(line.fd, F_SETFL, line.statusFlags);
  }
}

void HostComm::note(const std::string& text) {
  if (noteSink_) return noteSink_(text);
  std::string line = "kivot: " + text + "\n";
  auto n = ::write(STDERR_FILENO, line.data(), line.size());
  (void)n;
}

bool HostComm::attach(const LineAddress& address) {
  switch (address.kind) {
    case LineAddress::Kind::Invalid:
      note(address.reason);
      return false;
    case LineAddress::Kind::Device: {
      int fd = ::open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        note(deviceOpenProblem(address.path, errno));
        return false;
      }
      if (!isTerminal(fd)) {
        note(deviceNotTerminalProblem(address.path));
        ::close(fd);
        return false;
      }
      inFd_ = outFd_ = fd;
      ownsFd_ = true;
      return true;
    }
    case LineAddress::Kind::Tcp:
      if (address.inFd < 0) {
        note("the caller's line " + address.host + ":" + std::to_string(address.tcpPort) + " is not connected");
        return false;
      }
      inFd_ = outFd_ = address.inFd;
      return true;
    default:
      if (auto problem = inheritedHandleProblem(address)) {
        note(*problem);
        return false;
      }
      inFd_ = address.inFd;
      outFd_ = address.outFd;
      return true;
  }
}

// Raw mode on a terminal, non-blocking I/O on anything but a socket (sockets take MSG_DONTWAIT per
// call, which leaves the descriptor shared with the BBS as it is). What is changed is noted first.
void HostComm::prepare(int fd, const LineSettings& line) {
  Saved s;
  s.fd = fd;
  if (isTerminal(fd) && ::tcgetattr(fd, &s.settings) == 0) {
    s.haveTermios = true;
    termios raw = s.settings;
    ::cfmakeraw(&raw);  // 8 bits, no parity; speed, CLOCAL and hardware flow control as found
    raw.c_cflag |= CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (line.device) {
      for (auto [bps, code] : kSpeeds) {
        if (bps == line.speed) ::cfsetspeed(&raw, code);
      }
      if (line.dataBits >= 5 && line.dataBits <= 8) {
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[line.dataBits - 5];
      }
      if (line.parity == 1) raw.c_cflag |= PARENB | PARODD;
      if (line.parity == 2) raw.c_cflag |= PARENB;
      if (line.flowControl & 1) raw.c_iflag |= IXON | IXOFF;
      if (line.flowControl & 2) raw.c_cflag |= CRTSCTS;
    }
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  if (!isSocketFd(fd)) {
    s.statusFlags = ::fcntl(fd, F_GETFL);
    if (s.statusFlags >= 0) ::fcntl(fd, F_SETFL, s.statusFlags | O_NONBLOCK);
  }
  if (saved_.count < std::size(saved_.lines)) saved_.lines[saved_.count++] = s;
}

void HostComm::closePort() {
  if (!open_) return;
  flushOutput();
  registration_.reset();
  putBack(&saved_);
  if (modemLines_) {
    for (int line : {TIOCM_DTR, TIOCM_RTS}) {
      ::ioctl(inFd_, (modemFound_ & line) ? TIOCMBIS : TIOCMBIC, &line);
    }
  }
  if (ownsFd_) ::close(inFd_);

  saved_ = {};
  open_ = lost_ = carrierWatch_ = telnet_ = hungUp_ = ownsFd_ = modemLines_ = watchHangup_ = false;
  inSocket_ = outSocket_ = false;
  inFd_ = outFd_ = -1;
  rx_.clear();
  rxPos_ = 0;
  tx_.clear();
}

int HostComm::lineFd() const { return open_ && inFd_ >= 0 && isTerminal(inFd_) ? inFd_ : -1; }

void HostComm::consume(const char* bytes, std::size_t n, bool keepData) {
  if (!telnet_) {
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
    n = inSocket_ ? ::recv(inFd_, chunk, room, MSG_DONTWAIT) : ::read(inFd_, chunk, room);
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
  if (!telnet_ && isTerminal(inFd_)) {
    ::tcflush(inFd_, TCIFLUSH);
    return;
  }
  // A socket or pipe has no flush: read away what is there. Telnet input still goes through the
  // decoder, so negotiation is answered and a command cut in half stays in step.
  char chunk[kReceiveBuffer];
  for (std::size_t total = 0; total < kPurgeLimit && !lost_;) {
    ssize_t n = inSocket_ ? ::recv(inFd_, chunk, sizeof chunk, MSG_DONTWAIT)
                          : ::read(inFd_, chunk, sizeof chunk);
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
  if (carrierWatch_ && modemLines_) {
    int lines = 0;
    if (::ioctl(inFd_, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CAR)) return;
  }
  if (telnet_) {
    TelnetDecoder::appendEscaped(tx_, bytes);
  } else {
    tx_ += bytes;
  }
  if (tx_.size() >= kGatherLimit) flushOutput();
}

void HostComm::queue(std::string_view bytes) {
  if (!open_ || lost_ || bytes.empty()) return;
  tx_ += bytes;
  if (tx_.size() >= kGatherLimit) flushOutput();
}

void HostComm::flushOutput() {
  if (tx_.empty()) return;
  // Sent from a buffer of its own, so that the hooks the send may call can never change what is
  // being sent; its memory comes back for the next gathering.
  std::string out;
  out.swap(tx_);
  writeRaw(out);
  out.clear();
  if (tx_.empty()) tx_.swap(out);
}

// Sends everything, waiting while the line is slow. The stall limit counts from the last byte
// that went out, so a slow line is waited for and a dead one is given up.
void HostComm::writeRaw(std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + stallLimit_;
  bool waited = false;
  while (!bytes.empty() && !lost_) {
    ssize_t n = outSocket_ ? ::send(outFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                           : ::write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = Clock::now() + stallLimit_;
      continue;
    }
    if (retryable(n)) continue;
    if (n == 0 || !wouldBlock()) {
      lose();  // EPIPE, EIO, ECONNRESET
      return;
    }
    const int left = msUntil(deadline);
    if (left == 0) {
      lose();  // nothing went out for the whole stall limit: the caller stopped reading
      return;
    }
    if (!waited && outputWaitHook_) outputWaitHook_();
    waited = true;
    if (endRequestCheck_ && endRequestCheck_()) {
      lose();  // the program is ending: nothing more goes out
      return;
    }
    pollfd p{outFd_, POLLOUT, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (r > 0 && !(p.revents & POLLOUT))) {
      lose();  // POLLHUP, POLLERR or POLLNVAL without room to write
      return;
    }
  }
}

bool HostComm::carrierLost() {
  if (!open_) return false;
  if (lost_) return true;
  if (watchHangup_ && signals_->hangups() != hangupsAtOpen_) lose();
  if (!lost_ && modemLines_) {
    int lines = 0;
    if (::ioctl(inFd_, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CAR)) return true;
  }
  if (!lost_) {
    pollfd p{inFd_, POLLIN | POLLRDHUP, 0};
    int r;
    do {
      r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
      lose();
    } else if (r > 0 && (p.revents & POLLIN)) {
      fill();  // finds an end of file or an error that poll does not flag
    }
  }
  return lost_;
}

void HostComm::setDtr(bool on) {
  if (!open_) return;
  // What was sent before the hang-up still reaches the caller.
  if (!on) flushOutput();
  if (modemLines_) {
    int line = TIOCM_DTR;
    ::ioctl(inFd_, on ? TIOCMBIS : TIOCMBIC, &line);
    return;
  }
  // A socket has no DTR: dropping it hangs the connection up for good. A pseudo-terminal or a pipe
  // has nothing to drop; its other end decides when the call ends.
  if (on || hungUp_ || !inSocket_) return;
  ::shutdown(inFd_, SHUT_RDWR);
  if (outFd_ != inFd_ && outSocket_) ::shutdown(outFd_, SHUT_RDWR);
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
