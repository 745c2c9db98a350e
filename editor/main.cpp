// kivotcfg: the configuration editor of the KIVOT door. No arguments; RA locates CONFIG.RA and
// FLAXU the KIVOT.CFG it edits.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <string_view>

#include "editor/editor.h"
#include "formats/cp437.h"
#include "platform/host_platform.h"

int main() {
  kivot::editor::EditorOutcome outcome;
  try {
    kivot::HostPlatform host;
    outcome = kivot::editor::runEditor(host.platform(), [](const char* name) { return std::getenv(name); });
  } catch (const kivot::ProgramEnd& end) {
    return end.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivotcfg: %s\n", e.what());
    return kivot::editor::kExitFailure;
  }
  // The console is closed now and the terminal back on its normal screen. Line by line: the
  // conversion would turn a line break into its CP437 glyph.
  std::string_view note = outcome.failureNote;
  while (!note.empty()) {
    std::size_t end = std::min(note.find('\n'), note.size());
    std::fprintf(stderr, "%s\n", kivot::cp437ToUtf8(note.substr(0, end)).c_str());
    note.remove_prefix(std::min(end + 1, note.size()));
  }
  return outcome.exitCode;
}
