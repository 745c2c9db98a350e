#include "platform/comm/line_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace kivot {

namespace {

// A number: decimal digits only, no sign, no blanks, within int.
bool parseNumber(std::string_view digits, int& n) {
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size();
}

LineAddress invalid(std::string_view source, std::string_view value, std::string_view why) {
  LineAddress address;
  address.kind = LineAddress::Kind::Invalid;
  address.reason = std::string(source) + "=\"" + std::string(value) + "\": " + std::string(why);
  return address;
}

// "HOST:PORT", the host a name, an IPv4 address or an IPv6 address in brackets.
LineAddress parseTcp(std::string_view source, std::string_view value, std::string_view rest) {
  auto colon = rest.rfind(':');
  int port = 0;
  if (colon == std::string_view::npos || !parseNumber(rest.substr(colon + 1), port) || port < 1 ||
      port > 65535)
    return invalid(source, value, "expected tcp:<host>:<port>, the port a number from 1 to 65535");
  std::string_view host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.find_first_of(" []") != std::string_view::npos)
    return invalid(source, value, "expected tcp:<host>:<port>, with a host name or address");
  LineAddress address;
  address.kind = LineAddress::Kind::Tcp;
  address.host = std::string(host);
  address.tcpPort = port;
  return address;
}

}  // namespace

std::string portVariable(int port) { return "KIVOT_COM" + std::to_string(port); }

LineAddress parseLineValue(std::string_view source, std::string_view value) {
  LineAddress address;
  if (value == "stdio") {
    address.kind = LineAddress::Kind::Stdio;
    address.inFd = 0;
    address.outFd = 1;
    return address;
  }
  for (auto [prefix, kind] : {std::pair{std::string_view("fd:"), LineAddress::Kind::Handle},
                              std::pair{std::string_view("telnet:"), LineAddress::Kind::Telnet}}) {
    if (value.substr(0, prefix.size()) != prefix) continue;
    int fd = -1;
    if (!parseNumber(value.substr(prefix.size()), fd)) {
      return invalid(source, value, "the handle must be a number of 0 or more");
    }
    address.kind = kind;
    address.inFd = address.outFd = fd;
    return address;
  }
  if (value.substr(0, 4) == "tcp:") return parseTcp(source, value, value.substr(4));
  if (!value.empty() && value.front() == '/') {
    address.kind = LineAddress::Kind::Device;
    address.path = std::string(value);
    return address;
  }
  return invalid(source, value,
                 "expected a device path, fd:<handle>, telnet:<handle>, stdio or tcp:<host>:<port>");
}

LineAddress parseLineAddress(int port, std::string_view value) {
  if (port == 0) return {};
  if (port < 0) return invalid(portVariable(port), value, "there is no such port");
  if (value.empty()) {
    LineAddress address;
    address.kind = LineAddress::Kind::Device;
    address.path = "/dev/ttyS" + std::to_string(port - 1);
    return address;
  }
  return parseLineValue(portVariable(port), value);
}

std::optional<std::string> inheritedHandleProblem(const LineAddress& address) {
  if (!address.inherited()) return std::nullopt;
  for (int fd : {address.inFd, address.outFd}) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) return "handle " + std::to_string(fd) + " of the caller's line is not open";
    // A handle the BBS passed came through exec, which closes the close-on-exec ones: this one is
    // the program's own (the console's terminal, say), never the caller's line.
    if (flags & FD_CLOEXEC) return "handle " + std::to_string(fd) + " of the caller's line was not passed to the door";
  }
  return std::nullopt;
}

// Looked at, not opened: a test open and close of a serial line would drop DTR on a modem whose
// caller is still there.
std::optional<std::string> deviceLineProblem(const LineAddress& address) {
  if (address.kind != LineAddress::Kind::Device) return std::nullopt;
  struct stat st {};
  if (::stat(address.path.c_str(), &st) != 0 || ::access(address.path.c_str(), R_OK | W_OK) != 0)
    return deviceOpenProblem(address.path, errno);
  if (!S_ISCHR(st.st_mode)) return deviceNotTerminalProblem(address.path);
  return std::nullopt;
}

std::string deviceOpenProblem(const std::string& path, int error) {
  return "cannot open the caller's line " + path + ": " + std::strerror(error);
}

std::string deviceNotTerminalProblem(const std::string& path) {
  return path + " is not a terminal device; the caller's line needs one";
}

}  // namespace kivot
