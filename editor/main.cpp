// kivotcfg: the configuration editor of the KIVOT door. No arguments; RA locates CONFIG.RA and
// FLAXU the KIVOT.CFG it edits.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "editor/editor.h"
#include "formats/cp437.h"
#include "platform/host_platform.h"

int main() {
  kivot::editor::EditorOutcome outcome;
  try {
    kivot::HostPlatform host(0);
    outcome = kivot::editor::runEditor(host.platform(), [](const char* name) { return std::getenv(name); });
  } catch (const kivot::ProgramEnd& end) {
    return end.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivotcfg: %s\n", e.what());
    return kivot::editor::kExitFailure;
  }
  // The console is closed now and the terminal back on its normal screen.
  if (!outcome.failureNote.empty()) std::fprintf(stderr, "%s\n", kivot::cp437ToUtf8(outcome.failureNote).c_str());
  return outcome.exitCode;
}
