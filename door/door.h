#pragma once
// The door program: start-up in its order (drop file, driver tables, driver start-up, the error
// trap, the three directories, KIVOT.CFG, HEADER.ANS, paging), then the listing until the caller
// leaves. The door ends only by throwing ProgramEnd: exit code 0 through the driver's shutdown,
// kExitFailure when it could not run or its error report ended it.

#include <functional>
#include <memory>
#include <string>

#include "door/caller_line.h"
#include "door/door_log.h"
#include "door/drop_file.h"
#include "door/message_inbox.h"
#include "door/start_settings.h"
#include "edge/program_edge.h"
#include "files/whole_append.h"
#include "formats/emulation.h"
#include "online/bbs_node_messages.h"
#include "platform/comm/line_charset.h"
#include "platform/platform.h"

namespace kivot::door {

using edge::kExitFailure;

// What the command line and the environment give: the drop-file path, the drop file as read, the
// start settings and the caller's line chosen from them. All of it is settled before the platform
// is built, which is handed the line.
struct DoorStart {
  std::string path;  // as the SysOp wrote it; empty when none was given
  DropFileResult dropFile;
  StartSettings settings;
  CallerLine caller;  // no line for a local session, nor when the door will not run
  // The com port and the caller's emulation as the drop file gives them, decided once here for
  // the line and the driver (port 0 and plain text without a drop file).
  int port = 0;
  Emulation emulation = Emulation::Ascii;
  // The node messages of the BBS that started the door, where it has them (online/bbs_node_messages.h).
  std::shared_ptr<online::BbsNodeMessages> nodeMessages;
};

// Reads the drop file (when a path is given) and the start settings, and chooses the line.
DoorStart doorStartFromPath(std::string path, const EnvironmentLookup& environment);
// The same with nothing set in the environment.
DoorStart doorStartFromPath(std::string path);
// Why the door cannot run on what it was given, for the SysOp after "ERROR: "; empty when it can.
// A drop file that is missing or matches no format is reported by its path instead.
std::string startProblem(const DoorStart& start);
// For a drop file that is missing or matches no format, the line after startProblem's that tells
// which of the two it is and why; empty otherwise.
std::string startProblemCause(const DoorStart& start);
// False when the door cannot be run on what it was given: it then only says why and ends.
bool runsCall(const DoorStart& start);
// The com port the drop file names (0 for local mode and when the door will not start the driver;
// -1 when its number is too long to be a port).
int callerPortOf(const DoorStart& start);

// The caller's charset (KIVOT_CHARSET) and emulation, for the line (plain text without one).
LineTextSettings lineTextOf(const DoorStart& start);

struct DoorOptions {
  int multitaskerCode = 0;  // what Detect multitasker answered, for the title tag
  InboxOptions inbox;
  files::DeliveryPatience delivery;  // how long a send tries what the file system refuses for a moment
  // Whether the line converts for a UTF-8 caller, once the driver has opened it (what KIVOT_CHARSET
  // =auto found); unset: as the setting says.
  std::function<bool()> callInUtf8;
  // Where the log goes instead of KIVOT_LOG's target (tests).
  std::function<std::unique_ptr<LogSink>()> logSink;
};

// The multitasker code of the host.
int detectedMultitasker();

[[noreturn]] void runDoor(Platform& platform, const DoorStart& start, const DoorOptions& options);

}  // namespace kivot::door
