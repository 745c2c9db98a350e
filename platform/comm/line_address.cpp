#include "platform/comm/line_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

namespace kivot {

namespace {

// A handle a BBS passes (fd:, telnet:, DOOR32.SYS) is its caller's socket or terminal; a file, a
// directory, a pipe or a device such as /dev/null is no line. Standard input and output (stdio)
// are taken as the BBS redirected them.
std::optional<std::string> handleTypeProblem(int fd, LineAddress::Kind kind) {
  struct stat st {};
  if (kind == LineAddress::Kind::Stdio || ::fstat(fd, &st) != 0) return std::nullopt;
  if (S_ISSOCK(st.st_mode) || ::isatty(fd) == 1) return std::nullopt;
  const char* what = S_ISREG(st.st_mode)    ? "a file"
                     : S_ISDIR(st.st_mode)  ? "a directory"
                     : S_ISFIFO(st.st_mode) ? "a pipe"
                     : S_ISCHR(st.st_mode)  ? "a device that is no terminal"
                                            : "neither a socket nor a terminal";
  return "handle " + std::to_string(fd) + " of the caller's line is " + what + ", not a socket or a terminal";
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
  const std::optional<int> port = colon == std::string_view::npos ? std::nullopt : plainNumber(rest.substr(colon + 1));
  if (!port || *port < 1 || *port > 65535)
    return invalid(source, value, "expected tcp:<host>:<port>, the port a number from 1 to 65535");
  std::string_view host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.find_first_of(" []") != std::string_view::npos)
    return invalid(source, value, "expected tcp:<host>:<port>, with a host name or address");
  LineAddress address;
  address.kind = LineAddress::Kind::Tcp;
  address.host = std::string(host);
  address.tcpPort = *port;
  return address;
}

}  // namespace

std::string portVariable(int port) { return "KIVOT_COM" + std::to_string(port); }

std::optional<int> plainNumber(std::string_view digits) {
  int n = 0;
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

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
    const std::optional<int> fd = plainNumber(value.substr(prefix.size()));
    if (!fd) return invalid(source, value, "the handle must be a number of 0 or more");
    address.kind = kind;
    address.inFd = address.outFd = *fd;
    return address;
  }
  if (value.substr(0, 4) == "tcp:") return parseTcp(source, value, value.substr(4));
  if (!value.empty() && value.front() == '/') {
    address.kind = LineAddress::Kind::Device;
    address.path = std::string(value);
    return address;
  }
  return invalid(source, value, "expected a device path, fd:<handle>, telnet:<handle>, stdio or tcp:<host>:<port>");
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
    if (auto problem = handleTypeProblem(fd, address.kind)) return problem;
  }
  return std::nullopt;
}

std::string deviceOpenProblem(const std::string& path, int error) {
  return "cannot open the caller's line " + path + ": " + std::strerror(error);
}

std::string deviceNotTerminalProblem(const std::string& path) {
  return path + " is not a terminal device; the caller's line needs one";
}

}  // namespace kivot
