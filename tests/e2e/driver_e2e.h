#pragma once
// Running the drivertest tool under the harness, and reading the console as the SysOp last saw it.

#include <memory>
#include <string>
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

// The console's screen just before the program put the terminal back at its end (leaving the
// alternate screen, which hides what was drawn there).
inline std::unique_ptr<VtScreen> consoleBeforeRestore(const Program& p) {
  const std::string& raw = p.consoleBytes();
  const auto restore = raw.rfind("\x1b[?1049l");
  auto screen = std::make_unique<VtScreen>(25, 80);
  screen->feed(std::string_view(raw).substr(0, restore == std::string::npos ? raw.size() : restore));
  return screen;
}

}  // namespace kivot::e2e
