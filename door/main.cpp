// kivot: the who's-online door. The BBS starts it with the path of the caller's drop file.
#include <iostream>
#include <span>

#include "door/door.h"
#include "door/spy_start.h"
#include "edge/program_edge.h"
#include "platform/host_platform.h"

namespace {

constexpr std::string_view kUsage =
    "usage: kivot DROPFILE\n"
    "       kivot --help | --version\n"
    "\n"
    "The who's-online door for multi-node BBSes: the BBS starts it for one caller with the path of\n"
    "the caller's drop file (DORINFO<n>.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS, CALLINFO.BBS,\n"
    "SFDOORS.DAT, CHAIN.TXT or PCBOARD.SYS). Without a drop file it runs a local session.\n"
    "\n"
    "The caller's line:\n"
    "  KIVOT_LINE     the line, whatever the drop file says: a device path, fd:<k>, telnet:<k>,\n"
    "                 stdio, or tcp:<host>:<port> to connect to a BBS that listens for the door\n"
    "  KIVOT_COM<n>   the line of com port n when neither KIVOT_LINE nor DOOR32.SYS names one\n"
    "                 (the same values; unset: /dev/ttyS<n-1>)\n"
    "  KIVOT_NODE     the caller's node, 1 to 255, for drop files that do not say it\n"
    "  KIVOT_CHARSET  what the caller's terminal takes: cp437 (the default), utf-8, or auto to\n"
    "                 ask the terminal\n"
    "  KIVOT_LOG      a file the door appends one line per event to (start, messages, errors,\n"
    "                 the end), or syslog for the system log; unset: no log\n"
    "  KIVOT_WATCH    on (the default): the listing watches its files; off: it looks every\n"
    "                 five seconds only\n"
    "  KIVOT_FS       the rules for the shared directories: auto (found from their file\n"
    "                 systems), local, or network (nodes on other machines: no leases, a look at\n"
    "                 the files every second)\n"
    "Watching the node with kivotspy:\n"
    "  KIVOT_RUN      the run directory of the nodes' sockets (unset: /run/kivot for root,\n"
    "                 $XDG_RUNTIME_DIR/kivot, or /tmp/kivot-<uid> without XDG_RUNTIME_DIR)\n"
    "  KIVOT_SPY_GROUP  a group whose members may watch too, besides the door's user and root\n"
    "Files:\n"
    "  RA             RemoteAccess's directory (USERON.BBS, USERDOES.<n>, OTHER.<n>)\n"
    "  FLAXU          the directory of KIVOT.CFG\n"
    "  KIVOT          the directory of HEADER.ANS\n"
    "  KIVOT_DRIVE_X  the directory that DOS drive X: stands for in any path\n"
    "\n"
    "Exit status: 0 when the call ended as it should, 1 when the door could not run or an error\n"
    "report ended it, 2 when it ended the call with a hang-up (Alt-H, the time limit, inactivity)\n"
    "that the BBS is to make, the line being the BBS's, 128 + the signal when SIGTERM, SIGHUP or\n"
    "SIGINT ended it.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace kivot;
  const edge::Program program{"kivot", kUsage};
  // Only the first word: a drop file's path never begins with two dashes.
  std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (auto status = edge::answerInformation(program, arguments, std::cout, std::cerr)) return *status;
  return edge::guarded(program.name, std::cerr, [&]() -> int {
    door::DoorStart start = door::doorStartFromPath(door::dropFilePathFromArgs(argc, argv), door::processEnvironment());
    door::connectCallerLine(start.caller);
    // A door that only says why it cannot run ends at once, and the local screen would go with it:
    // headless, the message goes to standard error and stays on the SysOp's terminal.
    HostPlatform host(start.caller.line, door::runsCall(start), door::lineTextOf(start));
    if (door::runsCall(start)) {
      if (auto spy = door::spyStartOf(start)) host.listenForSpy(spy->settings, spy->info);
    }
    door::DoorOptions options;
    options.multitaskerCode = door::detectedMultitasker();
    options.callInUtf8 = [&host] { return host.callInUtf8(); };
    door::runDoor(host.platform(), start, options);
  });
}
