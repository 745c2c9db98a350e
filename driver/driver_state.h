#pragma once
// The driver's state for one call, shared by its source files (not part of the driver's API).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "driver/emulation.h"
#include "driver/local_screen.h"
#include "driver/multitasker.h"
#include "driver/pc_services.h"
#include "driver/screen_image.h"

namespace kivot {

namespace ctl {
inline constexpr std::string_view kBell = "\x07";
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kDestructiveBackspace = "\b \b";
inline constexpr std::uint8_t kEsc = 27, kBackspace = 8, kCr = 13, kLf = 10, kDel = 127;
}  // namespace ctl

// A day of the driver clock: 1573040 ticks / 18.
inline constexpr std::int32_t kDriverSecondsPerDay = 87391;
inline constexpr int kTicksPerDriverSecond = 18;

// A driver clock reading below the reference means the clock passed midnight since.
inline std::int32_t sinceReference(std::int32_t now, std::int32_t reference) {
  return now < reference ? now + kDriverSecondsPerDay : now;
}

struct Driver::State {
  explicit State(TextScreen& screen) : local(screen) {}

  DriverTables tables;
  LocalScreen local;
  MultitaskerAnswers multitaskerAnswers = MultitaskerAnswers::host();
  DisplayAnswers displayAnswers = DisplayAnswers::host();
  MultitaskerResult multitasker;

  int port = 0;
  bool localMode = true;
  ConnectionMode mode = ConnectionMode::Local;
  Emulation emulation = Emulation::Ascii;
  int inactivityLimit = 300;
  std::uint16_t videoSegment = 0xB800;
  bool monochrome = false;
  bool desqview = false;

  bool started = false;  // driver start-up is done: the door draws its screens
  bool shellActive = false;
  // A hang-up the line left to the BBS (hangsUpCaller false): the end asks the BBS to hang up.
  bool hangUpAsked = false;
  bool callerSentCr = false;  // the caller's last byte was CR
  // Chats and shells so far. The caller spends them with the SysOp, not idle: a wait that one
  // interrupts starts its inactivity period afresh.
  int sysopSessions = 0;
  // The caller's screen as the door left it before the driver's own texts moved it; empty while
  // the screen is the door's.
  std::optional<ScreenImage> screenBefore;
  int noticeDepth = 0;             // inside the driver's own texts (a shell may come within a chat)
  bool noticeRead = false;         // a key came since: the screen comes back at the door's next step
  std::int32_t noticeShownAt = 0;  // driver clock: the end of the last of them
  bool warningGiven = false;
  bool warningDue = false;  // found by Time check, given where the door next waits for input
  // Driver seconds; 64 bits, so that no drop-file value or number of time keys can overflow.
  std::int64_t allowance = 0;
  // Start of the call on the driver clock, moved by the SysOp's time keys.
  std::int64_t startTime = 0;
  // The clock reading at start-up, never moved: a reading below it means midnight has passed.
  std::int32_t startClock = 0;

  // Memory for Send line's line and its line end, and for the time check's status text, kept
  // from one use to the next.
  std::string lineBuffer;
  std::string statusText;
};

}  // namespace kivot
