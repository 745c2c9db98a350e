#pragma once
// Which line carries the caller, decided once at the door's start-up and handed to the platform:
// KIVOT_LINE when set (whatever the drop file), else the line the drop file names itself
// (DOOR32.SYS), else the port's KIVOT_COM<n>, else its serial device /dev/ttyS<n-1>. A local
// session (port 0) has no line; the door's start-up gives a port to a local drop file whose line
// KIVOT_LINE names.

#include <optional>
#include <string>
#include <string_view>

#include "door/start_settings.h"
#include "platform/comm/line_address.h"

namespace kivot::door {

struct CallerLine {
  LineAddress line;
  std::string source;   // where the line was named: KIVOT_LINE, KIVOT_COM<n> or the drop file
  std::string problem;  // why the line cannot carry the caller, naming where it was named; empty: it can
};

// `dropFileLine` and `dropFilePath`: what the drop file names, if anything, and the file.
CallerLine chooseCallerLine(int port, const StartSettings& settings, const std::optional<LineAddress>& dropFileLine,
                            std::string_view dropFilePath, const EnvironmentLookup& environment);

// The line of port n as KIVOT_COM<n> names it (unset: /dev/ttyS<n-1>; set but empty names no
// line); port 0 is none.
LineAddress lineOfPort(int port, const EnvironmentLookup& environment);

// Connects a connect-back line (tcp:) and opens a device line now, so that a line that cannot
// carry the caller ends the door at once; other lines are left as they are (their handles were
// looked at by chooseCallerLine). On failure the problem is set.
void connectCallerLine(CallerLine& caller);

}  // namespace kivot::door
