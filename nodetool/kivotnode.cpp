#include "nodetool/kivotnode.h"

#include <string>
#include <variant>

#include "edge/program_edge.h"
#include "files/dos_path.h"
#include "nodetool/command_line.h"
#include "nodetool/node_files.h"
#include "nodetool/node_list.h"

namespace kivot::nodetool {

namespace {

constexpr std::string_view kProgram = "kivotnode";

}  // namespace

int runKivotnode(const KivotnodeRun& run) {
  Command command = parseCommandLine(run.arguments);
  if (const auto* refused = std::get_if<UsageError>(&command)) {
    run.err << kProgram << ": " << refused->reason << "\n" << usageText();
    run.err.flush();
    return kExitUsage;
  }
  return edge::guarded(kProgram, run.err, [&] {
    if (std::holds_alternative<ShowHelp>(command) || std::holds_alternative<ShowVersion>(command)) {
      const std::string help = helpText();
      const edge::Information asked =
          std::holds_alternative<ShowHelp>(command) ? edge::Information::Help : edge::Information::Version;
      return edge::answer({kProgram, help}, asked, run.out, run.err);
    }
    std::string raDirectory = files::directoryFromValue(run.raValue);
    if (const auto* set = std::get_if<SetNode>(&command)) {
      setNode(raDirectory, *set);
    } else if (const auto* freed = std::get_if<FreeNode>(&command)) {
      freeNode(raDirectory, freed->node);
    } else if (const auto* list = std::get_if<ListNodes>(&command)) {
      auto lines = readNodeLines(raDirectory, files::directoryFromValue(run.flaxuValue));
      edge::writeOutput(run.out, list->json ? listingJson(lines) : listingTable(lines));
    }
    return kExitDone;
  });
}

}  // namespace kivot::nodetool
