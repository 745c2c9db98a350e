#pragma once
// The editor's one failure handler reports two numbers: the error code (the file layer's DOS
// codes, 76 path not found, 61 disk full, ...) and the place in the run where it happened.

#include <string>
#include <string_view>

#include "platform/screen/text_screen.h"

namespace kivot::editor {

enum class FailurePlace {
  Directories = 1,    // building the directories from RA and FLAXU
  ConfigRa = 2,       // reading CONFIG.RA
  ExistenceTest = 3,  // looking for KIVOT.CFG
  Load = 4,           // reading KIVOT.CFG
  Menus = 5,          // the menus, the dialogs and the DOS shell
  Save = 6,           // writing KIVOT.CFG
};

struct Failure {
  int code;
  FailurePlace place;
  std::string detail;  // what failed, naming the file
};

// The code, then the place in the next 14-column print zone, each with the blank in front that
// stands for a sign: " 76            3".
std::string failureLine(const Failure& failure);
// The line in light red from the start of the cursor's row, without clearing the screen; the
// cursor moves to the next row.
void printFailure(TextScreen& screen, const Failure& failure);
// The same for standard error, once the screen is gone: the line and what failed where.
std::string failureNote(const Failure& failure);

}  // namespace kivot::editor
