#pragma once
// The door program: start-up in its order (drop file, driver tables, driver start-up, the error
// trap, the three directories, KIVOT.CFG, HEADER.ANS, paging), then the listing until the caller
// leaves. The door ends only by throwing ProgramEnd: exit code 0 through the driver's shutdown,
// kExitFailure when it could not run or its error report ended it.

#include <string>

#include "door/drop_file.h"
#include "door/message_inbox.h"
#include "platform/comm/line_charset.h"
#include "platform/platform.h"

namespace kivot::door {

inline constexpr int kExitFailure = 1;

// What the command line gives: the drop-file path and the drop file as read. The file is read
// before the platform is built, which needs to know the caller's port.
struct DoorStart {
  std::string path;  // upper-cased; empty when none was given
  DropFileResult dropFile;
};

DoorStart doorStartFromPath(std::string path);
// False when a drop file was named but cannot be run on: the door then only says why and ends.
bool runsCall(const DoorStart& start);
// The com port the drop file names (0 for local mode and when the door will not start the driver).
int callerPortOf(const DoorStart& start);

// The caller's charset (KIVOT_CHARSET), with as much of the drop file's emulation as the line needs.
LineTextSettings lineTextOf(const DoorStart& start, LineCharset charset);

struct DoorOptions {
  int multitaskerCode = 0;  // what Detect multitasker answered, for the title tag
  InboxOptions inbox;
};

// The multitasker code of the host.
int detectedMultitasker();

[[noreturn]] void runDoor(Platform& platform, const DoorStart& start, const DoorOptions& options);

}  // namespace kivot::door
