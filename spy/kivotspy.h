#pragma once
// kivotspy's command line: no argument lists the doors running, a node number attaches to that
// node's door (spy/attach.h).

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace kivot::spy {

struct KivotspyRun {
  std::span<const char* const> arguments;  // after the program's name
  std::string runDirectory;                // as KIVOT_RUN and the user settle it
  std::optional<uid_t> runDirectoryOwner;  // whom it must belong to (run_dir.h)
  std::string term;
  std::ostream& out;
  std::ostream& err;
};

extern const char* const kKivotspyHelp;

int runKivotspy(const KivotspyRun& run);

}  // namespace kivot::spy
