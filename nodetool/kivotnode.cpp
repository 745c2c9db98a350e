#include "nodetool/kivotnode.h"

#include <exception>
#include <string>
#include <variant>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "formats/cp437.h"
#include "nodetool/command_line.h"
#include "nodetool/node_files.h"
#include "nodetool/node_list.h"

namespace kivot::nodetool {

namespace {

constexpr std::string_view kProgram = "kivotnode";

std::string sweptLine(const SweptNode& swept) {
  std::string line = "freed node " + std::to_string(swept.node) + " (" + cp437ToUtf8(swept.name) + "): ";
  if (swept.why == door::OwnerVerdict::Expired) return line + "its time ran out\n";
  return line + "process " + std::to_string(swept.owner.pid) + " has ended\n";
}

int written(std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return kExitDone;
  err << kProgram << ": cannot write the standard output\n";
  return kExitFileError;
}

}  // namespace

int runKivotnode(const KivotnodeRun& run) {
  Command command = parseCommandLine(run.arguments);
  if (const auto* refused = std::get_if<UsageError>(&command)) {
    run.err << kProgram << ": " << refused->reason << "\n" << usageText();
    run.err.flush();
    return kExitUsage;
  }
  if (std::holds_alternative<ShowHelp>(command)) {
    run.out << helpText();
    return written(run.out, run.err);
  }
  if (std::holds_alternative<ShowVersion>(command)) {
    run.out << kProgram << " " << KIVOT_VERSION << "\n";
    return written(run.out, run.err);
  }

  const door::OwnerChecks checks = run.checks ? *run.checks : door::OwnerChecks::host();
  if (const auto* set = std::get_if<SetNode>(&command); set && set->ownerPid &&
                                                         checks.processGone(*set->ownerPid, 0)) {
    run.err << kProgram << ": no process " << *set->ownerPid << " runs: the node would be free at once\n";
    run.err.flush();
    return kExitUsage;
  }

  std::string raDirectory = files::directoryFromValue(run.raValue);
  try {
    if (const auto* set = std::get_if<SetNode>(&command)) {
      setNode(raDirectory, *set, ownerFor(*set, checks.now()));
    } else if (const auto* freed = std::get_if<FreeNode>(&command)) {
      freeNode(raDirectory, freed->node);
    } else if (const auto* list = std::get_if<ListNodes>(&command)) {
      auto lines = readNodeLines(raDirectory, files::directoryFromValue(run.flaxuValue), checks);
      run.out << (list->json ? listingJson(lines) : listingTable(lines));
      return written(run.out, run.err);
    } else if (std::holds_alternative<SweepNodes>(command)) {
      for (const SweptNode& swept : sweepNodes(raDirectory, checks)) run.out << sweptLine(swept);
      return written(run.out, run.err);
    }
  } catch (const files::DosError& e) {
    run.err << kProgram << ": " << e.what() << " (error " << e.code() << ")\n";
    run.err.flush();
    return kExitFileError;
  } catch (const std::exception& e) {  // out of memory, say: reported, never a crash
    run.err << kProgram << ": " << e.what() << "\n";
    run.err.flush();
    return kExitFileError;
  }
  return kExitDone;
}

}  // namespace kivot::nodetool
