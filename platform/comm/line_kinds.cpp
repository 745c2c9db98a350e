#include "platform/comm/line_kinds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kivot {

namespace {

using Opened = std::optional<LineEnds>;

Opened refused(const LineAddress& address, std::string& problem) {
  problem = address.reason;
  return std::nullopt;
}

// A serial line, USB modem or pseudo-terminal: the door opens it, and it must be a terminal.
Opened device(const LineAddress& address, std::string& problem) {
  int fd = ::open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = deviceOpenProblem(address.path, errno);
    return std::nullopt;
  }
  if (::isatty(fd) != 1) {
    problem = deviceNotTerminalProblem(address.path);
    ::close(fd);
    return std::nullopt;
  }
  return LineEnds{.inFd = fd, .outFd = fd, .ownsFd = true, .device = true};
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
  if (ends) ends->telnet = ends->offers = true;
  return ends;
}

// Connected at start-up; the connection is the kit's to close when its address goes.
Opened tcp(const LineAddress& address, std::string& problem) {
  if (address.inFd < 0) {
    problem = "the caller's line " + address.host + ":" + std::to_string(address.tcpPort) + " is not connected";
    return std::nullopt;
  }
  return LineEnds{.inFd = address.inFd, .outFd = address.inFd};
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

std::optional<LineEnds> openLineEnds(const LineAddress& address, std::string& problem) {
  for (const KindRow& row : kKinds)
    if (row.kind == address.kind) return row.open(address, problem);
  return refused(address, problem);
}

}  // namespace kivot
