#include "platform/comm/line_kinds.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kivot {

namespace {

using Opened = std::optional<LineEnds>;

Opened refused(const LineAddress& address, std::string& problem) {
  problem = address.reason;
  return std::nullopt;
}

// A serial line, USB modem or pseudo-terminal, opened by the door; it must be a terminal, and a
// serial port whose UART is missing answers its first modem-line question with ENXIO or EIO.
// The descriptor, or -1 with the SysOp's words in `problem`.
int openDevice(const std::string& path, std::string& problem) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = deviceOpenProblem(path, errno);
    return -1;
  }
  int lines = 0;
  if (::isatty(fd) != 1) {
    problem = deviceNotTerminalProblem(path);
  } else if (::ioctl(fd, TIOCMGET, &lines) != 0 && (errno == ENXIO || errno == EIO)) {
    problem = deviceOpenProblem(path, errno);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Opened at start-up already (the address keeps it), or opened here and closed at close.
Opened device(const LineAddress& address, std::string& problem) {
  if (address.inFd >= 0) return LineEnds{.inFd = address.inFd, .outFd = address.outFd, .device = true, .ownEnd = true};
  int fd = openDevice(address.path, problem);
  if (fd < 0) return std::nullopt;
  return LineEnds{.inFd = fd, .outFd = fd, .ownsFd = true, .device = true, .ownEnd = true};
}

// A handle passed in by whoever started the door.
Opened inherited(const LineAddress& address, std::string& problem) {
  if (auto why = inheritedHandleProblem(address)) {
    problem = *why;
    return std::nullopt;
  }
  return LineEnds{.inFd = address.inFd, .outFd = address.outFd};
}

Opened telnet(const LineAddress& address, std::string& problem) {
  Opened ends = inherited(address, problem);
  if (ends) {
    ends->telnet = true;
    ends->offers = ends->ownEnd = address.negotiator == LineAddress::Negotiator::Door;
  }
  return ends;
}

// Connected at start-up; the connection is the kit's to close when its address goes.
Opened tcp(const LineAddress& address, std::string& problem) {
  if (address.inFd < 0) {
    problem = "the caller's line " + address.host + ":" + std::to_string(address.tcpPort) + " is not connected";
    return std::nullopt;
  }
  return LineEnds{.inFd = address.inFd, .outFd = address.inFd, .ownEnd = true};
}

struct KindRow {
  LineAddress::Kind kind;
  Opened (*open)(const LineAddress& address, std::string& problem);
};

constexpr KindRow kKinds[] = {
    {LineAddress::Kind::Device, &device}, {LineAddress::Kind::Handle, &inherited},
    {LineAddress::Kind::Telnet, &telnet}, {LineAddress::Kind::Stdio, &inherited},
    {LineAddress::Kind::Tcp, &tcp},
};

}  // namespace

std::optional<std::string> openDeviceLine(LineAddress& address) {
  if (address.kind != LineAddress::Kind::Device || address.inFd >= 0) return std::nullopt;
  std::string problem;
  int fd = openDevice(address.path, problem);
  if (fd < 0) return problem;
  address.inFd = address.outFd = fd;
  return std::nullopt;
}

std::optional<LineEnds> openLineEnds(const LineAddress& address, std::string& problem) {
  for (const KindRow& row : kKinds)
    if (row.kind == address.kind) return row.open(address, problem);
  return refused(address, problem);
}

}  // namespace kivot
