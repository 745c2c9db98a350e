#include "door/caller_line.h"

#include "platform/comm/line_kinds.h"
#include "platform/comm/tcp_connect.h"

namespace kivot::door {

LineAddress lineOfPort(int port, const EnvironmentLookup& environment) {
  const char* value = port > 0 ? environment(portVariable(port).c_str()) : nullptr;
  // Set but empty is a value that names no line, not the port's own device.
  if (value && !*value) return parseLineValue(portVariable(port), value);
  return parseLineAddress(port, value ? value : "");
}

CallerLine chooseCallerLine(int port, const StartSettings& settings, const std::optional<LineAddress>& dropFileLine,
                            std::string_view dropFilePath, const EnvironmentLookup& environment) {
  CallerLine caller;
  if (port == 0) return caller;
  if (settings.line) {
    caller.line = *settings.line;
    caller.source = "KIVOT_LINE";
  } else if (dropFileLine) {
    caller.line = *dropFileLine;
    caller.source = std::string(dropFilePath);
  } else {
    caller.line = lineOfPort(port, environment);
    caller.source = portVariable(port);
  }
  if (caller.line.kind == LineAddress::Kind::Invalid)
    caller.problem = caller.line.reason;
  else if (auto problem = inheritedHandleProblem(caller.line))
    caller.problem = caller.source + ": " + *problem;
  if (!caller.problem.empty()) caller.line = {};
  return caller;
}

void connectCallerLine(CallerLine& caller) {
  LineAddress& line = caller.line;
  if (!caller.problem.empty()) return;
  if (auto problem = openDeviceLine(line)) {
    caller.problem = caller.source + ": " + *problem;
    line = {};
    return;
  }
  if (line.kind != LineAddress::Kind::Tcp) return;
  TcpConnection connection = connectTcp(line.host, line.tcpPort);
  if (connection.fd < 0) {
    caller.problem = caller.source + ": " + connection.error;
    line = {};
    return;
  }
  line.inFd = line.outFd = connection.fd;
}

}  // namespace kivot::door
