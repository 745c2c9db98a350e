#include "spy/kivotspy.h"

#include <string_view>

#include "edge/program_edge.h"
#include "platform/spy/run_dir.h"
#include "spy/attach.h"
#include "spy/node_list.h"

namespace kivot::spy {

const char* const kKivotspyHelp =
    "usage: kivotspy          list the doors running\n"
    "       kivotspy NODE     watch node NODE: its local screen and status bar on this terminal\n"
    "       kivotspy --help | --version\n"
    "\n"
    "While watching, this terminal is the node's console: the SysOp keys work as on the console\n"
    "the door was started on (Alt-C chat, Alt-H hang up, Alt-X and Alt-R end the call,\n"
    "Alt-minus and Alt-equals take or give time, Alt-J a shell here). Ctrl-] detaches: the call\n"
    "goes on unwatched. One SysOp watches a node at a time.\n"
    "\n"
    "  KIVOT_RUN   the run directory of the doors' sockets (unset: /run/kivot for root,\n"
    "              $XDG_RUNTIME_DIR/kivot, or /tmp/kivot-<uid> without XDG_RUNTIME_DIR,\n"
    "              which must be your own); a door there counts only when it runs as the\n"
    "              directory's owner or as root\n"
    "\n"
    "Exit status: 0 after a listing, a detach or the end of the call watched; 1 when a door\n"
    "could not be watched or went away; 2 for a wrong command line; 128 + the signal that\n"
    "ended kivotspy.\n";

namespace {

std::optional<int> nodeNumber(std::string_view text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int n = std::stoi(std::string(text));
  if (n < 1 || n > 255) return std::nullopt;
  return n;
}

}  // namespace

int runKivotspy(const KivotspyRun& run) {
  if (run.arguments.size() > 1) {
    run.err << "kivotspy: one node at most\n" << kKivotspyHelp;
    return edge::kExitUsage;
  }
  if (run.arguments.empty()) {
    OpenedRunDirectory opened = openRunDirectory(run.runDirectory, run.runDirectoryOwner);
    if (opened.missing) {
      edge::writeOutput(run.out, formatNodeList({}));
      return edge::kExitDone;
    }
    if (!opened.directory) {
      run.err << "kivotspy: " << opened.problem << "\n";
      return edge::kExitFailure;
    }
    NodeQuery query = queryNodes(*opened.directory);
    edge::writeOutput(run.out, formatNodeList(query.entries));
    for (const std::string& refused : query.refused) run.err << "kivotspy: refused: " << refused << "\n";
    return query.refused.empty() ? edge::kExitDone : edge::kExitFailure;
  }
  auto node = nodeNumber(run.arguments[0]);
  if (!node) {
    run.err << "kivotspy: \"" << run.arguments[0] << "\" is no node: a number from 1 to 255\n";
    return edge::kExitUsage;
  }
  return attachToNode({run.runDirectory, run.runDirectoryOwner, *node, run.term, 0, 1, run.err});
}

}  // namespace kivot::spy
