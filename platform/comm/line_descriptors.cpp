#include "platform/comm/line_descriptors.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

namespace kivot {

namespace {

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

void applySettings(termios& raw, const LineSettings& line) {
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

}  // namespace

void LineDescriptors::take(const LineEnds& ends, const LineSettings& settings) {
  ends_ = ends;
  prepare(ends_.inFd, settings);
  if (ends_.outFd != ends_.inFd) prepare(ends_.outFd, settings);
  inSocket_ = isSocketFd(ends_.inFd);
  outSocket_ = isSocketFd(ends_.outFd);
  if (isTerminal(ends_.inFd) && ::ioctl(ends_.inFd, TIOCMGET, &modemFound_) == 0) modemLines_ = true;
}

// Raw mode on a terminal, non-blocking I/O on anything but a socket. What is changed is noted first.
void LineDescriptors::prepare(int fd, const LineSettings& settings) {
  Saved s;
  s.fd = fd;
  if (isTerminal(fd) && ::tcgetattr(fd, &s.settings) == 0) {
    s.haveTermios = true;
    termios raw = s.settings;
    ::cfmakeraw(&raw);  // 8 bits, no parity; speed, CLOCAL and hardware flow control as found
    raw.c_cflag |= CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (ends_.device) applySettings(raw, settings);
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  if (!isSocketFd(fd)) {
    s.statusFlags = ::fcntl(fd, F_GETFL);
    if (s.statusFlags >= 0) ::fcntl(fd, F_SETFL, s.statusFlags | O_NONBLOCK);
  }
  if (saved_.count < std::size(saved_.lines)) saved_.lines[saved_.count++] = s;
}

void LineDescriptors::putBack(void* data) {
  const SavedLines& f = *static_cast<const SavedLines*>(data);
  // In reverse: input and output may be one terminal, or one open file, noted twice.
  for (std::size_t i = f.count; i-- > 0;) {
    const Saved& line = f.lines[i];
    if (line.haveTermios) ::tcsetattr(line.fd, TCSANOW, &line.settings);
    if (line.statusFlags >= 0) ::fcntl(line.fd, F_SETFL, line.statusFlags);
  }
}

void LineDescriptors::release() {
  putBack(&saved_);
  if (modemLines_) {
    for (int line : {TIOCM_DTR, TIOCM_RTS}) {
      ::ioctl(ends_.inFd, (modemFound_ & line) ? TIOCMBIS : TIOCMBIC, &line);
    }
  }
  if (ends_.ownsFd) ::close(ends_.inFd);
  *this = LineDescriptors();
}

bool LineDescriptors::inTerminal() const { return ends_.inFd >= 0 && isTerminal(ends_.inFd); }

ssize_t LineDescriptors::receive(char* buffer, std::size_t size) const {
  return inSocket_ ? ::recv(ends_.inFd, buffer, size, MSG_DONTWAIT) : ::read(ends_.inFd, buffer, size);
}

bool LineDescriptors::carrierOff() const {
  int lines = 0;
  return modemLines_ && ::ioctl(ends_.inFd, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CAR);
}

void LineDescriptors::setDtr(bool on) const {
  int line = TIOCM_DTR;
  ::ioctl(ends_.inFd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace kivot
