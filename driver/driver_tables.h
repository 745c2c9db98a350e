#pragma once
// The two parameter tables the door hands to the driver: 37 texts and 20 signed 16-bit integers,
// both indexed from 1. The driver copies both at start-up and works on its copies. Entries are
// read and written by the names below; entries without a name are reserved (empty or 0).

#include <array>
#include <cstdint>
#include <string>

namespace kivot {

// Entries of the string table.
namespace text {
inline constexpr int kChatStart = 1,      // sent when the SysOp breaks in for a chat
    kChatLocalHint = 2,                   // shown locally under it
    kChatBlankLine = 3,                   // sent after the hint, before the typing starts
    kSysopColour = 4, kCallerColour = 5,  // the chat's two colours, as ANSI sequences
    kChatEnd = 6,                         // sent when chat ends
    kInactivityWarning = 7, kInactivityTimeout = 8,
                     kHangingUp = 14,  // status bar, Alt-H
    kNoCarrier = 15,                   // status bar, carrier lost
    kReturning = 17,                   // status bar, Driver shutdown
    kExceeded = 18,                    // status bar, in place of the minutes left
    kTimeLimitExceeded = 19,           // sent to the caller when the time is up
    kTitle = 24,                       // the status bar's title row, 80 columns with its tags
    kPaused = 25,                      // status bar, in place of the minutes left
    kShellNotice = 26, kShellLocalText = 27, kShellReturned = 28,
                     kTimeWarning = 29,  // sent when the time warning threshold is reached
    kUserName = 30, kConnection = 32,    // 33 and 34 stay empty: the port and the emulation
                                         // reach the driver typed (CallerConnection)
    kMinutesLeft = 35, kLocalModeText = 36, kMinutesSuffix = 37;
}  // namespace text

// Entries of the integer table.
namespace entry {
inline constexpr int kHangUpTicks = 1,  // ticks DTR is held low on hang-up
    kInactivityLimit = 3,               // driver seconds
    kCarrierLossTicks = 4,              // ticks between the carrier-loss message and shutdown
    kWindowBottom = 6,                  // last row of the text window; the status bar lies below
    kWatchCarrier = 7,                  // 1: the carrier is tested when the SysOp keys are polled
    kStatusColour = 8,                  // background * 16 + foreground
    kShowMinutes = 9,                   // 1: the minutes left on the status row, else kPaused
    kShellCursorRow = 11,               // cursor row for the DOS shell
    kAltExits = 12,                     // 1: Alt-X and Alt-R end the door
    kWarningSeconds = 13,               // time warning threshold, driver seconds
    kTimeKeys = 14,                     // 1: Alt-minus and Alt-equals change the time
    kChatOn = 16,                       // kept by the driver: 1 while chat runs
    kStatusBarOn = 17,                  // 1: the status bar is drawn and kept up to date
    kConnectionColumn = 18,             // column of the connection text on the status row
    kLocalAvatar = 19,                  // 1: the local screen interprets AVATAR codes
    kReleaseSlices = 20;                // 1: time slices are given up while waiting
}  // namespace entry

struct DriverTables {
  std::array<std::string, 37> strings;
  std::array<std::int16_t, 20> ints{};

  std::string& str(int entry) { return strings.at(static_cast<std::size_t>(entry - 1)); }
  const std::string& str(int entry) const { return strings.at(static_cast<std::size_t>(entry - 1)); }
  std::int16_t& num(int entry) { return ints.at(static_cast<std::size_t>(entry - 1)); }
  std::int16_t num(int entry) const { return ints.at(static_cast<std::size_t>(entry - 1)); }

  // The door's fixed texts and settings; the entries that come from the drop file (title, user
  // name, connection, minutes left) are left empty for the door to fill.
  static DriverTables doorDefaults();
};

}  // namespace kivot
