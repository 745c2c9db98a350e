// kivotcfg: the configuration editor of the KIVOT door. Without arguments the full-screen editor;
// RA locates CONFIG.RA and FLAXU the KIVOT.CFG it edits. The options of editor/command_line.h
// make it a tool for scripts instead.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <span>
#include <string_view>

#include "edge/program_edge.h"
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
  using namespace kivot;
  const files::EnvironmentLookup environment = files::processEnvironment();
  std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  return edge::guarded("kivotcfg", std::cerr, [&] {
    if (auto status = editor::runCommandLine({arguments, environment, std::cin, std::cout, std::cerr})) return *status;
    editor::EditorOutcome outcome;
    {
      HostPlatform host;
      outcome = editor::runEditor(host.platform(), environment);
    }
    // The console is closed now and the terminal back on its normal screen.
    printNote(outcome.failureNote);
    printNote(outcome.leavingNote);
    return outcome.exitCode;
  });
}
