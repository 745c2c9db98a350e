#include "nodetool/kivotnode.h"

#include <string>
#include <variant>

#include "edge/program_edge.h"
#include "files/dos_path.h"
#include "formats/cp437.h"
#include "nodetool/command_line.h"
#include "nodetool/node_files.h"
#include "nodetool/node_list.h"
#include "online/node_json.h"
#include "platform/user_names.h"

namespace kivot::nodetool {

namespace {

constexpr std::string_view kProgram = "kivotnode";

std::string sweptLine(const SweptNode& swept) {
  std::string line = "freed node " + std::to_string(swept.node) + " (" + cp437ToUtf8(swept.name) + "): ";
  if (swept.why == online::OwnerVerdict::Expired) return line + "its time ran out\n";
  return line + "process " + std::to_string(swept.owner.pid) + " has ended\n";
}

// "nobody (uid 65534)"; "uid 4242" for a number no account has.
std::string userText(uid_t uid) {
  const std::string number = "uid " + std::to_string(uid), name = userName(uid);
  return name == number ? name : name + " (" + number + ")";
}

// Why an owner file was left as it is, with whose files would have counted.
std::string ignoredLine(const IgnoredOwnerFile& ignored, const online::OwnerFileTrust& trust) {
  std::string line =
      "ignored " + online::ownerName(ignored.node) + ": it belongs to " + userText(ignored.writer) + ", and only root";
  if (trust.recordsOwner) line += " and " + userText(*trust.recordsOwner) + ", who owns USERON.BBS,";
  return line + " may say who owns a node\n";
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
      setNode(raDirectory, *set, ownerFor(*set, checks.now(), checks.machine));
    } else if (const auto* freed = std::get_if<FreeNode>(&command)) {
      freeNode(raDirectory, freed->node);
    } else if (const auto* list = std::get_if<ListNodes>(&command)) {
      auto lines = online::readNodeTable(raDirectory, files::directoryFromValue(run.flaxuValue), checks);
      edge::writeOutput(run.out, list->json ? online::nodeTableJson(lines) : listingTable(lines));
    } else if (std::holds_alternative<SweepNodes>(command)) {
      const Sweep sweep = sweepNodes(raDirectory, checks);
      std::string report;
      for (const SweptNode& node : sweep.freed) report += sweptLine(node);
      for (const IgnoredOwnerFile& file : sweep.ignored) report += ignoredLine(file, sweep.trust);
      edge::writeOutput(run.out, report);
    }
    return kExitDone;
  });
}

}  // namespace kivot::nodetool
