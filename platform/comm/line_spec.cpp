#include "platform/comm/line_spec.h"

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

LineSpec invalid(int port, std::string_view value, std::string_view why) {
  LineSpec spec;
  spec.kind = LineSpec::Kind::Invalid;
  spec.reason = portVariable(port) + "=\"" + std::string(value) + "\": " + std::string(why);
  return spec;
}

}  // namespace

std::string portVariable(int port) { return "KIVOT_COM" + std::to_string(port); }

LineSpec parseLineSpec(int port, std::string_view value) {
  LineSpec spec;
  if (port == 0) return spec;
  if (port < 0) return invalid(port, value, "there is no such port");
  if (value.empty()) {
    spec.kind = LineSpec::Kind::Device;
    spec.path = "/dev/ttyS" + std::to_string(port - 1);
    return spec;
  }
  if (value == "stdio") {
    spec.kind = LineSpec::Kind::Stdio;
    spec.inFd = 0;
    spec.outFd = 1;
    return spec;
  }
  for (auto [prefix, kind] : {std::pair{std::string_view("fd:"), LineSpec::Kind::Handle},
                              std::pair{std::string_view("telnet:"), LineSpec::Kind::Telnet}}) {
    if (value.substr(0, prefix.size()) != prefix) continue;
    int fd = -1;
    if (!parseHandle(value.substr(prefix.size()), fd)) {
      return invalid(port, value, "the handle must be a number of 0 or more");
    }
    spec.kind = kind;
    spec.inFd = spec.outFd = fd;
    return spec;
  }
  if (value.front() == '/') {
    spec.kind = LineSpec::Kind::Device;
    spec.path = std::string(value);
    return spec;
  }
  return invalid(port, value, "expected a device path, fd:<handle>, telnet:<handle> or stdio");
}

LineSpec lineSpecForPort(int port) {
  const char* value = port > 0 ? std::getenv(portVariable(port).c_str()) : nullptr;
  return parseLineSpec(port, value ? value : "");
}

}  // namespace kivot
