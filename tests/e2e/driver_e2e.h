#pragma once
// Running the drivertest tool under the harness, and what the console showed along the way.

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/program.h"

namespace kivot::e2e {

// drivertest with the caller on `caller` (port 1) or in local mode, then `args` (options and steps).
inline RunOptions driverRun(CallerLine caller, std::vector<std::string> args) {
  RunOptions o;
  o.argv = {KIVOT_TOOL_DRIVERTEST, "--port", caller == CallerLine::None ? "0" : "1"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.caller = caller;
  return o;
}

// Whether the console's row ever showed the text, frame by frame (each drawing ends by showing
// the cursor). A message drawn just before the end is gone from the console's last screen: the
// program put the terminal back and left the alternate screen.
inline bool consoleShowed(const Program& p, int row, std::string_view utf8) {
  constexpr std::string_view kFrameEnd = "\x1b[?25h";
  const std::string_view raw = p.consoleBytes();
  VtScreen screen(25, 80);
  for (std::size_t from = 0; from < raw.size();) {
    const auto end = raw.find(kFrameEnd, from);
    const std::size_t to = end == std::string_view::npos ? raw.size() : end + kFrameEnd.size();
    screen.feed(raw.substr(from, to - from));
    if (screen.rowText(row).find(utf8) != std::string::npos) return true;
    from = to;
  }
  return false;
}

}  // namespace kivot::e2e
