#pragma once
// Messages for the SysOp at the node: printed in light red on the local screen only (never sent
// to the caller) from the local cursor, the way the door's BASIC ancestors printed them, and also
// handed to the console's note, which reaches standard error when the node runs headless.

#include <optional>
#include <string>
#include <string_view>

#include "driver/local_screen.h"
#include "platform/platform.h"

namespace kivot::door {

inline constexpr std::uint8_t kSysopMessageColour = 12;  // light red on black
inline constexpr int kSysopPauseMs = 2000;

// The report line of an error: the code, then at the next 14-column print zone the checkpoint,
// each with a blank in front and behind, starting from `column` (PRINT code, checkpoint).
std::string errorReportText(int errorCode, int checkpoint, int column);

class SysopConsole {
 public:
  SysopConsole(Platform& platform, LocalScreen& screen) : platform_(platform), screen_(screen) {}

  // Blanks the whole local screen in the message colour and homes the cursor.
  void clear();
  // The text and a line end.
  void printLine(std::string_view text);
  // The report on the screen; the note also carries `detail` (what failed, on which file).
  void printErrorReport(int errorCode, int checkpoint, std::string_view detail);
  // Waits up to `ms` (no time-out when empty) for a key on the local keyboard, which ends the wait
  // and is taken. Headless, no local key can come, so it returns at once, also when the console
  // hangs up during the wait; likewise when a signal asks the door to end or the caller's line is
  // lost.
  void waitForLocalKey(std::optional<int> ms);

 private:
  void print(std::string_view text);

  Platform& platform_;
  LocalScreen& screen_;
};

}  // namespace kivot::door
