#include "platform/comm/line_address.h"

#include <charconv>
#include <cstdlib>

namespace kivot {

namespace {

// A handle number: decimal digits only, no sign, no blanks, within int.
bool parseHandle(std::string_view digits, int& fd) {
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  return ec == std::errc() && end == digits.data() + digits.size();
}

LineAddress invalid(int port, std::string_view value, std::string_view why) {
  LineAddress address;
  address.kind = LineAddress::Kind::Invalid;
  address.reason = portVariable(port) + "=\"" + std::string(value) + "\": " + std::string(why);
  return address;
}

}  // namespace

std::string portVariable(int port) { return "KIVOT_COM" + std::to_string(port); }

LineAddress parseLineAddress(int port, std::string_view value) {
  LineAddress address;
  if (port == 0) return address;
  if (port < 0) return invalid(port, value, "there is no such port");
  if (value.empty()) {
    address.kind = LineAddress::Kind::Device;
    address.path = "/dev/ttyS" + std::to_string(port - 1);
    return address;
  }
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
    if (!parseHandle(value.substr(prefix.size()), fd)) {
      return invalid(port, value, "the handle must be a number of 0 or more");
    }
    address.kind = kind;
    address.inFd = address.outFd = fd;
    return address;
  }
  if (value.front() == '/') {
    address.kind = LineAddress::Kind::Device;
    address.path = std::string(value);
    return address;
  }
  return invalid(port, value, "expected a device path, fd:<handle>, telnet:<handle> or stdio");
}

LineAddress lineAddressForPort(int port) {
  const char* value = port > 0 ? std::getenv(portVariable(port).c_str()) : nullptr;
  return parseLineAddress(port, value ? value : "");
}

}  // namespace kivot
