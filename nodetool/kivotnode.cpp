#include "nodetool/kivotnode.h"

#include <string>
#include <variant>

#include "edge/program_edge.h"
#include "files/dos_path.h"
#include "formats/cp437.h"
#include "nodetool/command_line.h"
#include "nodetool/node_files.h"
#include "nodetool/node_list.h"
#include "nodetool/node_message.h"
#include "online/node_json.h"

namespace kivot::nodetool {

namespace {

constexpr std::string_view kProgram = "kivotnode";

std::string sweptLine(const SweptNode& swept) {
  std::string line = "freed node " + std::to_string(swept.node) + " (" + cp437ToUtf8(swept.name) + "): ";
  if (swept.why == online::OwnerVerdict::Expired) return line + "its time ran out\n";
  return line + "process " + std::to_string(swept.owner.pid) + " has ended\n";
}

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
    const online::OwnerChecks checks = run.checks ? *run.checks : online::OwnerChecks::host();
    std::string raDirectory = files::directoryFromValue(run.raValue);
    if (const auto* set = std::get_if<SetNode>(&command)) {
      if (set->ownerPid && checks.processGone(*set->ownerPid, 0)) {
        run.err << kProgram << ": no process " << *set->ownerPid << " runs: the node would be free at once\n";
        run.err.flush();
        return kExitUsage;
      }
      setNode(raDirectory, *set, ownerFor(*set, checks.now()));
    } else if (const auto* freed = std::get_if<FreeNode>(&command)) {
      freeNode(raDirectory, freed->node);
    } else if (const auto* list = std::get_if<ListNodes>(&command)) {
      auto lines = online::readNodeTable(raDirectory, files::directoryFromValue(run.flaxuValue), checks);
      edge::writeOutput(run.out, list->json ? online::nodeTableJson(lines) : listingTable(lines));
    } else if (const auto* message = std::get_if<SendMessage>(&command)) {
      return sendNodeMessage(*message,
                             {raDirectory, files::directoryFromValue(run.flaxuValue), run.in, run.out, run.err});
    } else if (std::holds_alternative<SweepNodes>(command)) {
      std::string swept;
      for (const SweptNode& node : sweepNodes(raDirectory, checks)) swept += sweptLine(node);
      edge::writeOutput(run.out, swept);
    }
    return kExitDone;
  });
}

}  // namespace kivot::nodetool
