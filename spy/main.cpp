// kivotspy: the SysOp watches a running door's node from any terminal.
#include <unistd.h>

#include <iostream>
#include <span>

#include "edge/program_edge.h"
#include "files/environment.h"
#include "platform/spy/run_dir.h"
#include "spy/kivotspy.h"

namespace {

std::string valueOf(const char* name) {
  const char* v = kivot::files::environmentValue(name);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kivot;
  const edge::Program program{"kivotspy", spy::kKivotspyHelp};
  std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (auto status = edge::answerInformation(program, arguments, std::cout, std::cerr)) return *status;
  return edge::guarded(program.name, std::cerr, [&] {
    const std::string kivotRun = valueOf("KIVOT_RUN"), xdg = valueOf("XDG_RUNTIME_DIR");
    return spy::runKivotspy({arguments, spy::runDirectory(kivotRun, xdg, geteuid()),
                             spy::runDirectoryOwner(kivotRun, xdg, geteuid()), valueOf("TERM"), std::cout, std::cerr});
  });
}
