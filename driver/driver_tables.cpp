#include "driver/driver_tables.h"

#include "formats/cp437.h"

namespace kivot {

namespace {
const std::string kEsc = "\x1b";
const std::string kCrLf = "\r\n";
}  // namespace

DriverTables DriverTables::doorDefaults() {
  DriverTables t;
  t.str(text::kChatStart) = kCrLf + kEsc + "[1;37;40m" + "SysOp breaking in for a chat:";
  t.str(text::kChatLocalHint) = kEsc + "[1;37;40m" + std::string("■ ESC to End Chat Mode"_cp437) + kCrLf;
  t.str(text::kSysopColour) = kEsc + "[1;33;40m";
  t.str(text::kCallerColour) = kEsc + "[0;36;40m";
  t.str(text::kChatEnd) = kEsc + "[1;37;40m" + "SysOp Chat Mode Ended." + kCrLf;
  t.str(text::kInactivityWarning) = kEsc + "[1;31;40m" + "You are about to be disconnected for inactivity!";
  t.str(text::kInactivityTimeout) = kEsc + "[1;31;40m" + "* User Inactivity Timeout, Disconnecting *";
  t.str(text::kHangingUp) = " Hanging Up...";
  t.str(text::kNoCarrier) = "No Carrier, Communication Lost.";
  t.str(text::kReturning) = "  Returning to BBS...";
  t.str(text::kExceeded) = "Exceeded  ";
  t.str(text::kTimeLimitExceeded) =
      kCrLf + kEsc + "[1;31;40m" + "Sorry, daily time limit exceeded -- call back tomorrow." + kCrLf;
  t.str(text::kPaused) = " Paused   ";
  t.str(text::kShellNotice) = kCrLf + "The SysOp has shelled to DOS...";
  t.str(text::kShellLocalText) = "SysOp DOS Shell Function:" + kCrLf + kCrLf + "Type exit to return to door";
  t.str(text::kShellReturned) = kCrLf + "The SysOp has Returned from DOS, Thanks for Waiting!";
  t.str(text::kTimeWarning) = kCrLf + kEsc + "[1;31;40m" + "WARNING -- Time remaining: 2 minutes." + kCrLf;
  t.str(text::kLocalModeText) = "Local Mode";
  t.str(text::kMinutesSuffix) = " min. ";

  t.num(entry::kHangUpTicks) = 55;
  t.num(entry::kInactivityLimit) = 300;
  t.num(entry::kCarrierLossTicks) = 18;
  t.num(entry::kWindowBottom) = 23;
  t.num(entry::kWatchCarrier) = 1;
  t.num(entry::kStatusColour) = 31;  // white on blue
  t.num(entry::kShowMinutes) = 1;
  t.num(entry::kShellCursorRow) = 5;
  t.num(entry::kAltExits) = 1;
  t.num(entry::kWarningSeconds) = 120;
  t.num(entry::kTimeKeys) = 1;
  t.num(entry::kStatusBarOn) = 1;
  t.num(entry::kConnectionColumn) = 42;
  t.num(entry::kLocalAvatar) = 1;
  t.num(entry::kReleaseSlices) = 1;
  return t;
}

}  // namespace kivot
