// kivotcfg: the configuration editor of the KIVOT door. Without arguments the full-screen editor;
// RA locates CONFIG.RA and FLAXU the KIVOT.CFG it edits. The options of editor/command_line.h
// make it a tool for scripts instead.

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <iostream>
#include <span>
#include <string_view>

#include "editor/command_line.h"
#include "editor/editor.h"
#include "formats/cp437.h"
#include "platform/host_platform.h"

namespace {

// Line by line: the conversion would turn a line break into its CP437 glyph.
void printNote(std::string_view note) {
  while (!note.empty()) {
    std::size_t end = std::min(note.find('\n'), note.size());
    std::fprintf(stderr, "%s\n", kivot::cp437ToUtf8(note.substr(0, end)).c_str());
    note.remove_prefix(std::min(end + 1, note.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const kivot::editor::EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
  std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  try {
    if (auto status = kivot::editor::runCommandLine({arguments, environment, std::cin, std::cout, std::cerr}))
      return *status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivotcfg: %s\n", e.what());
    return kivot::editor::kExitFailure;
  }

  kivot::editor::EditorOutcome outcome;
  try {
    kivot::HostPlatform host;
    outcome = kivot::editor::runEditor(host.platform(), environment);
  } catch (const kivot::ProgramEnd& end) {
    return end.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivotcfg: %s\n", e.what());
    return kivot::editor::kExitFailure;
  }
  // The console is closed now and the terminal back on its normal screen.
  printNote(outcome.failureNote);
  printNote(outcome.leavingNote);
  return outcome.exitCode;
}
