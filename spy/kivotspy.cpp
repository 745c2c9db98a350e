#include "spy/kivotspy.h"

#include <string_view>

#include "edge/program_edge.h"
#include "platform/spy/run_dir.h"
#include "spy/attach.h"
#include "spy/board.h"
#include "spy/node_list.h"

namespace kivot::spy {

const char* const kKivotspyHelp =
    "usage: kivotspy          the SysOp's board (on a terminal): every node live, every SysOp action\n"
    "       kivotspy --list   the doors running, one line each (also without a terminal)\n"
    "       kivotspy --json   the same as one JSON document\n"
    "       kivotspy NODE     watch node NODE: its local screen and status bar on this terminal\n"
    "       kivotspy --help | --version\n"
    "\n"
    "The board shows nodes 1 to the node count of KIVOT.CFG (caller, place, activity; for a node\n"
    "whose door runs its line, charset, time on, time left, idle time and who watches) and the\n"
    "door's log. Its keys: a node number or the arrow keys choose a node; Enter watches it and C\n"
    "watches it in chat; M sends its caller a message and A every caller on line; H hangs up its\n"
    "call; + and - give and take a minute; Q or Esc leaves.\n"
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
    "  RA, FLAXU   the directories of USERON.BBS and KIVOT.CFG, as the doors have them\n"
    "  KIVOT_LOG   the doors' log file, whose last events the board shows\n"
    "  KIVOT_WATCH off: the board looks every five seconds instead of watching the files\n"
    "\n"
    "Exit status: 0 after the board, a listing, a detach or the end of the call watched; 1 when a\n"
    "door could not be watched or went away; 2 for a wrong command line; 128 + the signal that\n"
    "ended kivotspy.\n";

namespace {

std::optional<int> nodeNumber(std::string_view text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int n = std::stoi(std::string(text));
  if (n < 1 || n > 255) return std::nullopt;
  return n;
}

// A directory that is not there holds no door; one that may not be believed is refused, and so is
// each door in it that is not its owner's nor root's (nothing is sent to it).
int listDoors(const KivotspyRun& run, bool json) {
  OpenedRunDirectory opened = openRunDirectory(run.runDirectory, run.runDirectoryOwner);
  NodeQuery query;
  if (!opened.missing) {
    if (!opened.directory) {
      run.err << "kivotspy: " << opened.problem << "\n";
      return edge::kExitFailure;
    }
    query = queryNodes(*opened.directory);
  }
  edge::writeOutput(run.out, json ? formatNodeJson(query.entries) : formatNodeList(query.entries));
  for (const std::string& refused : query.refused) run.err << "kivotspy: refused: " << refused << "\n";
  return query.refused.empty() ? edge::kExitDone : edge::kExitFailure;
}

BoardRun boardRunOf(const KivotspyRun& run) {
  // The log pane shows a file; the system log is the system's to show.
  const bool logFile = !run.logValue.empty() && run.logValue != "syslog";
  return {run.runDirectory,
          run.runDirectoryOwner,
          run.raDirectory,
          run.configDirectory,
          logFile ? run.logValue : std::string(),
          run.watchValue != "off",
          run.utf8,
          run.monochrome,
          run.term,
          run.inFd,
          run.outFd,
          run.err,
          run.bbs};
}

}  // namespace

int runKivotspy(const KivotspyRun& run) {
  if (run.arguments.size() > 1) {
    run.err << "kivotspy: one node at most\n" << kKivotspyHelp;
    return edge::kExitUsage;
  }
  if (run.arguments.empty()) {
    if (isatty(run.inFd) && isatty(run.outFd)) return runBoard(boardRunOf(run));
    return listDoors(run, false);
  }
  const std::string_view argument = run.arguments[0];
  if (argument == "--list" || argument == "--json") return listDoors(run, argument == "--json");
  auto node = nodeNumber(argument);
  if (!node) {
    run.err << "kivotspy: \"" << argument << "\" is no node: a number from 1 to 255\n";
    return edge::kExitUsage;
  }
  return attachToNode({run.runDirectory, run.runDirectoryOwner, *node, run.term, run.inFd, run.outFd, run.err});
}

}  // namespace kivot::spy
