#pragma once
// kivotcfg's command line. Without arguments it is the full-screen editor; with one of these it is a
// tool for scripts, and opens no terminal:
//   --export FILE      KIVOT.CFG (in FLAXU's directory) as text, into FILE ("-": standard output)
//   --import FILE      such a text (or "-": standard input) into KIVOT.CFG, all of it or nothing
//   --header IN OUT    UTF-8 text or ANSI art into a CP437 HEADER.ANS
//   --help, --version  on standard output; no file is opened
// Exit status: 0 done, 1 a file error or a text it refuses (nothing written), 2 a wrong command line.

#include <iosfwd>
#include <optional>
#include <span>

#include "edge/program_edge.h"
#include "editor/editor.h"

namespace kivot::editor {

using edge::kExitUsage;

struct CommandLineRun {
  std::span<const char* const> arguments;  // behind the program name
  const EnvironmentLookup& environment;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// The exit status of the tool the arguments ask for; empty when there are none, which means the
// full-screen editor.
std::optional<int> runCommandLine(const CommandLineRun& run);

}  // namespace kivot::editor
